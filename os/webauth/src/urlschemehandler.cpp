/*
 * Registers a program as the handler of a URL scheme on freedesktop desktops. It writes a hidden
 * desktop entry whose Exec line runs the executable and its arguments with the URL as %u. It then
 * makes that entry the default for the scheme's x-scheme-handler MIME type in the user's
 * mimeapps.list. currentApplication fills in the running program, and registerURLSchemeHandler
 * checks its inputs before any file is written.
 */
#include "os/webauth/urlschemehandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace os {
namespace {

bool hasControlCharacters(const QString& text) {
    // A newline or other control character would break a line of the desktop entry, so such input
    // is refused.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// One argument of a desktop entry's Exec key: "%" doubled; quoted when it holds a
// reserved character, with ", `, $ and \ escaped; then every backslash written twice,
// since the value's own escapes are read before the quoting.
QString execArgument(const QString& argument) {
    static const QString reserved = u" \t\"'\\><~|&;$*?#()`"_s;
    QString text = argument;
    // Percent signs are doubled because % starts a field code such as %u in Exec.
    text.replace(u'%', u"%%"_s);
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return reserved.contains(c); }))
        return text;
    QString quoted = u"\""_s;
    for (QChar c : text) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    // Worked example: a b\c is quoted as "a b\\c", and the final doubling stores it as "a b\\\\c".
    return quoted.replace(u'\\', u"\\\\"_s);
}

bool writeFile(const QString& path, const QByteArray& contents) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a failed write leaves the old file as it
    // was.
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.commit();
}

// Sets mimeType's entry in the [Default Applications] group of mimeapps.list, keeping
// every other line.
bool setDefaultApplication(const QString& mimeType, const QString& desktopFile) {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/mimeapps.list"_s;
    QStringList lines;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly | QIODevice::Text))
        lines = QString::fromUtf8(existing.readAll()).split(u'\n');
    // Trailing blank lines are dropped so repeated runs add no blank lines at the end.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    const QString entry = mimeType + u'=' + desktopFile + u';';
    const QString group = u"[Default Applications]"_s;
    qsizetype at = lines.indexOf(group);
    if (at < 0) {
        // When the group is missing, a blank line, the group and the entry are appended. If the
        // file was empty, the leading blank line is removed below.
        lines << QString() << group << entry;
    } else {
        qsizetype end = at + 1;
        while (end < lines.size() && !lines[end].startsWith(u'['))
            ++end;
        qsizetype same = -1;
        // Only the first key in the group that matches mimeType is replaced. If none matches, the
        // entry becomes the group's first line.
        for (qsizetype i = at + 1; i < end && same < 0; ++i)
            if (lines[i].section(u'=', 0, 0).trimmed() == mimeType)
                same = i;
        if (same >= 0)
            lines[same] = entry;
        else
            lines.insert(at + 1, entry);
    }
    if (lines.first().isEmpty())
        lines.removeFirst();
    return writeFile(path, (lines.join(u'\n') + u'\n').toUtf8());
}

} // namespace

URLSchemeHandler URLSchemeHandler::currentApplication() {
    static const QRegularExpression unsafe(u"[^A-Za-z0-9._-]"_s);
    QString id = QGuiApplication::desktopFileName();
    if (id.isEmpty())
        id = QCoreApplication::applicationName();
    id.replace(unsafe, u"_"_s);
    // The empty list means no arguments come before the URL.
    return {id + u".url-handler"_s, QCoreApplication::applicationName(), QCoreApplication::applicationFilePath(), {}};
}

bool isValidURLScheme(const QString& scheme) {
    static const QRegularExpression grammar(u"^[A-Za-z][A-Za-z0-9+.-]*$"_s);
    return grammar.match(scheme).hasMatch();
}

bool registerURLSchemeHandler(const QString& scheme, const URLSchemeHandler& handler) {
    static const QRegularExpression fileID(u"^[A-Za-z0-9._-]+$"_s);
    if (!isValidURLScheme(scheme) || !fileID.match(handler.desktopFileID).hasMatch() || handler.executable.isEmpty()
        || hasControlCharacters(handler.name) || hasControlCharacters(handler.executable)
        || std::any_of(handler.arguments.cbegin(), handler.arguments.cend(), hasControlCharacters))
        return false;

    const QString lowerScheme = scheme.toLower();
    // For example, id app.url-handler and scheme Web+Auth give app.url-handler.web_auth.desktop.
    const QString desktopFile = handler.desktopFileID + u'.' + QString(lowerScheme).replace(u'+', u'_') + u".desktop"_s;
    QStringList exec{execArgument(handler.executable)};
    for (const QString& argument : handler.arguments)
        exec << execArgument(argument);
    exec << u"%u"_s;
    const QString mimeType = u"x-scheme-handler/"_s + lowerScheme;
    const QString entry = u"[Desktop Entry]\n"
                          u"Type=Application\n"
                          u"Name=%1\n"
                          u"Exec=%2\n"
                          u"MimeType=%3;\n"
                          u"NoDisplay=true\n"
                          u"Terminal=false\n"_s.arg(QString(handler.name).replace(u'\\', u"\\\\"_s), exec.join(u' '), mimeType);
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    return writeFile(applications + u'/' + desktopFile, entry.toUtf8()) && setDefaultApplication(mimeType, desktopFile);
}

} // namespace os
