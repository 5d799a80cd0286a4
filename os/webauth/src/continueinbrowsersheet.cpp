/*
 * Shows a QML sheet that receives this object as its sheet property, so its Cancel button can call
 * cancel. Any hide other than dismiss counts as a cancel, and because dismissed_ is never reset,
 * cancelled fires at most once.
 */
#include "continueinbrowsersheet.h"

#include <QQuickView>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

namespace os {

ContinueInBrowserSheet::ContinueInBrowserSheet(QWindow* anchor)
    : anchor_(anchor), view_(std::make_unique<QQuickView>()) {
    view_->setObjectName(u"continueInBrowserSheet"_s);
    view_->setTitle(tr("Sign in"));
    view_->setFlags(Qt::Dialog);
    if (anchor_ && anchor_->isVisible()) {
        view_->setTransientParent(anchor_);
        view_->setModality(Qt::WindowModal);
    }
    view_->setResizeMode(QQuickView::SizeViewToRootObject);
    view_->setInitialProperties({{u"sheet"_s, QVariant::fromValue<QObject*>(this)}});
    view_->setSource(QUrl(u"qrc:/os/webauth/qml/ContinueInBrowserSheet.qml"_s));
    // Closed by the window manager: the same as Cancel.
    connect(view_.get(), &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible && !dismissed_)
            cancel();
    });
}

ContinueInBrowserSheet::~ContinueInBrowserSheet() {
    // Runs dismiss so dismissed_ is set before the view goes, and hiding it here emits no
    // cancelled.
    dismiss();
}

void ContinueInBrowserSheet::show() {
    // A transient parent is set only when the anchor was visible at construction, so anchor_ is
    // non-null here.
    if (view_->transientParent()) {
        const QRect over = anchor_->geometry();
        view_->setPosition(over.center() - QPoint(view_->width() / 2, view_->height() / 2));
    }
    view_->show();
    view_->requestActivate();
}

void ContinueInBrowserSheet::dismiss() {
    // This is set before hide, so the visibleChanged handler sees it and does not cancel.
    dismissed_ = true;
    view_->hide();
}

void ContinueInBrowserSheet::cancel() {
    if (dismissed_)
        return;
    dismiss();
    Q_EMIT cancelled();
}

} // namespace os
