#include "tallyworth/app/commandline.h"

#include <QCommandLineParser>

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

namespace {

const QCommandLineOption& helpOption() {
    static const QCommandLineOption option({u"h"_s, u"help"_s}, u"Displays this help."_s);
    return option;
}

// The GUI toolkit's own options (-platform offscreen, -display :1, -reverse, ...), which it
// takes from the command line as the application object is made: known here, so that
// everything else can be refused before a display is needed, and left out of the help.
void addToolkitOptions(QCommandLineParser& parser) {
    const auto hidden = [&parser](const QString& name, const QString& valueName = {}) {
        QCommandLineOption option(name, QString(), valueName);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    };
    for (const QString& name : {u"platform"_s, u"platformpluginpath"_s, u"platformtheme"_s,
                                u"plugin"_s, u"qmljsdebugger"_s, u"qwindowgeometry"_s,
                                u"qwindowicon"_s, u"qwindowtitle"_s, u"session"_s,
                                u"display"_s, u"geometry"_s, u"title"_s, u"icon"_s, u"name"_s})
        hidden(name, u"value"_s);
    hidden(u"reverse"_s);
}

void describeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        u"Tallyworth, a time clock: clock in and out, online or offline."_s);
    // The toolkit's options have one dash and a whole word.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(helpOption());
    addServiceURLOption(parser);
    addToolkitOptions(parser);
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
    const bool parsed = parser.parse(arguments);
    CommandLine command;
    // Help wins over any mistake beside it.
    if (parser.isSet(helpOption())) {
        command.exitCode = 0;
        command.output = helpText(parser);
        return command;
    }
    if (!parsed) {
        command.exitCode = 2;
        command.output = programMessage(parser.errorText());
        return command;
    }
    command.service = chooseServiceURL(parser, environment);
    if (command.service.refusal) {
        command.exitCode = 2;
        command.output = programMessage(*command.service.refusal);
    }
    command.positionalArguments = parser.positionalArguments();
    return command;
}

} // namespace tallyworth
