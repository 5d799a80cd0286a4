#include "answerreader.h"

#include "httptoken.h"

#include "os/urlloading/urlerror.h"

#include <algorithm>
#include <limits>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace os {

namespace {

URLError malformed(const QString& what) {
    return URLError(URLError::Code::cannotParseResponse, what);
}

bool isDigits(QByteArrayView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The value of a hexadecimal digit, or -1.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Control bytes other than a tab have no place in a head line.
bool holdsControlBytes(QByteArrayView text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return (uchar(c) < 0x20 && c != '\t') || c == 0x7f; });
}

// Without the spaces and tabs at both ends.
QByteArrayView withoutBlanks(QByteArrayView text) {
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// The elements of a comma-separated field value, without blanks around them; empty
// ones, which HTTP lets a sender write, are not elements.
QList<QByteArray> elementsOf(QByteArrayView value) {
    QList<QByteArray> elements;
    for (const QByteArray& item : value.toByteArray().split(','))
        if (const QByteArrayView element = withoutBlanks(item); !element.isEmpty())
            elements.push_back(element.toByteArray());
    return elements;
}

// Whether a comma-separated field value lists token (without regard to case).
bool lists(QByteArrayView value, QByteArrayView token) {
    const QList<QByteArray> elements = elementsOf(value);
    return std::any_of(elements.begin(), elements.end(),
                       [&](const QByteArray& element) { return element.compare(token, Qt::CaseInsensitive) == 0; });
}

// Whether the codings are chunked alone, the one framing of a body by codings that
// this client reads.
bool isChunkedAlone(QByteArrayView codings) {
    const QList<QByteArray> elements = elementsOf(codings);
    return elements.size() == 1 && elements.front().compare("chunked", Qt::CaseInsensitive) == 0;
}

} // namespace

AnswerReader::AnswerReader(qint64 maximumBodyBytes, bool bodyless)
    : maximumBodyBytes_(maximumBodyBytes), bodyless_(bodyless) {}

qsizetype AnswerReader::take(QByteArrayView bytes) {
    qsizetype used = 0;
    if (!bytes.isEmpty())
        takenAnything_ = true;
    while (used < bytes.size() && state_ != State::complete) {
        const QByteArrayView rest = bytes.sliced(used);
        if (state_ == State::fixedBody || state_ == State::chunkData || state_ == State::untilClose) {
            const qsizetype count =
                state_ == State::untilClose ? rest.size() : qsizetype(std::min<qint64>(remaining_, rest.size()));
            takeBodyBytes(rest.first(count));
            used += count;
            remaining_ -= count;
            if (remaining_ == 0 && state_ == State::fixedBody)
                state_ = State::complete;
            else if (remaining_ == 0 && state_ == State::chunkData)
                state_ = State::chunkEnd;
            continue;
        }
        const qsizetype newline = rest.indexOf('\n');
        const qsizetype count = newline < 0 ? rest.size() : newline + 1;
        // A head or trailer line counts against the head's bound, a chunk line against a
        // small one of its own.
        const bool inHead = state_ == State::head || state_ == State::trailer;
        if (inHead ? headBytes_ + count > maximumHeadBytes : line_.size() + count > 1024)
            throw malformed(inHead ? u"the answer's header is too large"_s : u"a chunk line is too long"_s);
        if (inHead)
            headBytes_ += count;
        line_ += rest.first(count);
        used += count;
        if (newline < 0)
            continue;
        QByteArray line = std::exchange(line_, {});
        line.chop(line.endsWith("\r\n") ? 2 : 1);
        takeLine(line);
    }
    return used;
}

void AnswerReader::takeClose() {
    if (state_ == State::untilClose) {
        state_ = State::complete;
        return;
    }
    if (state_ != State::complete)
        throw URLError(URLError::Code::networkConnectionLost);
}

void AnswerReader::takeLine(QByteArrayView line) {
    switch (state_) {
    case State::head:
        takeHeadLine(line);
        return;
    case State::chunkSize:
        takeChunkSize(line);
        return;
    case State::chunkEnd:
        if (!line.isEmpty())
            throw malformed(u"a chunk does not end where announced"_s);
        state_ = State::chunkSize;
        return;
    case State::trailer:
        if (line.isEmpty())
            state_ = State::complete;
        return;
    default:
        return;
    }
}

void AnswerReader::takeHeadLine(QByteArrayView line) {
    if (status_ == 0) {
        takeStatusLine(line);
        return;
    }
    if (!line.isEmpty()) {
        takeFieldLine(line);
        return;
    }
    // An interim answer is followed by the real one; both count against the head's bounds.
    if (status_ < 200) {
        status_ = 0;
        fields_.clear();
        return;
    }
    startBody();
}

