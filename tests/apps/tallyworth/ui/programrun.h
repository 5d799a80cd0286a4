#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tallyworth::testing {

struct ProgramEnd {
    int exitCode = -1; // -1: crashed, or still running after a minute
    QString output;    // standard output and error
};

// The environment of a start without a display (no QT_QPA_PLATFORM, DISPLAY or
// WAYLAND_DISPLAY) and without a service address in TALLYWORTH_SERVICE_URL.
QProcessEnvironment environmentWithoutDisplay();

// Starts the real program (standard output and error merged).
void startProgram(QProcess& program, const QStringList& arguments, const QProcessEnvironment& environment);
// Waits at most a minute for its end; kills it after that.
ProgramEnd endOf(QProcess& program);
// Starts the program and waits for its end.
ProgramEnd runProgram(const QStringList& arguments, const QProcessEnvironment& environment);

} // namespace tallyworth::testing
