#include "tallyworth/app/displayfailureguard.h"

#include "tallyworth/app/commandline.h"

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

namespace {

// One message of the toolkit, kept with copies of its context's texts.
struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
QList<HeldMessage>* held = nullptr;

QString describe(const QProcessEnvironment& environment, const QString& name) {
    const QString value = environment.value(name);
    return value.isEmpty() ? name + u" is not set"_s : u"%1 is \u201c%2\u201d"_s.arg(name, value);
}

QString noDisplayMessage(const QProcessEnvironment& environment) {
    return programMessage(u"no display could be opened (%1; %2)."_s.arg(
        describe(environment, u"DISPLAY"_s), describe(environment, u"WAYLAND_DISPLAY"_s)));
}

// A context text as it came, absent ones included.
const char* textOf(const QByteArray& copy) {
    return copy.isNull() ? nullptr : copy.constData();
}

// What the display platforms say when no display server answers: X's plugin, and
// Wayland's.
bool saysNoDisplay(const HeldMessage& message) {
    return (message.category == "qt.qpa.xcb" && message.text.startsWith(u"could not connect to display"_s)) ||
           message.text.startsWith(u"Failed to create wl_display"_s);
}

// The toolkit's own account of a start that failed otherwise, on one line: what the
// platform's plugin loading said (a plugin not found, or found but not loaded), else the
// first line of the fatal message itself.
QString startFailureMessage(const QString& fatalText) {
    QStringList cause;
    for (const HeldMessage& message : std::as_const(*held))
        if (message.type != QtDebugMsg && message.type != QtInfoMsg && message.category.startsWith("qt.qpa"))
            cause.append(message.text.simplified());
    if (cause.isEmpty())
        cause.append(fatalText.section(u'\n', 0, 0).simplified());
    return programMessage(u"the app cannot start: %1"_s.arg(cause.join(u"; "_s)));
}

// Every message the toolkit sends while it opens the display. A fatal one there ends the
// program: no display, or another cause the toolkit names.
void holdOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        const bool noDisplay = std::any_of(held->cbegin(), held->cend(), saysNoDisplay);
        const QString said = noDisplay ? noDisplayMessage(QProcessEnvironment::systemEnvironment())
                                       : startFailureMessage(text);
        std::fprintf(stderr, "%s\n", qUtf8Printable(said));
        std::fflush(stderr);
        std::_Exit(1);
    }
    held->append({type, context.file, context.line, context.function, context.category, text});
}

} // namespace

DisplayFailureGuard::DisplayFailureGuard() {
    held = new QList<HeldMessage>;
    previousHandler = qInstallMessageHandler(holdOrEnd);
}

DisplayFailureGuard::~DisplayFailureGuard() {
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& message : std::as_const(*held)) {
        const QMessageLogContext context(textOf(message.file), message.line,
                                         textOf(message.function), textOf(message.category));
        qt_message_output(message.type, context, message.text);
    }
    delete held;
    held = nullptr;
}

} // namespace tallyworth
