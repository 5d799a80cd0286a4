#include "atmostonce.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <cstring>

namespace os {

namespace {

// A request body that can be read from its start only until all of it was handed out.
// Random access, so that Qt reads it where it is instead of buffering a copy of its own
// that it could send again.
class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(QByteArray bytes)
        : bytes_(std::move(bytes)) {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes_.size(); }
    // reset() comes here too. An empty body is whole as soon as the request is written.
    bool seek(qint64 position) override {
        const bool handedOut = handedOut_ >= bytes_.size();
        if (handedOut && (bytes_.isEmpty() || position < bytes_.size()))
            return false;
        return QIODevice::seek(position);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 count = std::clamp<qint64>(bytes_.size() - pos(), 0, maxSize);
        std::memcpy(data, bytes_.constData() + pos(), size_t(count));
        handedOut_ = std::max(handedOut_, pos() + count);
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray bytes_;
    qint64 handedOut_ = 0;
};

bool isIdempotentMethod(const QString& method) {
    static const QStringList idempotent = {QStringLiteral("GET"),     QStringLiteral("HEAD"),
                                           QStringLiteral("OPTIONS"), QStringLiteral("TRACE"),
                                           QStringLiteral("PUT"),     QStringLiteral("DELETE")};
    return idempotent.contains(method);
}

} // namespace

bool isSentAtMostOnce(const URLRequest& request) {
    return !isIdempotentMethod(request.httpMethod) || request.value(u"Idempotency-Key").has_value();
}

QNetworkReply* startAtMostOnce(QNetworkAccessManager& manager, QNetworkRequest networkRequest,
                               const URLRequest& request) {
    auto* body = new OneShotBody(request.httpBody.value_or(QByteArray()));
    networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    QNetworkReply* reply =
        manager.sendCustomRequest(networkRequest, request.httpMethod.toLatin1(), body);
    body->setParent(reply);
    return reply;
}

} // namespace os
