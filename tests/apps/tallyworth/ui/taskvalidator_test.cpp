#include "tallyworth/ui/taskvalidator.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using tallyworth::ui::TaskValidator;

// An edit past the limit keeps as much of what it inserted (up to the cursor) as fits,
// counted as the service counts; what stood before and after the insertion stays.
TEST(TaskValidator, AnEditPastTheLimitKeepsWhatFitsOfWhatItInserted) {
    const QString emoji = u"\U0001F600"_s;
    const QString x498 = QString(498, u'x');
    struct Case {
        const char* what;
        QString before, inserted, after, kept;
    };
    const Case cases[] = {
        {"fits", u"ab"_s, u"cd"_s, u"ef"_s, u"abcdef"_s},
        {"typed at the end", x498, u"abc"_s, {}, x498 + u"ab"_s},
        {"emoji cut whole", x498, emoji.repeated(3), {}, x498 + emoji.repeated(2)},
        {"pasted in the middle", u"ab"_s, QString(600, u'y'), u"cd"_s, u"ab"_s + QString(496, u'y') + u"cd"_s},
        {"a long paste", {}, QString(200000, u'z'), {}, QString(500, u'z')},
        {"a long paste of emoji", u"a"_s, emoji.repeated(100000), {}, u"a"_s + emoji.repeated(499)},
        {"blanks around count not", u"   "_s, QString(600, u'w') + u"   "_s, {}, u"   "_s + QString(500, u'w')},
    };
    const TaskValidator validator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString input = c.before + c.inserted + c.after;
        int position = int(c.before.size() + c.inserted.size());
        EXPECT_EQ(validator.validate(input, position), QValidator::Acceptable);
        EXPECT_EQ(input.size(), c.kept.size());
        EXPECT_EQ(input.toStdString(), c.kept.toStdString());
        EXPECT_EQ(position, int(c.kept.size() - c.after.size())) << "the cursor after what was kept";
    }
}

// Text after the cursor that is too long alone cannot be made to fit by the edit.
TEST(TaskValidator, ATaskTooLongAfterTheCursorIsRefused) {
    const TaskValidator validator;
    QString input = u"ab"_s + QString(501, u'x');
    int position = 2;
    EXPECT_EQ(validator.validate(input, position), QValidator::Invalid);
}
