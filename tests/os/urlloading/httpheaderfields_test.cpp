/*
 * Checks that os::HTTPHeaderFields keeps fields in the order they were first set. A later set
 * under a name that differs only in case replaces both name and value in place. Names are looked
 * up without regard to case, with no prefix match.
 */
#include "os/urlloading/httpheaderfields.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Field = os::HTTPHeaderFields::Field;

TEST(HTTPHeaderFields, KeepFirstSetOrderAndReplaceWhereTheFieldStands) {
    os::HTTPHeaderFields fields;
    fields.set(u"Accept"_s, u"application/json"_s);
    fields.set(u"X-Request-ID"_s, u"1"_s);
    fields.set(u"ACCEPT"_s, u"text/plain"_s);
    fields.set(u"Content-Type"_s, u"application/json"_s);
    // ACCEPT takes over the first slot with its own spelling, ahead of X-Request-ID.
    const QList<Field> expected = {
        {u"ACCEPT"_s, u"text/plain"_s},
        {u"X-Request-ID"_s, u"1"_s},
        {u"Content-Type"_s, u"application/json"_s},
    };
    EXPECT_EQ(fields.fields(), expected);
}

TEST(HTTPHeaderFields, LookUpNamesWithoutRegardToCase) {
    const os::HTTPHeaderFields fields{{u"Retry-After"_s, u"3"_s}};
    EXPECT_EQ(fields.value(u"retry-after"), u"3"_s);
    EXPECT_EQ(fields.value(u"RETRY-AFTER"), u"3"_s);
    EXPECT_EQ(fields.value(u"Retry"), std::nullopt);
}
