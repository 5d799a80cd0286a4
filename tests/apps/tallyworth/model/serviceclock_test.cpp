// What the service's clock is taken to be from its answers' Date headers.
#include "tallyworth/model/serviceclock.h"

#include "os/userdefaults/userdefaults.h"

#include <QDateTime>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The device's moments of one exchange: sent at 1,000,000.2 s, answered 0.1 s later.
const wx::Date sentAt = wx::dateFromSecondsSince1970(1'000'000.2);
const wx::Date receivedAt = sentAt + 100ms;

QString httpDate(double secondsSince1970) {
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(qint64(secondsSince1970), Qt::UTC);
    return QLocale::c().toString(moment, u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s);
}

struct Case {
    const char* name;
    std::optional<double> knownOffset; // learnt before, from a punch
    QString header;
    std::optional<double> offsetAfter; // none: still unknown
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class DateHeader : public ::testing::TestWithParam<Case> {
protected:
    QTemporaryDir folder;
};

const Case cases[] = {
    // Within the header's second the device's clock is taken as right: nothing is stored.
    {"DeviceAgrees", std::nullopt, httpDate(1'000'000), std::nullopt},
    {"ServiceTenMinutesAhead", std::nullopt, httpDate(1'000'600), 600.25},
    {"ServiceTenMinutesBehind", std::nullopt, httpDate(999'400), -599.75},
    // A finer offset that still fits the header's second is kept.
    {"PunchOffsetFits", 0.7, httpDate(1'000'000), 0.7},
    // The device's clock was set since: the header wins.
    {"PunchOffsetNoLongerFits", 0.7, httpDate(1'000'300), 300.25},
    {"NotADate", std::nullopt, u"yesterday"_s, std::nullopt},
};

TEST_P(DateHeader, GivesTheOffsetWhenTheDevicesClockDoesNotFit) {
    os::UserDefaults store(folder.filePath(u"prefs.conf"_s));
    std::optional<double> expected = GetParam().offsetAfter;
    {
        tallyworth::ServiceClock clock(store);
        if (GetParam().knownOffset)
            clock.learn(1'000'000.25 + *GetParam().knownOffset, sentAt, receivedAt);
        clock.learnFromDateHeader(GetParam().header, sentAt, receivedAt);
        ASSERT_EQ(clock.offset().has_value(), expected.has_value());
        if (expected) {
            EXPECT_NEAR(*clock.offset(), *expected, 1e-6);
        }
    }
    // Kept across restarts.
    const tallyworth::ServiceClock restarted(store);
    ASSERT_EQ(restarted.offset().has_value(), expected.has_value());
    if (expected) {
        EXPECT_NEAR(*restarted.offset(), *expected, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DateHeader, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
