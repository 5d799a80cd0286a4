#pragma once

#include <QList>
#include <QString>

#include <optional>

// What a seed declares: users with their password and their projects. The program
// reads it; the test harness writes it.
namespace timeservice {

struct SeedProject {
    std::optional<QString> projectCode;
    QString name;
    std::optional<QString> status;
};

struct SeedUser {
    QString email;
    QString password;
    QString name;
    QString org;
    QString role;
    bool isManager = false;
    QList<SeedProject> projects;
};

} // namespace timeservice
