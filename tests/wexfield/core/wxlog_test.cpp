/*
 * Tests WXLog's redaction of sensitive text and the loggers it makes for a category. Redaction
 * counts user-perceived characters rather than UTF-16 units or code points, so emoji sequences and
 * combining marks count as one. The failure test swaps in a message handler that keeps only
 * warnings, then puts the previous handler back before checking, so other output is left alone.
 */
#include "wexfield/core/buildsettings.h"
#include "wexfield/core/wxlog.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using wx::WXLog;

TEST(WXLogRedacted, MasksByUserPerceivedCharacters) {
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s; // one character
    const QString eAcute = u"e\u0301"_s;                                       // one character
    struct Case {
        QString input, expected;
    };
    // Up to four characters become "****" whatever they were; longer text keeps its first four and
    // gains eight asterisks, so "abcde" gives "abcd********" and 200 characters give the same
    // length.
    const std::vector<Case> cases = {
        {u""_s, u"****"_s},
        {u"abcd"_s, u"****"_s},
        {u"abcde"_s, u"abcd********"_s},
        {QString(200, u'x'), u"xxxx********"_s},
        {family + family + family + family, u"****"_s},
        {family + u"abcd"_s, family + u"abc********"_s},
        {eAcute + eAcute + eAcute + eAcute, u"****"_s},
        {eAcute + u"bcdef"_s, eAcute + u"bcd********"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WXLog::redacted(c.input), c.expected) << c.input.toStdString();
}

TEST(WXLogLogger, NamesTheCategoryUnderTheKitSubsystem) {
    const auto logger = WXLog::logger(u"sync"_s);
    EXPECT_EQ(logger.categoryName(), QString::fromUtf8(wx::buildsettings::logSubsystem) + u".sync"_s);
    EXPECT_STREQ(logger.category().categoryName(), (logger.categoryName().toUtf8()).constData());
    // No assertion follows: this only shows that logging at debug level through the logger can be
    // called.
    logger.debug(u"a message that the default rules may drop"_s);
}

namespace {
QStringList captured;
// Keeps warnings only, as "category | message", in the file-wide list that each case clears first.
void capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg)
        captured << QString::fromUtf8(context.category) + u" | "_s + message;
}
} // namespace

TEST(WXLogLogger, RecordsAHandledFailureWithItsCause) {
    struct Case {
        std::exception_ptr error;
        QString expected;
    };
    const std::vector<Case> cases = {
        {std::make_exception_ptr(std::runtime_error("disk full")), u"saving: disk full"_s},
        {std::make_exception_ptr(42), u"saving: unknown error"_s},
    };
    const auto logger = WXLog::logger(u"store"_s);
    for (const auto& c : cases) {
        captured.clear();
        // The handler is installed just around the call and restored at once, so exactly the one
        // warning from failure is captured.
        const QtMessageHandler previous = qInstallMessageHandler(capture);
        logger.failure(u"saving"_s, c.error);
        qInstallMessageHandler(previous);
        ASSERT_EQ(captured.size(), 1);
        EXPECT_EQ(captured.first(), logger.categoryName() + u" | "_s + c.expected);
    }
}
