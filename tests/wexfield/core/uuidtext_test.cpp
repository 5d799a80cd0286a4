/*
 * Checks that wx::newUUIDText returns a random (version 4) UUID written as upper-case hex in the
 * 8-4-4-4-12 layout with no braces, and that two calls give different texts.
 */
#include "wexfield/core/uuidtext.h"

#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(UUIDText, IsARandomUUIDInUpperCaseHexWithoutBraces) {
    const QString text = wx::newUUIDText();
    static const QRegularExpression shape(
        u"^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"_s);
    EXPECT_TRUE(shape.match(text).hasMatch()) << text.toStdString();
    EXPECT_EQ(QUuid::fromString(text).version(), QUuid::Random);
}

TEST(UUIDText, EachCallGivesAnotherOne) {
    EXPECT_NE(wx::newUUIDText(), wx::newUUIDText());
}
