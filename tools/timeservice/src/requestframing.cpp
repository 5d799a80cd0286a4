/*
 * Follows the framing of HTTP requests on one connection as bytes arrive, keeping only the
 * unfinished line and a few counters. take() moves the bytes through three parts in turn: the
 * request line, header lines, and a body that is skipped by its announced length. endLine() ends
 * each line; it counts header lines and reads Content-Length and Transfer-Encoding. endHeader()
 * then chooses between the body and the next request line. State carries over between calls, so a
 * chunk may end anywhere, even inside a line or a body.
 */
#include "requestframing.h"

#include <algorithm>
#include <utility>

namespace timeservice {

std::optional<int> RequestFraming::take(QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        if (part_ == Part::body) {
            // Body bytes are only counted, never kept. Example: bodyLeft_ 10 and a 4-byte chunk
            // leave 6 for the next call.
            const qint64 skipped = std::min<qint64>(bodyLeft_, bytes.size());
            bodyLeft_ -= skipped;
            bytes = bytes.sliced(qsizetype(skipped));
            // A body that ends inside a chunk lets the rest of the chunk start the next request.
            if (bodyLeft_ == 0)
                part_ = Part::requestLine;
            continue;
        }
        const qsizetype end = bytes.indexOf('\n');
        const QByteArrayView piece = end < 0 ? bytes : bytes.first(end);
        // A header line may use whatever is left of the header budget. Example: with 60 KiB
        // already counted, a line may add at most 4 KiB.
        const qsizetype limit =
            part_ == Part::requestLine ? maximumRequestLine : maximumHeaderBytes - headerBytes_;
        // The check comes before appending, so line_ never passes the bound even when a line
        // arrives in many pieces.
        if (line_.size() + piece.size() > limit)
            return part_ == Part::requestLine ? 414 : 431;
        line_ += piece;
        // With no newline yet, the partial line waits in line_ for the next call.
        if (end < 0)
            return std::nullopt;
        bytes = bytes.sliced(end + 1);
        if (const auto refusal = endLine())
            return refusal;
    }
    return std::nullopt;
}

std::optional<int> RequestFraming::endLine() {
    // The '\r' is dropped only from the whole line, so a "\r\n" split across two calls is still
    // handled; a bare '\n' ends a line as well.
    if (line_.endsWith('\r'))
        line_.chop(1);
    const QByteArray line = std::exchange(line_, {});
    if (part_ == Part::requestLine) {
        // Empty lines before a request are allowed and ignored.
        if (!line.isEmpty()) {
            // The per-request counters are reset only when a request line arrives, so nothing
            // carries over from the previous request.
            part_ = Part::header;
            headerBytes_ = 0;
            headerFields_ = 0;
            announcedLength_ = 0;
            transferCoded_ = false;
        }
        return std::nullopt;
    }
    if (line.isEmpty())
        return endHeader();
    // The +2 counts a "\r\n" ending even when only '\n' came.
    headerBytes_ += line.size() + 2;
    if (++headerFields_ > maximumHeaderFields || headerBytes_ > maximumHeaderBytes)
        return 431;
    const qsizetype colon = line.indexOf(':');
    const QByteArray name = line.left(colon).trimmed();
    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
        const QByteArray value = line.mid(colon + 1).trimmed();
        bool valid = false;
        const qint64 length = value.toLongLong(&valid);
        const bool digits =
            !value.isEmpty() &&
            std::all_of(value.cbegin(), value.cend(), [](char c) { return c >= '0' && c <= '9'; });
        // A malformed length is Qt's to refuse; one too large to count is refused here.
        if (valid && length > 0)
            announcedLength_ = length;
        else if (digits && !valid)
            return 413;
    } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
        // Any value of this header marks the request as coded.
        transferCoded_ = true;
    }
    return std::nullopt;
}

std::optional<int> RequestFraming::endHeader() {
    // A coded body has no length to bound it in advance; the service's clients always
    // send one.
    if (transferCoded_)
        return 411;
    // Example: Content-Length 9000000 is more than 8388608 and gets 413.
    if (announcedLength_ > maximumBodyBytes)
        return 413;
    bodyLeft_ = announcedLength_;
    // A request with no body goes straight back to waiting for a request line.
    part_ = bodyLeft_ > 0 ? Part::body : Part::requestLine;
    return std::nullopt;
}

} // namespace timeservice
