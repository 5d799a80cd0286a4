#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

#include <utility>

namespace os {

// Reads one HTTP/1.0 or 1.1 answer off the wire, piece by piece, within fixed bounds: a
// head of at most maximumHeadBytes and maximumFields fields (interim 1xx answers, which
// are read past, count towards both), a body of at most the given cap. An answer past a
// bound or not in HTTP's form (a status outside 100 to 599, or 101: no request asks for
// an upgrade) fails with URLError cannotParseResponse before more of it is kept: so does
// one whose body's end is in doubt (Transfer-Encoding other than chunked alone, or
// together with Content-Length), since the next answer on the connection would start
// there. An answer without a body ends with its head whatever codings it names.
class AnswerReader {
public:
    static constexpr qsizetype maximumHeadBytes = 64 * 1024;
    static constexpr int maximumFields = 100;

    using Fields = QList<std::pair<QByteArray, QByteArray>>;

    // bodyless: the answer to a HEAD request, which never has a body.
    AnswerReader(qint64 maximumBodyBytes, bool bodyless);

    // Takes the bytes up to the end of the answer; returns how many it took.
    qsizetype take(QByteArrayView bytes);
    // The connection closed: ends a body that lasts until then, else throws URLError
    // networkConnectionLost.
    void takeClose();

    bool hasTakenAnything() const { return takenAnything_; }
    bool hasHead() const { return state_ != State::head; }
    bool isComplete() const { return state_ == State::complete; }
    // Whether the connection may carry another request after this answer.
    bool keepsConnection() const { return keepsConnection_; }
    int status() const { return status_; }
    const Fields& fields() const { return fields_; }
    QByteArray takeBody() { return std::exchange(body_, {}); }

private:
    enum class State { head, fixedBody, chunkSize, chunkData, chunkEnd, trailer, untilClose, complete };

    void takeLine(QByteArrayView line);
    void takeHeadLine(QByteArrayView line);
    void takeStatusLine(QByteArrayView line);
    void takeFieldLine(QByteArrayView line);
    void startBody();
    void takeChunkSize(QByteArrayView line);
    void takeBodyBytes(QByteArrayView bytes);

    const qint64 maximumBodyBytes_;
    const bool bodyless_;
    State state_ = State::head;
    bool takenAnything_ = false;
    bool keepsConnection_ = false;
    bool http11_ = false;
    int status_ = 0;
    Fields fields_;
    qsizetype headBytes_ = 0; // of the head and every interim answer before it
    int fieldsInHead_ = 0; // likewise
    QByteArray line_;
    qint64 remaining_ = 0; // of a fixed body or the current chunk
    QByteArray body_;
};

} // namespace os
