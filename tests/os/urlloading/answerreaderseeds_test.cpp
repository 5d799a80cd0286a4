// The fuzzer's seed answers are valid framings that the reader reads exactly, however the
// wire slices them; the same invariants run without bound in the libFuzzer target.
#include "answerreaderinvariants.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each row pairs a seed file in ANSWER_READER_SEEDS with what the reader must report for it:
// status, body, and whether the connection stays usable.
struct Seed {
    QString file;
    int status;
    QByteArray body;
    bool keepsConnection;
};

QByteArray contentOf(const QString& file) {
    // The seed is opened in the ANSWER_READER_SEEDS directory; an unopenable file throws, so a
    // missing seed makes the test fail instead of reading empty input.
    QFile seed(QDir(QStringLiteral(ANSWER_READER_SEEDS)).filePath(file));
    if (!seed.open(QIODevice::ReadOnly))
        throw std::runtime_error("no seed " + file.toStdString());
    return seed.readAll();
}

} // namespace

TEST(AnswerReaderSeeds, EachSeedIsReadExactlyHoweverItIsSliced) {
    const QList<Seed> seeds = {
        {u"content-length.txt"_s, 200, "{\"ok\": true}\n", true},
        {u"chunked.txt"_s, 200, "hello, world", true},
        {u"continue.txt"_s, 201, "{}", true},
        {u"http10-close.txt"_s, 200, "read until the connection closes", false},
        {u"no-content.txt"_s, 204, {}, true},
        {u"head.txt"_s, 200, {}, true},
        {u"head-codings.txt"_s, 200, {}, true},
        {u"cap-edge.txt"_s, 200, QByteArray(144, 'x'), true},
    };
    // The number of files in the seed directory must equal the number of rows, so a seed added
    // without a row makes this check fail.
    EXPECT_EQ(QDir(QStringLiteral(ANSWER_READER_SEEDS)).entryList(QDir::Files).size(), seeds.size())
        << "every seed has its row";
    for (const Seed& seed : seeds) {
        answerreadertest::FuzzInput input = answerreadertest::FuzzInput::from(contentOf(seed.file));
        // Each of 256 split seeds is set on the same input and run through violationFor.
        for (unsigned splitSeed = 0; splitSeed < 256; ++splitSeed) {
            input.splitSeed = splitSeed;
            answerreadertest::Outcome outcome;
            const auto violation = answerreadertest::violationFor(input, &outcome);
            // violationFor returns an optional message; ASSERT stops at the first split that
            // breaks an invariant and names the file and the split.
            ASSERT_FALSE(violation) << seed.file.toStdString() << " split " << splitSeed << ": "
                                    << violation->toStdString();
            ASSERT_FALSE(outcome.failure) << seed.file.toStdString() << " split " << splitSeed;
            EXPECT_EQ(outcome.status, seed.status) << seed.file.toStdString();
            EXPECT_EQ(outcome.body, seed.body) << seed.file.toStdString();
            EXPECT_EQ(outcome.keepsConnection, seed.keepsConnection) << seed.file.toStdString();
            // taken must equal the answer's size, so the reader took every byte of the answer.
            EXPECT_EQ(outcome.taken, input.answer.size()) << seed.file.toStdString();
        }
    }
}

// The reader's promises catch what they are meant to: a body past the cap is refused, and
// an answer that ends at the close is never kept.
TEST(AnswerReaderSeeds, TheCapAndTheCloseHoldAtTheirEdges) {
    answerreadertest::FuzzInput input =
        answerreadertest::FuzzInput::from(contentOf(u"cap-edge.txt"_s));
    // cap-edge passes with its own cap in the test above; one byte less must make the read fail
    // with cannotParseResponse, and still without any invariant violation.
    input.reading.cap -= 1;
    answerreadertest::Outcome outcome;
    EXPECT_FALSE(answerreadertest::violationFor(input, &outcome));
    EXPECT_EQ(outcome.failure, os::URLError::Code::cannotParseResponse);

    input = answerreadertest::FuzzInput::from(contentOf(u"http10-close.txt"_s));
    // replace changes every occurrence; the body still runs to the close, so the outcome must be
    // endedByClose and must not keep the connection.
    input.answer.replace("HTTP/1.0", "HTTP/1.1");
    EXPECT_FALSE(answerreadertest::violationFor(input, &outcome));
    EXPECT_TRUE(outcome.endedByClose);
    EXPECT_FALSE(outcome.keepsConnection);
}
