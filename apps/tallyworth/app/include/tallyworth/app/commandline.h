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
// help and a refused service address need no display.
struct CommandLine {
    // Set when the program ends at once: 0 after help, 2 after a refusal.
    std::optional<int> exitCode;
    // The help text, or the refusal's message (with the program's prefix).
    QString output;
    ServiceURLChoice service;
};

// arguments: the program's own, program path first. Options it does not know may be
// the GUI toolkit's own (-platform); those are left for readRemainingArguments.
CommandLine readCommandLine(const QStringList& arguments, const QProcessEnvironment& environment);

// The arguments once the GUI application has taken its own options from them.
struct RemainingArguments {
    // An option nobody knows, or one without its value: why, with the program's prefix.
    std::optional<QString> refusal;
    // The arguments that are no options: a later launch hands them to the running app.
    QStringList positionalArguments;
};
RemainingArguments readRemainingArguments(const QStringList& arguments);

// A message of the program: "tallyworth: " and the text.
QString programMessage(const QString& text);

} // namespace tallyworth
