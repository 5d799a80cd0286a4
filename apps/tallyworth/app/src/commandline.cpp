#include "tallyworth/app/commandline.h"

#include <QCommandLineParser>

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

namespace {

const QCommandLineOption& helpOption() {
    static const QCommandLineOption option({u"h"_s, u"help"_s}, u"Displays this help."_s);
    return option;
}

void describeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        u"Tallyworth, a time clock: clock in and out, online or offline."_s);
    parser.addOption(helpOption());
    addServiceURLOption(parser);
}

// The parser's usage line names the executable as the application object knows it;
// without one it holds a placeholder, which becomes the program's name.
QString helpText(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    text.replace(u"<executable_name>"_s, QString::fromLatin1(programName));
    return text;
}

} // namespace

QString programMessage(const QString& text) {
    return QString::fromLatin1(programName) + u": "_s + text;
}

CommandLine readCommandLine(const QStringList& arguments, const QProcessEnvironment& environment) {
    QCommandLineParser parser;
    describeOptions(parser);
    // A failed parse still reads the options it knows.
    parser.parse(arguments);
    CommandLine command;
    if (parser.isSet(helpOption())) {
        command.exitCode = 0;
        command.output = helpText(parser);
        return command;
    }
    command.service = chooseServiceURL(parser, environment);
    if (command.service.refusal) {
        command.exitCode = 2;
        command.output = programMessage(*command.service.refusal);
    }
    return command;
}

RemainingArguments readRemainingArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    describeOptions(parser);
    if (!parser.parse(arguments))
        return {programMessage(parser.errorText()), {}};
    return {std::nullopt, parser.positionalArguments()};
}

} // namespace tallyworth
