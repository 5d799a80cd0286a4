#pragma once

#include <QObject>

#include <memory>

class QQuickView;
class QWindow;

namespace os {

// The small window that says sign-in continues in the browser and offers Cancel. It is
// a modal dialog over the anchor when the anchor is shown, else a window of its own.
class ContinueInBrowserSheet : public QObject {
    Q_OBJECT
public:
    explicit ContinueInBrowserSheet(QWindow* anchor);
    ~ContinueInBrowserSheet() override;

    void show();
    // Closes the sheet without reporting a cancel.
    void dismiss();

    // The Cancel button.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    // The user pressed Cancel or closed the sheet.
    void cancelled();

private:
    QWindow* anchor_;
    std::unique_ptr<QQuickView> view_;
    bool dismissed_ = false;
};

} // namespace os
