#pragma once

#include <QPointer>
#include <QWindow>

#include <memory>

namespace os {

class ASWebAuthenticationSession;

// The window a web-authentication sheet attaches to: a window the application shows
// (not owned), or a window made for the occasion (owned by the anchor).
class ASPresentationAnchor {
public:
    ASPresentationAnchor() = default;
    explicit ASPresentationAnchor(QWindow* window) : window_(window) {}
    explicit ASPresentationAnchor(std::unique_ptr<QWindow> window)
        : owned_(std::move(window)), window_(owned_.get()) {}

    // Null when there is no window, or the window has gone.
    QWindow* window() const { return window_.data(); }
    bool ownsWindow() const { return bool(owned_); }

private:
    std::shared_ptr<QWindow> owned_;
    QPointer<QWindow> window_;
};

// Tells a web-authentication session where to show its sheet.
class ASWebAuthenticationPresentationContextProviding {
public:
    virtual ~ASWebAuthenticationPresentationContextProviding() = default;
    virtual ASPresentationAnchor presentationAnchor(const ASWebAuthenticationSession& session) = 0;
};

} // namespace os
