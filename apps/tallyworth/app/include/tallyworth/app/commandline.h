#pragma once

#include "tallyworth/app/serviceurloption.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallyworth {

// The program's name in its messages and its usage line.
inline constexpr char programName[] = "tallyworth";

// What the command line asks for, read before any application object exists, so that
// help and every refusal need no display.
struct CommandLine {
    // Set when the program ends at once: 0 after help, 2 after a refusal (an option
    // nobody knows, one without its value, a service address that is no http(s) URL).
    std::optional<int> exitCode;
    // The help text, or the refusal's message (with the program's prefix).
    QString output;
    ServiceURLChoice service;
    // The arguments that are no options: a later launch hands them to the running app.
    QStringList positionalArguments;
};

// arguments: the program's own, program path first. The GUI toolkit's own options
// (-platform NAME, ...) are known and left for the application object to take.
CommandLine readCommandLine(const QStringList& arguments, const QProcessEnvironment& environment);

// A message of the program: "tallyworth: " and the text.
QString programMessage(const QString& text);

} // namespace tallyworth
