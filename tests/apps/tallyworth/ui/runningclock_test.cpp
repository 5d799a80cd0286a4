// The running clock's ticks: each one shows the worked time computed afresh from the
// clock-in, and the next one is set for the worked time's next whole second.
#include "appfixture.h"
#include "tallyworth/ui/punchformat.h"
#include "tallyworth/ui/punchscreen.h"
#include "wxtest/async.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using tallyworth::testing::AppFixture;

namespace {

class RunningClock : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.signIn();
        fixture.store().setSelectedProjectID(fixture.store().projects().front().id);
        fixture.store().setTask(u"Standup"_s);
        wxtest::run(fixture.store().clockIn());
        ASSERT_TRUE(fixture.store().isClockedIn());
        ASSERT_TRUE(fixture.store().openPunch());
        clockIn = QDateTime::fromMSecsSinceEpoch(
            qint64(std::llround(fixture.store().openPunch()->clockIn * 1000)));
        screen.setClock([this] { return now; });
        screen.setStore(&fixture.store());
    }

    // Moves the injected clock to that many milliseconds after the clock-in and ticks.
    QString tickAt(qint64 sinceClockIn) {
        now = clockIn.addMSecs(sinceClockIn);
        screen.tick();
        return screen.workedClock();
    }
    // The text a correct clock shows that many whole seconds after the clock-in.
    QString shownAfter(qint64 seconds) {
        return tallyworth::ui::workedClockText(double(fixture.store().dayMinutes() * 60 + seconds));
    }

    AppFixture fixture;
    tallyworth::ui::PunchScreen screen;
    QDateTime clockIn;
    QDateTime now;
};

} // namespace

TEST_F(RunningClock, EachTickShowsTheTimeSinceTheClockInAndAimsAtItsNextWholeSecond) {
    struct Sample {
        qint64 sinceClockIn; // ms
        qint64 shownSeconds;
        std::chrono::milliseconds nextTick;
    };
    const Sample samples[] = {
        {0, 0, 1000ms},
        {1, 0, 999ms},
        {999, 0, 1ms},
        {1000, 1, 1000ms},
        {1001, 1, 999ms},
        {1250, 1, 750ms},
        {59'999, 59, 1ms},
        {60'000, 60, 1000ms},
        {3'599'500, 3599, 500ms},
        {3'600'000, 3600, 1000ms},
    };
    for (const Sample& sample : samples) {
        EXPECT_EQ(tickAt(sample.sinceClockIn), shownAfter(sample.shownSeconds))
            << sample.sinceClockIn << " ms";
        EXPECT_EQ(screen.untilNextSecond(), sample.nextTick) << sample.sinceClockIn << " ms";
        EXPECT_EQ(screen.nextTick(), sample.nextTick)
            << "the timer is set for it at " << sample.sinceClockIn << " ms";
    }
}

// Ticks that come late by up to a frame, or a millisecond early, still show every second
// once: the next tick is always set from the instant of this one.
TEST_F(RunningClock, TicksThatComeLateOrEarlyNeitherHoldNorSkipASecond) {
    // How late each tick comes, in turn (negative: early).
    const qint64 lateness[] = {0, 3, 16, 1, -1, 40, 7, 0, 12, 25};
    qint64 at = 420; // the first tick: 0.42 s after the clock-in
    QStringList shown{tickAt(at)};
    for (int i = 0; i < 180; ++i) {
        at += screen.nextTick().value_or(0ms).count() + lateness[i % std::size(lateness)];
        const QString text = tickAt(at);
        // On the second or just after it; an early tick just before it.
        EXPECT_TRUE(at % 1000 <= 40 || at % 1000 >= 999)
            << "a tick " << at % 1000 << " ms into a second";
        if (text != shown.back())
            shown.append(text);
    }
    const qint64 lastSecond = at / 1000;
    ASSERT_GE(lastSecond, 60);
    QStringList expected;
    for (qint64 second = 0; second <= lastSecond; ++second)
        expected.append(shownAfter(second));
    EXPECT_EQ(shown, expected);
}

TEST_F(RunningClock, ClockedOutNoTickIsSet) {
    tickAt(5'000);
    ASSERT_TRUE(screen.nextTick());
    wxtest::run(fixture.store().clockOut());
    ASSERT_FALSE(fixture.store().isClockedIn());
    EXPECT_EQ(screen.nextTick(), std::nullopt);
}
