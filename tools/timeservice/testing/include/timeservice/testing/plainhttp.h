#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace timeservice::testing {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// What came back on one connection. status is 0 when no HTTP status line arrived (a
// dropped connection, or bytes that are not HTTP).
struct PlainReply {
    int status = 0;
    HeaderList headers;
    QByteArray body;
    QByteArray received;

    // The first value of a header, compared without regard to case; empty when absent.
    QByteArray header(QByteArrayView name) const;
};

// One HTTP/1.1 exchange with a loopback server on a fresh connection, blocking the
// calling thread (no event loop runs). path has no leading "/". For checks and setup in
// tests; the app's own client is wx::HTTPClient.
PlainReply sendPlain(quint16 port, const QByteArray& method, const QString& path, const QByteArray& body = {},
                     const HeaderList& headers = {}, int timeoutMs = 20000);

} // namespace timeservice::testing
