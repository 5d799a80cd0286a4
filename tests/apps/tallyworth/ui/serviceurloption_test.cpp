// Choosing the time service's address at start: the option, the environment variable,
// the built-in default, and the program's answer to an address it refuses.
#include "tallyworth/app/serviceurloption.h"
#include "tallyworth/app/buildsettings.h"
#include "programrun.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using tallyworth::ServiceURLChoice;
using tallyworth::testing::ProgramEnd;

namespace {

ServiceURLChoice choose(const QStringList& arguments, const std::optional<QString>& variable) {
    QCommandLineParser parser;
    tallyworth::addServiceURLOption(parser);
    EXPECT_TRUE(parser.parse(QStringList{u"tallyworth"_s} + arguments))
        << parser.errorText().toStdString();
    QProcessEnvironment environment;
    if (variable)
        environment.insert(QString::fromLatin1(tallyworth::serviceURLVariable), *variable);
    return tallyworth::chooseServiceURL(parser, environment);
}

// Without a display: what the program answers before it opens a window needs none.
ProgramEnd startProgram(const QStringList& arguments, const std::optional<QString>& variable) {
    QProcessEnvironment environment = tallyworth::testing::environmentWithoutDisplay();
    if (variable)
        environment.insert(QString::fromLatin1(tallyworth::serviceURLVariable), *variable);
    return tallyworth::testing::runProgram(arguments, environment);
}

} // namespace

TEST(ServiceURLOption, TheOptionWinsOverTheVariableWhichWinsOverTheDefault) {
    struct Case {
        const char* name;
        QStringList arguments;
        std::optional<QString> variable;
        std::optional<QUrl> expected;
    };
    const QList<Case> cases = {
        {"nothing given", {}, std::nullopt, std::nullopt},
        {"empty variable", {}, u""_s, std::nullopt},
        {"variable", {}, u"https://time.example.com/"_s, QUrl(u"https://time.example.com/"_s)},
        {"option",
         {u"--service-url"_s, u"http://10.1.2.3:8080/tw/"_s},
         std::nullopt,
         QUrl(u"http://10.1.2.3:8080/tw/"_s)},
        {"option and variable",
         {u"--service-url=https://a.example/"_s},
         u"https://b.example/"_s,
         QUrl(u"https://a.example/"_s)},
        {"option wins over a bad variable",
         {u"--service-url=https://a.example/"_s},
         u"ftp://b"_s,
         QUrl(u"https://a.example/"_s)},
        {"scheme in capitals",
         {u"--service-url=HTTPS://a.example/"_s},
         std::nullopt,
         QUrl(u"https://a.example/"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServiceURLChoice choice = choose(c.arguments, c.variable);
        EXPECT_EQ(choice.refusal, std::nullopt);
        EXPECT_EQ(choice.url, c.expected);
    }
}

TEST(ServiceURLOption, AnAddressThatIsNoHttpURLWithAHostIsRefusedAndNamesWhereItCameFrom) {
    const QStringList refused = {u"ftp://time.example.com/"_s,
                                 u"time.example.com"_s,
                                 u"http:///path"_s,
                                 u"https://"_s,
                                 u"http://host:99999/"_s,
                                 u"http://exa mple.com/"_s,
                                 u""_s};
    for (const QString& address : refused) {
        SCOPED_TRACE(address.toStdString());
        const ServiceURLChoice byOption =
            choose({u"--service-url"_s, address}, u"https://fine.example/"_s);
        EXPECT_EQ(byOption.url, std::nullopt);
        ASSERT_TRUE(byOption.refusal);
        EXPECT_TRUE(byOption.refusal->contains(u"--service-url"_s))
            << byOption.refusal->toStdString();

        if (address.isEmpty())
            continue; // an empty variable counts as unset
        const ServiceURLChoice byVariable = choose({}, address);
        EXPECT_EQ(byVariable.url, std::nullopt);
        ASSERT_TRUE(byVariable.refusal);
        EXPECT_TRUE(byVariable.refusal->contains(u"TALLYWORTH_SERVICE_URL"_s))
            << byVariable.refusal->toStdString();
    }
}

TEST(ServiceURLOption, TheRefusalDoesNotRepeatTheAddress) {
    const ServiceURLChoice choice =
        choose({u"--service-url=ftp://ann:s3cret@host/"_s}, std::nullopt);
    ASSERT_TRUE(choice.refusal);
    EXPECT_FALSE(choice.refusal->contains(u"s3cret"_s));
}

TEST(TallyworthProgram, HelpNamesTheProgramTheOptionTheVariableAndTheDefault) {
    const ProgramEnd started = startProgram({u"--help"_s}, std::nullopt);
    EXPECT_EQ(started.exitCode, 0) << started.output.toStdString();
    EXPECT_TRUE(started.output.startsWith(u"Usage: tallyworth [options]\n"_s)) << started.output.toStdString();
    EXPECT_TRUE(started.output.contains(u"--service-url <URL>"_s)) << started.output.toStdString();
    EXPECT_TRUE(started.output.contains(u"TALLYWORTH_SERVICE_URL"_s));
    EXPECT_TRUE(
        started.output.contains(QString::fromUtf8(tallyworth::buildsettings::serviceBaseURL)));
}

TEST(TallyworthProgram, ARefusedAddressEndsTheProgramWithExitCode2AndSaysWhy) {
    for (const auto& [arguments, variable] :
         {std::pair{QStringList{u"--service-url"_s, u"ftp://x.example/"_s},
                    std::optional<QString>()},
          std::pair{QStringList{}, std::optional(u"localhost:8080"_s)}}) {
        const ProgramEnd started = startProgram(arguments, variable);
        EXPECT_EQ(started.exitCode, 2) << started.output.toStdString();
        EXPECT_TRUE(started.output.startsWith(u"tallyworth: "_s)) << started.output.toStdString();
        EXPECT_TRUE(started.output.contains(u"is not an http or https URL with a host"_s))
            << started.output.toStdString();
    }
}
