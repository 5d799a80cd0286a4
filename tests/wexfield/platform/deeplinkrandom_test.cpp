/*
 * Runs a seeded random search that mutates known deep links and checks each result with
 * violationFor. mutated applies one to four edits, drawn from the confusing pieces and from the
 * link's own text. Web routes are counted so that a search that never produces a valid web link
 * also fails. The fixed seed makes every run check the same links, so any failure can be
 * reproduced.
 */
#include "deeplinkinvariants.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

// Pieces that tend to confuse URL parsers: delimiters, escapes, look-alike domains.
const QStringList pieces{
    u":"_s,
    u"/"_s,
    u"//"_s,
    u"?"_s,
    u"#"_s,
    u"@"_s,
    u"["_s,
    u"]"_s,
    u"%"_s,
    u"%2F"_s,
    u"%2E"_s,
    u"%40"_s,
    u"%00"_s,
    u"%C3%A9"_s,
    u"%FF"_s,
    u"."_s,
    u".."_s,
    u"\\"_s,
    u" "_s,
    u"\n"_s,
    u"\0"_s,
    u"é"_s,
    u"!"_s,
    u"="_s,
    u";"_s,
    u"~"_s,
    u"_"_s,
    u"-"_s,
    u"a"_s,
    u"Z"_s,
    u"0"_s,
    u"65536"_s,
    u"443"_s,
    u".wexfield.example"_s,
    u"wexfield.example"_s,
    u"WEXFIELD"_s,
    u"evil.test"_s,
    u"quiltmoor:"_s,
    u"https:"_s,
    u"QUILTMOOR"_s,
    u"[::1]"_s,
    u"time"_s,
    u"/punch/42"_s,
};

// Starting points include scheme links and web links with port, query and fragment. There is also
// a scheme-relative link, a userinfo link whose real host lies outside the domain, and an ftp
// link.
const QStringList seeds{
    u"quiltmoor://time/punch/42"_s,
    u"https://time.wexfield.example/punch/42"_s,
    u"https://eu.time.wexfield.example:8443/punch?x=1#y"_s,
    u"//time.wexfield.example/punch"_s,
    u"https://wexfield.example@evil.test/punch"_s,
    u"quiltmoor://ann@time:80/a%2Fb/c"_s,
    u"ftp://x.wexfield.example/%C3%A9"_s,
};

QString mutated(QString link, QRandomGenerator& rng) {
    // 1 + bounded(4) gives between 1 and 4 edits per link.
    for (int edits = 1 + int(rng.bounded(4)); edits > 0; --edits) {
        // at runs from 0 to size inclusive, so an insert may append at the very end.
        const auto at = qsizetype(rng.bounded(int(link.size()) + 1));
        switch (rng.bounded(5)) {
        case 0:
            link.insert(at, pieces[rng.bounded(int(pieces.size()))]);
            break;
        case 1:
            // A count that runs past the end only truncates, and a position at the end removes
            // nothing, so any at works here.
            link.remove(at, qsizetype(rng.bounded(6)));
            break;
        case 2:
            // at may equal size, where there is no character to flip.
            if (at < link.size())
                link[at] = link[at].isUpper() ? link[at].toLower() : link[at].toUpper();
            break;
        case 3:
            // Replaces 0 to 2 characters with a piece; with a count of 0 this is a plain
            // insertion.
            link.replace(at, qsizetype(rng.bounded(3)), pieces[rng.bounded(int(pieces.size()))]);
            break;
        default:
            // Copies up to 8 characters from a random spot in the link and inserts them, which
            // repeats delimiters the link already has.
            link.insert(at, link.mid(qsizetype(rng.bounded(int(link.size()) + 1)), 8));
            break;
        }
    }
    return link;
}

} // namespace

// A bounded random search around real links for a crash or a route from outside the
// domain; the same invariants run without bound in the libFuzzer target.
TEST(DeepLinkRouteRandomized, NoLinkRoutesFromAHostOutsideTheDomain) {
    QRandomGenerator rng(20240506);
    const QString domain = u"wexfield.example"_s;
    int webRoutes = 0;
    for (int i = 0; i < 8000; ++i) {
        const QString link = mutated(seeds[rng.bounded(int(seeds.size()))], rng);
        const auto violation = deeplinktest::violationFor(link, domain);
        // The message after ASSERT_FALSE is built only when the check fails, and then violation
        // has a value to read.
        ASSERT_FALSE(violation) << link.toStdString() << ": " << violation->toStdString();
        // Scheme links are left out, so only web routes count toward the reach check below.
        if (!link.startsWith(u"quiltmoor:") && wx::DeepLinkRoute::fromURL(link, domain))
            ++webRoutes;
    }
    // The search must reach the interesting side: links that do give web routes.
    EXPECT_GT(webRoutes, 300);
}
