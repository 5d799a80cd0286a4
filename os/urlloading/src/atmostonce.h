#pragma once

#include "os/urlloading/urlrequest.h"

#include <QNetworkRequest>

class QNetworkAccessManager;
class QNetworkReply;

namespace os {

// Whether the request must reach the wire at most once: a method that is not idempotent
// (POST, PATCH, any other verb outside GET, HEAD, OPTIONS, TRACE, PUT and DELETE) or a
// request carrying an Idempotency-Key, whose re-sends are its sender's decision.
bool isSentAtMostOnce(const URLRequest& request);

// Starts such a request so that Qt's network layer cannot send it a second time by itself.
// Qt re-sends a request whose connection closed before the answer, POSTs included; it
// then reads the body again, which this body refuses once all of it was handed out (it may
// have reached the service). The reply then fails with ContentReSendError and no status.
// A body refused before all of it was read cannot have reached the service whole, so that
// re-send is let through.
QNetworkReply* startAtMostOnce(QNetworkAccessManager& manager, QNetworkRequest networkRequest,
                               const URLRequest& request);

} // namespace os
