#pragma once

#include "answerreader.h"

#include "os/urlloading/urlerror.h"
#include "os/urlloading/urlrequest.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <optional>

class QAbstractSocket;

namespace os {

class ConnectionPool;
class HTTPCookieStorage;

// One HTTP/1.1 exchange on a socket of its own (or a kept one), read by this thread's
// event loop within the exchange's bounds: the whole exchange, redirects included, ends
// at the request's time-out; the answer is read by AnswerReader's bounds. Nothing of an
// exchange that has ended goes on the wire: its connection is closed unless its last
// answer was read whole. Redirects are followed within the request's origin only, and
// not for a request sent at most once, whose redirect is its answer.
class HTTPExchange : public QObject {
    Q_OBJECT
public:
    struct Answer {
        QUrl url;
        int status = 0;
        AnswerReader::Fields fields;
        QByteArray body;
    };

    static constexpr int maximumRedirects = 10;

    HTTPExchange(ConnectionPool& connections, HTTPCookieStorage& cookies, URLRequest request,
                 bool sentAtMostOnce, qint64 maximumAnswerBytes);
    ~HTTPExchange() override;

    void start();
    // Ends the exchange as URLError cancelled.
    void cancel();
    bool hasEnded() const { return ended_; }
    // Once ended: the answer, or throws the exchange's failure.
    Answer takeAnswer();

Q_SIGNALS:
    void ended();

private:
    void send(bool onAFreshConnection);
    QByteArray requestBytes() const;
    // Whether the connection the answer came on still stands.
    enum class ConnectionState { open, ended };

    void takeIn();
    void read(ConnectionState connection);
    void connectionEnded();
    void answered(ConnectionState connection);
    void end(std::optional<URLError> failure);
    void releaseSocket(bool keep);

    ConnectionPool& connections_;
    HTTPCookieStorage& cookies_;
    URLRequest request_;
    const bool sentAtMostOnce_;
    const qint64 maximumAnswerBytes_;
    const QUrl origin_;
    QTimer deadline_;
    QAbstractSocket* socket_ = nullptr;
    int requestsSent_ = 0; // the request, its redirects and a re-send
    bool reusedConnection_ = false;
    bool unaskedBytes_ = false;
    std::optional<AnswerReader> reader_;
    int redirects_ = 0;
    bool ended_ = false;
    std::optional<URLError> failure_;
    Answer answer_;
};

} // namespace os
