/*
 * Registers URL scheme handlers inside an isolated desktop and checks the desktop entry written,
 * the defaults in mimeapps.list and what xdg-mime reports. handler() gives every registration the
 * same id and name, so each entry file is named from that id and the lowercased scheme.
 */
#include "os/webauth/urlschemehandler.h"
#include "wxtest/isolateddesktop.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Returns an empty string for a missing file, so a comparison fails instead of the test aborting.
QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void writeText(const QString& path, const QString& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

os::URLSchemeHandler handler(const QString& executable, QStringList arguments = {}) {
    return {u"dev.wexfield.tests.app"_s, u"Test app"_s, executable, std::move(arguments)};
}

} // namespace

class URLSchemeHandlerTest : public ::testing::Test {
protected:
    wxtest::IsolatedDesktop desktop;

    QString desktopEntry(const QString& scheme) const {
        return readText(desktop.path(u"data/applications/dev.wexfield.tests.app."_s + scheme + u".desktop"_s));
    }
};

TEST_F(URLSchemeHandlerTest, TheRegisteredHandlerIsTheDesktopsDefaultForTheScheme) {
    // The scheme is given in mixed case; the entry's file name and MimeType use it lowercased.
    ASSERT_TRUE(os::registerURLSchemeHandler(u"X-Wexfield-Test"_s, handler(u"/opt/app/bin/app"_s, {u"--open"_s})));
    EXPECT_EQ(desktopEntry(u"x-wexfield-test"_s), u"[Desktop Entry]\n"
                                                   u"Type=Application\n"
                                                   u"Name=Test app\n"
                                                   u"Exec=/opt/app/bin/app --open %u\n"
                                                   u"MimeType=x-scheme-handler/x-wexfield-test;\n"
                                                   u"NoDisplay=true\n"
                                                   u"Terminal=false\n"_s);
    // xdg-mime, reading the isolated mimeapps.list, must name the new entry as the scheme's
    // default.
    EXPECT_EQ(desktop.defaultHandler(u"x-scheme-handler/x-wexfield-test"_s),
              u"dev.wexfield.tests.app.x-wexfield-test.desktop"_s);
}

TEST_F(URLSchemeHandlerTest, TheUsersOtherAssociationsAreKept) {
    // A list already holding an unrelated section and an old default for the same scheme.
    writeText(desktop.path(u"config/mimeapps.list"_s), u"[Added Associations]\n"
                                                       u"text/plain=editor.desktop;\n"
                                                       u"\n"
                                                       u"[Default Applications]\n"
                                                       u"x-scheme-handler/https=browser.desktop;\n"
                                                       u"x-scheme-handler/x-wexfield-test=old.desktop;\n"_s);
    ASSERT_TRUE(os::registerURLSchemeHandler(u"x-wexfield-test"_s, handler(u"/opt/app"_s)));
    ASSERT_TRUE(os::registerURLSchemeHandler(u"x-other+scheme"_s, handler(u"/opt/app"_s)));
    // The old default is replaced in place and the other lines survive. The new scheme's line goes
    // first in its section, and the + in that scheme becomes _ in the entry's file name.
    EXPECT_EQ(readText(desktop.path(u"config/mimeapps.list"_s)),
              u"[Added Associations]\n"
              u"text/plain=editor.desktop;\n"
              u"\n"
              u"[Default Applications]\n"
              u"x-scheme-handler/x-other+scheme=dev.wexfield.tests.app.x-other_scheme.desktop;\n"
              u"x-scheme-handler/https=browser.desktop;\n"
              u"x-scheme-handler/x-wexfield-test=dev.wexfield.tests.app.x-wexfield-test.desktop;\n"_s);
}

TEST_F(URLSchemeHandlerTest, ExecArgumentsAreQuotedAndEscapedOnlyWhereNeeded) {
    struct Case {
        QString executable;
        QString exec;
    };
    const Case cases[] = {
        {u"/opt/app-1.0/bin/app"_s, u"/opt/app-1.0/bin/app %u"_s},
        {u"/opt/my app/app"_s, u"\"/opt/my app/app\" %u"_s},
        {u"/opt/100%/app"_s, u"/opt/100%%/app %u"_s},
        {u"/opt/$HOME/\"q\"/a\\b"_s, u"\"/opt/\\\\$HOME/\\\\\"q\\\\\"/a\\\\\\\\b\" %u"_s},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(os::registerURLSchemeHandler(u"x-wexfield-test"_s, handler(c.executable)));
        // The surrounding newlines make the match cover the whole Exec line; the entry is printed
        // on failure.
        EXPECT_TRUE(desktopEntry(u"x-wexfield-test"_s).contains(u"\nExec="_s + c.exec + u'\n'))
            << desktopEntry(u"x-wexfield-test"_s).toStdString();
    }
}

TEST_F(URLSchemeHandlerTest, UnsafeSchemesAndHandlersAreRefusedAndNothingIsWritten) {
    // A scheme must start with a letter, may hold no line break and may not be empty.
    EXPECT_FALSE(os::registerURLSchemeHandler(u"1scheme"_s, handler(u"/opt/app"_s)));
    EXPECT_FALSE(os::registerURLSchemeHandler(u"x-test\nExec=evil"_s, handler(u"/opt/app"_s)));
    EXPECT_FALSE(os::registerURLSchemeHandler(u""_s, handler(u"/opt/app"_s)));
    // Line breaks in the executable or in any argument, an id that climbs out of its folder and an
    // empty executable are refused as well.
    EXPECT_FALSE(os::registerURLSchemeHandler(u"x-test"_s, handler(u"/opt/app\nExec=evil"_s)));
    EXPECT_FALSE(os::registerURLSchemeHandler(u"x-test"_s, handler(u"/opt/app"_s, {u"a\rb"_s})));
    EXPECT_FALSE(os::registerURLSchemeHandler(u"x-test"_s, {u"../escape"_s, u"n"_s, u"/opt/app"_s, {}}));
    EXPECT_FALSE(os::registerURLSchemeHandler(u"x-test"_s, handler(QString())));
    // No refused call leaves a partial file behind.
    EXPECT_FALSE(QFile::exists(desktop.path(u"config/mimeapps.list"_s)));
    EXPECT_FALSE(QFile::exists(desktop.path(u"data/applications"_s)));
    // Plus, dot, hyphen and digits after the leading letter are accepted.
    EXPECT_TRUE(os::isValidURLScheme(u"a+b.c-d9"_s));
}
