/*
 * Registers the --service-url option and picks the time service's address: the option first, then
 * the environment variable named by serviceURLVariable, else an empty choice. Both sources go
 * through checked(), which takes only a valid http or https URL with a host. Otherwise it returns
 * a message naming where the bad value came from.
 */
#include "tallyworth/app/serviceurloption.h"

#include "tallyworth/app/buildsettings.h"

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

namespace {

const QString optionName = u"service-url"_s;

// The address is not repeated in the message: it may carry a password.
ServiceURLChoice checked(const QString& text, const QString& givenBy) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty())
        return {url, std::nullopt};
    return {std::nullopt,
            givenBy +
                u" is not an http or https URL with a host (such as https://time.example.com/)."_s};
}

} // namespace

void addServiceURLOption(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption(
        optionName,
        u"Address of the time service (default: %1). Without this option, %2 is used when set."_s
            .arg(QString::fromUtf8(buildsettings::serviceBaseURL),
                 QString::fromLatin1(serviceURLVariable)),
        u"URL"_s));
}

ServiceURLChoice chooseServiceURL(const QCommandLineParser& parser,
                                  const QProcessEnvironment& environment) {
    if (parser.isSet(optionName))
        return checked(parser.value(optionName),
                       u"The service address given with --"_s + optionName);
    const QString variable = QString::fromLatin1(serviceURLVariable);
    // An empty variable counts as unset and falls through to the empty choice.
    if (const QString value = environment.value(variable); !value.isEmpty())
        return checked(value, u"The service address in "_s + variable);
    return {};
}

} // namespace tallyworth