void AnswerReader::takeStatusLine(QByteArrayView line) {
    // "HTTP/1.1 200 OK": the version, a three-digit status, an optional reason.
    const QList<QByteArray> parts = line.toByteArray().split(' ');
    // Bytes that are not HTTP at all come from something other than the server (a proxy
    // or a middlebox): the exchange is lost rather than answered wrongly.
    if (!parts[0].startsWith("HTTP/"))
        throw URLError(URLError::Code::networkConnectionLost, u"the answer is not HTTP"_s);
    if (parts[0] != "HTTP/1.1" && parts[0] != "HTTP/1.0")
        throw malformed(u"the answer's HTTP version is neither 1.0 nor 1.1"_s);
    if (parts.size() < 2 || parts[1].size() != 3 || !isDigits(parts[1]) || holdsControlBytes(line))
        throw malformed(u"the answer's status line is unreadable"_s);
    const int status = parts[1].toInt();
    if (status < 100 || status > 599)
        throw malformed(u"the answer's status %1 is outside 100 to 599"_s.arg(status));
    // No request here asks for an upgrade (Connection is the exchange's own): what follows
    // a switch of protocols is not HTTP, and the connection can carry nothing else.
    if (status == 101)
        throw malformed(u"the answer switches protocols, which was not asked for"_s);
    http11_ = parts[0] == "HTTP/1.1";
    status_ = status;
}

void AnswerReader::takeFieldLine(QByteArrayView line) {
    if (++fieldsInHead_ > maximumFields)
        throw malformed(u"the answer's header has too many fields"_s);
    // A line that starts blank continues the one before (obsolete folding), or stands
    // between the status line and the fields: either way it is not a field of its own.
    if (isBlank(line.front()))
        throw malformed(u"a folded header line"_s);
    const qsizetype colon = line.indexOf(':');
    if (colon < 0 || !isHTTPToken(line.first(colon)))
        throw malformed(u"a header field name that is not a token"_s);
    const QByteArrayView value = withoutBlanks(line.sliced(colon + 1));
    if (holdsControlBytes(value))
        throw malformed(u"a control byte in a header field"_s);
    fields_.push_back({line.first(colon).toByteArray(), value.toByteArray()});
}

void AnswerReader::startBody() {
    std::optional<QByteArray> length;
    std::optional<QByteArray> codings;
    bool close = false;
    bool keepAlive = false;
    for (const auto& [name, value] : fields_) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            if (!isDigits(value) || value.size() > 18 || (length && *length != value))
                throw malformed(u"an unreadable Content-Length"_s);
            length = value;
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            codings = codings ? *codings + ", " + value : value;
        } else if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
            close = close || lists(value, "close");
            keepAlive = keepAlive || lists(value, "keep-alive");
        }
    }
    keepsConnection_ = !close && (http11_ || keepAlive);
    // These answers end with their head whatever codings they name (a HEAD's or a 304's
    // may name the ones a body would have had). Framing fields that would leave a body's
    // end in doubt still cost the connection: the server's framing is not to be trusted.
    if (bodyless_ || status_ == 204 || status_ == 304) {
        if (codings && (length || !http11_))
            keepsConnection_ = false;
        state_ = State::complete;
        return;
    }
    // Two framings, or one that this client cannot read, leave the body's end unknown,
    // and with it where the next answer on the connection would start.
    if (codings && length)
        throw malformed(u"an answer framed both by Transfer-Encoding and Content-Length"_s);
    if (codings && !http11_)
        throw malformed(u"Transfer-Encoding in an HTTP/1.0 answer"_s);
    if (codings && !isChunkedAlone(*codings))
        throw malformed(u"a transfer coding other than chunked"_s);
    if (codings) {
        state_ = State::chunkSize;
    } else if (length) {
        remaining_ = length->toLongLong();
        if (remaining_ > maximumBodyBytes_)
            throw malformed(u"the answer is larger than %1 bytes"_s.arg(maximumBodyBytes_));
        state_ = remaining_ == 0 ? State::complete : State::fixedBody;
    } else {
        keepsConnection_ = false;
        state_ = State::untilClose;
    }
}

void AnswerReader::takeChunkSize(QByteArrayView line) {
    // Hexadecimal digits, any number of them, then nothing or an extension after ";".
    qint64 bytes = 0;
    qsizetype digits = 0;
    for (; digits < line.size() && hexValue(line[digits]) >= 0; ++digits) {
        if (bytes > std::numeric_limits<qint64>::max() / 16)
            throw malformed(u"an unreadable chunk size"_s);
        bytes = bytes * 16 + hexValue(line[digits]);
    }
    const QByteArrayView rest = withoutBlanks(line.sliced(digits));
    if (digits == 0 || !(rest.isEmpty() || rest.startsWith(';')))
        throw malformed(u"an unreadable chunk size"_s);
    if (bytes == 0) {
        headBytes_ = 0;
        state_ = State::trailer;
        return;
    }
    remaining_ = bytes;
    state_ = State::chunkData;
}

void AnswerReader::takeBodyBytes(QByteArrayView bytes) {
    if (body_.size() + bytes.size() > maximumBodyBytes_) {
        body_.clear();
        throw malformed(u"the answer is larger than %1 bytes"_s.arg(maximumBodyBytes_));
    }
    body_ += bytes;
}

} // namespace os
