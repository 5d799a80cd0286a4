/*
 * Opens the app's SQLite file, tallyworth.sqlite in a Tallyworth folder under the given data home,
 * making the folder as needed. Any failure on that path is caught and replaced by an in-memory
 * database, with the failure's text returned beside it.
 */
#include "tallyworth/app/timedatabase.h"

#include "tallyworth/model/errortext.h"

#include "wexfield/store/databasemanager.h"

#include <QDir>
#include <QtGlobal>

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

namespace {

class FolderError : public std::exception {
public:
    explicit FolderError(const QString& text)
        : text_(text.toUtf8()) {}
    const char* what() const noexcept override { return text_.constData(); }

private:
    QByteArray text_;
};

wx::DatabaseManager openFile(const QString& dataHome) {
    if (dataHome.isEmpty())
        throw FolderError(u"The user's data folder could not be found."_s);
    const QString folder = QDir(dataHome).filePath(u"Tallyworth"_s);
    if (!QDir().mkpath(folder))
        throw FolderError(u"The folder \u201c%1\u201d could not be created."_s.arg(folder));
    return wx::DatabaseManager(QDir(folder).filePath(u"tallyworth.sqlite"_s));
}

wx::DatabaseManager openInMemory() {
    try {
        return wx::DatabaseManager::inMemory();
    } catch (...) {
        qFatal("No database can be opened, not even in memory: %s",
               qUtf8Printable(textualDescription(std::current_exception())));
    }
}

} // namespace

OpenedDatabase openTimeDatabase(const QString& dataHome) {
    try {
        return {openFile(dataHome), std::nullopt};
    } catch (...) {
        // openInMemory either returns or ends the process through qFatal, so nothing escapes this
        // handler.
        return {openInMemory(), textualDescription(std::current_exception())};
    }
}

} // namespace tallyworth
