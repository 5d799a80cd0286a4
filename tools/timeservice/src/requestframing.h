#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace timeservice {

// Follows the requests on one connection as their bytes arrive and says when one goes
// past the service's bounds. It keeps counts and the current header line only, so an
// endless request costs it nothing; Qt HttpServer 6.4 itself keeps every byte of a
// request until the request is whole.
class RequestFraming {
public:
    static constexpr qsizetype maximumRequestLine = 8 * 1024;
    static constexpr qsizetype maximumHeaderBytes = 64 * 1024;
    static constexpr int maximumHeaderFields = 100;
    // A batch of 10,000 punches is about 1.3 MB, and 6.2 MB when every task has the
    // longest length the service takes.
    static constexpr qint64 maximumBodyBytes = 8 * 1024 * 1024;

    // Takes the next bytes of the connection. Returns the status to refuse the request
    // with (414 request line, 431 header, 413 body, 411 a body without a length), or
    // nothing while every request so far is within bounds.
    std::optional<int> take(QByteArrayView bytes);

    // Nothing of a next request has come yet.
    bool isBetweenRequests() const { return part_ == Part::requestLine && line_.isEmpty(); }
    // A request has begun and its header is not whole yet.
    bool isInHeader() const { return part_ != Part::body && !isBetweenRequests(); }
    // A request's header is whole and its body has not all come.
    bool isInBody() const { return part_ == Part::body; }

private:
    enum class Part { requestLine, header, body };

    std::optional<int> endLine();
    std::optional<int> endHeader();

    Part part_ = Part::requestLine;
    QByteArray line_; // the current line of the request line or header, without its end
    qsizetype headerBytes_ = 0;
    int headerFields_ = 0;
    qint64 announcedLength_ = 0;
    bool transferCoded_ = false;
    qint64 bodyLeft_ = 0;
};

} // namespace timeservice
