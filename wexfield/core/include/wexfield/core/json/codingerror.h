#pragma once

#include <QString>

#include <exception>
#include <string>
#include <variant>

namespace wx::json {

// Where a value sits in a document, for error messages: "user.is_manager", "projects[2]".
// Segments live on the stack of the coder while it descends.
struct CodingPath {
    const CodingPath* parent = nullptr;
    std::variant<std::monostate, QString, qsizetype> segment;

    CodingPath child(QString key) const { return {this, std::move(key)}; }
    CodingPath child(qsizetype index) const { return {this, index}; }
    QString toString() const;
};

// A value could not be read as the type asked for. Kit callers that meet it report
// WXError::decoding with its description.
class DecodingError : public std::exception {
public:
    explicit DecodingError(QString description) : description_(std::move(description)), what_(description_.toUtf8()) {}
    static DecodingError at(const CodingPath& path, const QString& problem);

    const QString& description() const { return description_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString description_;
    QByteArray what_;
};

// A value cannot be written as JSON (a number that is infinite or not a number).
class EncodingError : public std::exception {
public:
    explicit EncodingError(QString description) : description_(std::move(description)), what_(description_.toUtf8()) {}
    static EncodingError at(const CodingPath& path, const QString& problem);

    const QString& description() const { return description_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString description_;
    QByteArray what_;
};

} // namespace wx::json
