/*
 * Runs the built program as a child process with chosen arguments and environment and reports how
 * it ended. environmentWithoutDisplay removes the platform, display and service-address variables
 * so each test sets its own, and output and errors share one channel. endOf waits up to 60 seconds
 * and kills a program still running, giving -1 for a timeout or an abnormal exit.
 */
#include "programrun.h"

#include "tallyworth/app/serviceurloption.h"

using namespace Qt::Literals::StringLiterals;

namespace tallyworth::testing {

QProcessEnvironment environmentWithoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& display : {u"QT_QPA_PLATFORM"_s, u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s})
        environment.remove(display);
    environment.remove(QString::fromLatin1(serviceURLVariable));
    return environment;
}

void startProgram(QProcess& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QString::fromUtf8(TALLYWORTH_PROGRAM), arguments);
}

ProgramEnd endOf(QProcess& program) {
    if (!program.waitForFinished(60'000)) {
        program.kill();
        program.waitForFinished();
        return {-1, QString::fromUtf8(program.readAll())};
    }
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
            QString::fromUtf8(program.readAll())};
}

ProgramEnd runProgram(const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess program;
    startProgram(program, arguments, environment);
    return endOf(program);
}

} // namespace tallyworth::testing
