#pragma once

#include <QCommandLineParser>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <optional>

namespace tallyworth {

// Where the app finds the time service, chosen at start: the option "--service-url URL",
// else the environment variable TALLYWORTH_SERVICE_URL (empty counts as unset), else the
// built-in default.
inline constexpr char serviceURLVariable[] = "TALLYWORTH_SERVICE_URL";

struct ServiceURLChoice {
    std::optional<QUrl> url;        // none: the built-in default
    std::optional<QString> refusal; // the given address is no http(s) URL with a host: why
};

// Adds the option, with a help text that names the variable and the default.
void addServiceURLOption(QCommandLineParser& parser);

// After parser has parsed the command line.
ServiceURLChoice chooseServiceURL(const QCommandLineParser& parser,
                                  const QProcessEnvironment& environment);

} // namespace tallyworth
