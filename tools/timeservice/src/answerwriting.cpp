/*
 * Serialises an Answer as an HTTP/1.1 response on a socket. The response is a status line with a
 * reason phrase, then the answer's own headers and a Content-Length computed from the body. An
 * optional Connection: close header, a blank line and the body follow.
 */
#include "answerwriting.h"

#include <QTcpSocket>

namespace timeservice {

namespace {

QByteArrayView reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 414:
        return "URI Too Long";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        // Any code not listed gets the generic phrase "Status", while the numeric code stays
        // exact.
        return "Status";
    }
}

} // namespace

void writeAnswer(QTcpSocket* socket, const Answer& answer, bool closeAfter) {
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                       reason(answer.status).toByteArray() + "\r\n";
    for (const auto& [name, value] : answer.headers)
        bytes += name + ": " + value + "\r\n";
    // Content-Length always comes from the body's size and is added after the answer's own
    // headers.
    bytes += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    if (closeAfter)
        bytes += "Connection: close\r\n";
    bytes += "\r\n" + answer.body;
    socket->write(bytes);
    if (closeAfter)
        socket->disconnectFromHost();
}

} // namespace timeservice
