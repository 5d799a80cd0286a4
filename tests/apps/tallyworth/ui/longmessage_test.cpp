// A long message on either screen: the window's size limits and height stay as they were,
// the message scrolls within its area, and the buttons stay on screen.
#include "appfixture.h"
#include "wxtest/async.h"
#include "wxtest/qmlscene.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using tallyworth::testing::AppFixture;
using tallyworth::testing::itemIn;

namespace {

// One parameter row: name names the test case and the screenshot, and signedIn decides whether
// SetUp signs in before the window opens.
struct Screen {
    const char* name;
    bool signedIn;
    // Where the service refuses with the long text, and what the screen does to be refused.
    QString refusedPath;
    void (*beRefused)(AppFixture&, QQuickWindow*);
    // The items that must stay in the window.
    QStringList keptInside;
};

// gtest prints a parameter through PrintTo, so failure messages show the screen's name instead of
// raw bytes.
void PrintTo(const Screen& screen, std::ostream* out) {
    *out << screen.name;
}

// Appends numbered sentences of 68 or 69 characters until at least 4000 are there, about 59
// sentences, then cuts the text to exactly 4000.
QString longRefusal() {
    QString text;
    for (int sentence = 0; text.size() < 4000; ++sentence)
        text += u"Refusal sentence %1 explains at some length why the service said no. "_s.arg(
            sentence);
    return text.left(4000);
}

const Screen screens[] = {
    {"SignIn",
     false,
     u"api/login"_s,
     [](AppFixture& fixture, QQuickWindow*) {
         wxtest::run(fixture.store().signIn(fixture.user().email, fixture.user().password));
     },
     {u"signInButton"_s, u"passwordField"_s, u"messageArea"_s}},
    {"Punch",
     true,
     u"api/attendance/clock-in"_s,
     [](AppFixture& fixture, QQuickWindow*) {
         // Takes the first project, so the signed-in user must have at least one.
         fixture.store().setSelectedProjectID(fixture.store().projects().front().id);
         fixture.store().setTask(u"Standup"_s);
         wxtest::run(fixture.store().clockIn());
     },
     {u"punchButton"_s, u"signOutButton"_s, u"summary"_s, u"messageArea"_s}},
};

class LongMessage : public ::testing::TestWithParam<Screen> {
protected:
    struct Limits {
        QSize minimum;
        QSize maximum;
        int height;
        // Defaulted equality compares minimum, maximum and height together.
        bool operator==(const Limits&) const = default;
    };
    Limits limits() const {
        return {window->minimumSize(), window->maximumSize(), window->height()};
    }

    void SetUp() override {
        // Signing in first makes the window open on the punch screen rather than the sign-in
        // screen.
        if (GetParam().signedIn)
            fixture.signIn();
        window = fixture.openWindow();
        ASSERT_NE(itemIn(window, GetParam().signedIn ? u"punchHome"_s : u"signInView"_s), nullptr);
    }

    AppFixture fixture;
    QQuickWindow* window = nullptr;
};

} // namespace

TEST_P(LongMessage, LeavesTheWindowsLimitsAndHeightAndScrollsWithinItsArea) {
    const Screen& screen = GetParam();
    const Limits before = limits();
    const QString refusal = longRefusal();
    fixture.planServiceError(screen.refusedPath, 422, refusal);
    screen.beRefused(fixture, window);
    // The model must hold the service's text unchanged before the layout is checked.
    ASSERT_EQ(fixture.store().lastError(), refusal);
    auto* error = itemIn(window, u"errorText"_s);
    ASSERT_TRUE(wxtest::waitUntil([&] { return error->isVisible() && error->height() > 0; }));
    // Lets layout work queued by the error's appearance run before sizes are read.
    QCoreApplication::processEvents();

    // The window's own width first, then a narrow 360.
    for (const int width : {window->width(), 360}) {
        wxtest::resizeWidth(window, width);
        EXPECT_EQ(window->minimumSize(), before.minimum) << "at " << width;
        EXPECT_EQ(window->maximumSize(), before.maximum) << "at " << width;
        EXPECT_EQ(window->height(), before.height) << "at " << width;
        for (const QString& name : screen.keptInside) {
            const QRect area = wxtest::sceneRect(itemIn(window, name));
            // Each named item must lie wholly within the window in scene coordinates.
            EXPECT_GE(area.top(), 0) << name.toStdString() << " at " << width;
            EXPECT_LE(area.bottom(), window->height()) << name.toStdString() << " at " << width;
            EXPECT_LE(area.right(), window->width()) << name.toStdString() << " at " << width;
        }
        // The text is whole and longer than its area, which scrolls to its end.
        auto* messages = itemIn(window, u"messageArea"_s);
        EXPECT_EQ(error->property("text").toString(), refusal);
        // A positive overflow means the text is taller than its area; scrolling by exactly that
        // much must land at the end.
        const qreal overflow = messages->property("contentHeight").toReal() - messages->height();
        ASSERT_GT(overflow, 0) << "at " << width;
        EXPECT_TRUE(window->findChild<QQuickItem*>(u"messageScrollBar"_s)->isVisible());
        messages->setProperty("contentY", overflow);
        EXPECT_EQ(messages->property("atYEnd").toBool(), true) << "at " << width;
    }
    wxtest::screenshot(window, u"long-message-"_s + QString::fromLatin1(screen.name));

    // Clearing the error must hide it and give back the size limits; height is not checked again.
    fixture.store().setLastError(std::nullopt);
    ASSERT_TRUE(wxtest::waitUntil([&] { return !error->isVisible(); }));
    EXPECT_EQ(limits().minimum, before.minimum);
    EXPECT_EQ(limits().maximum, before.maximum);
}

// Test names take Screen::name, so the cases are named SignIn and Punch.
INSTANTIATE_TEST_SUITE_P(BothScreens, LongMessage, ::testing::ValuesIn(screens),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             return std::string(info.param.name);
                         });
