#include "answerreader.h"

#include "os/urlloading/urlerror.h"

#include <algorithm>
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

// Whether a comma-separated field value lists token (without regard to case).
bool lists(QByteArrayView value, QByteArrayView token) {
    for (const QByteArray& item : value.toByteArray().split(','))
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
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
        // "HTTP/1.1 200 OK": the version, a three-digit status, an optional reason.
        const QList<QByteArray> parts = line.toByteArray().split(' ');
        // Bytes that are not HTTP at all come from something other than the server
        // (a proxy or a middlebox): the exchange is lost rather than answered wrongly.
        if (!parts[0].startsWith("HTTP/1."))
            throw URLError(URLError::Code::networkConnectionLost, u"the answer is not HTTP"_s);
        if (parts.size() < 2 || parts[1].size() != 3 || !isDigits(parts[1]))
            throw malformed(u"the answer's status line is unreadable"_s);
        http11_ = parts[0] != "HTTP/1.0";
        status_ = parts[1].toInt();
        return;
    }
    if (!line.isEmpty()) {
        if (fields_.size() >= maximumFields)
            throw malformed(u"the answer's header has too many fields"_s);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            throw malformed(u"a header field without a name"_s);
        fields_.push_back({line.first(colon).trimmed().toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()});
        return;
    }
    // An interim answer is followed by the real one.
    if (status_ >= 100 && status_ < 200 && status_ != 101) {
        status_ = 0;
        fields_.clear();
        headBytes_ = 0;
        return;
    }
    startBody();
}

void AnswerReader::startBody() {
    std::optional<QByteArray> length;
    bool chunked = false;
    bool close = !http11_;
    for (const auto& [name, value] : fields_) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            if (!isDigits(value) || value.size() > 18 || (length && *length != value))
                throw malformed(u"an unreadable Content-Length"_s);
            length = value;
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            chunked = chunked || lists(value, "chunked");
        } else if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
            close = close ? !lists(value, "keep-alive") : lists(value, "close");
        }
    }
    keepsConnection_ = !close;
    if (bodyless_ || status_ < 200 || status_ == 204 || status_ == 304) {
        state_ = State::complete;
    } else if (chunked) {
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
    const QByteArrayView size = line.first(line.contains(';') ? line.indexOf(';') : line.size()).trimmed();
    bool ok = false;
    const qint64 bytes = size.size() <= 15 ? size.toLongLong(&ok, 16) : -1;
    if (!ok || bytes < 0)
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
