#include "tallyworth/app/displayfailureguard.h"

#include "tallyworth/app/commandline.h"

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QtGlobal>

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

// Every message the toolkit sends while it opens the display; a fatal one there means it
// could not (no plugin could connect).
void holdOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n",
                     qUtf8Printable(noDisplayMessage(QProcessEnvironment::systemEnvironment())));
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
