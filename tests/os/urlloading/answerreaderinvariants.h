#pragma once

// What the answer reader promises for any bytes, however the wire slices them. Shared by
// the libFuzzer target and the suite's run over the fuzzer's seed answers.
#include "answerreader.h"

#include "os/urlloading/urlerror.h"
#include "os/urlloading/urlsession.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <optional>
#include <random>

namespace answerreadertest {

// How an answer is read: the request's kind and the body cap.
struct Reading {
    bool bodyless = false; // the answer to a HEAD
    qint64 cap = os::URLSession::maximumAnswerBytes;
};

// One input of the fuzzer: an options byte (bit 0: the answer to a HEAD; bit 1: a small
// cap, 16 bytes per unit of the byte's upper six bits), a byte that seeds where the
// answer is cut into pieces, then the answer's bytes.
struct FuzzInput {
    Reading reading;
    unsigned splitSeed = 0;
    QByteArray answer;

    static FuzzInput from(QByteArrayView bytes) {
        FuzzInput input;
        const auto byte = [&](qsizetype at) {
            return at < bytes.size() ? quint8(bytes[at]) : quint8(0);
        };
        const quint8 options = byte(0);
        input.reading.bodyless = options & 1;
        if (options & 2)
            input.reading.cap = (options >> 2) * 16;
        input.splitSeed = byte(1);
        input.answer = bytes.sliced(std::min<qsizetype>(2, bytes.size())).toByteArray();
        return input;
    }
};

// What an exchange acts on once the reader is done with an answer.
struct Outcome {
    std::optional<os::URLError::Code> failure;
    bool complete = false;
    bool endedByClose = false;
    int status = 0;
    os::AnswerReader::Fields fields;
    QByteArray body;
    bool keepsConnection = false;
    qsizetype taken = 0;

    bool operator==(const Outcome&) const = default;
};

// Where an answer of size bytes is cut: mostly small pieces, now and then a large one.
inline QList<qsizetype> pieceSizes(qsizetype size, unsigned seed) {
    std::minstd_rand random(seed + 1);
    QList<qsizetype> sizes;
    for (qsizetype left = size; left > 0;) {
        const unsigned bound = random() % 4 == 0 ? 512 : 8;
        const qsizetype piece = std::min<qsizetype>(left, 1 + qsizetype(random() % bound));
        sizes.push_back(piece);
        left -= piece;
    }
    return sizes;
}

// Feeds answer in pieces as an exchange does (the rest is not read once the answer is
// whole), then the connection's close if it is not. A broken promise along the way is
// written to violation.
inline Outcome readInPieces(QByteArrayView answer, const QList<qsizetype>& sizes, Reading reading,
                            std::optional<QString>& violation) {
    os::AnswerReader reader(reading.cap, reading.bodyless);
    Outcome outcome;
    try {
        for (qsizetype at = 0, i = 0; i < sizes.size() && !reader.isComplete(); at += sizes[i++]) {
            const qsizetype taken = reader.take(answer.sliced(at, sizes[i]));
            outcome.taken += taken;
            if (taken < sizes[i] && !reader.isComplete())
                violation = QStringLiteral("bytes left untaken before the answer is whole");
        }
        if (!reader.isComplete()) {
            reader.takeClose();
            outcome.endedByClose = true;
        }
    } catch (const os::URLError& error) {
        // The exchange ends with the failure; nothing else of the reading counts.
        Outcome failed;
        failed.failure = error.code();
        return failed;
    }
    outcome.complete = reader.isComplete();
    outcome.status = reader.status();
    outcome.fields = reader.fields();
    outcome.body = reader.takeBody();
    outcome.keepsConnection = reader.keepsConnection();
    return outcome;
}

inline std::optional<QByteArray> firstField(const os::AnswerReader::Fields& fields,
                                            QByteArrayView name) {
    for (const auto& [field, value] : fields)
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

// A broken promise of one outcome, or nothing.
inline std::optional<QString> inconsistencyOf(const Outcome& outcome, Reading reading) {
    using Code = os::URLError::Code;
    if (outcome.failure) {
        if (*outcome.failure == Code::cannotParseResponse || *outcome.failure == Code::networkConnectionLost)
            return std::nullopt;
        return QStringLiteral("a failure of code %1").arg(int(*outcome.failure));
    }
    if (!outcome.complete)
        return QStringLiteral("neither an answer nor a failure");
    if (outcome.body.size() > reading.cap)
        return QStringLiteral("a body of %1 bytes over the cap of %2")
            .arg(outcome.body.size())
            .arg(reading.cap);
    if (outcome.fields.size() > os::AnswerReader::maximumFields)
        return QStringLiteral("%1 fields").arg(outcome.fields.size());
    // A final answer is 2xx to 5xx: interim ones are read past, a switch of protocols
    // was never asked for, and other codes are no HTTP status.
    const int status = outcome.status;
    if (status < 200 || status > 599)
        return QStringLiteral("an answer of status %1").arg(status);
    const bool hasBody = !reading.bodyless && status != 204 && status != 304;
    if (!hasBody && !outcome.body.isEmpty())
        return QStringLiteral("a body in an answer of status %1 that has none").arg(status);
    if (outcome.endedByClose && outcome.keepsConnection)
        return QStringLiteral("a connection kept whose answer ended with its close");
    const std::optional<QByteArray> length = firstField(outcome.fields, "Content-Length");
    if (hasBody && length && !firstField(outcome.fields, "Transfer-Encoding") &&
        length->toLongLong() != outcome.body.size())
        return QStringLiteral("a body of %1 bytes for a Content-Length of %2")
            .arg(outcome.body.size())
            .arg(QString::fromLatin1(*length));
    return std::nullopt;
}

// Reads the input's answer whole and in the pieces its seed gives. Both must keep the
// reader's promises and come to the same outcome.
inline std::optional<QString> violationFor(const FuzzInput& input, Outcome* outcome = nullptr) {
    std::optional<QString> violation;
    const Outcome whole =
        readInPieces(input.answer, {input.answer.size()}, input.reading, violation);
    const Outcome pieces = readInPieces(
        input.answer, pieceSizes(input.answer.size(), input.splitSeed), input.reading, violation);
    if (outcome)
        *outcome = pieces;
    if (violation)
        return violation;
    if (const auto inconsistency = inconsistencyOf(whole, input.reading))
        return inconsistency;
    if (!(whole == pieces))
        return QStringLiteral("read whole and in pieces, the answer differs");
    return std::nullopt;
}

} // namespace answerreadertest
