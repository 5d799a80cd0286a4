/*
 * Turns a seed document into SeedUser records, using the jsoninput readers for each field. Fields
 * are read in document order, and each one names its place, such as "users[1].projects[0]", so a
 * BadInput message points at the bad field.
 */
#include "seed.h"

#include "jsoninput.h"

using namespace Qt::Literals::StringLiterals;

namespace timeservice {

namespace {

// Like requiredString, but an empty string is refused too. Example message: "users[0].email" must
// not be empty.
QString nonEmpty(const Json& object, const char* key, const QString& where) {
    const QString value = requiredString(object, key, where);
    if (value.isEmpty())
        throw BadInput(u"\"%1.%2\" must not be empty."_s.arg(where, QLatin1StringView(key)));
    return value;
}

} // namespace

QList<SeedUser> readSeed(const QByteArray& json) {
    const Json seed = parseObject(json);
    const Json& users = requiredArray(seed, "users");
    QList<SeedUser> result;
    // The first bad field throws, so a seed is returned whole or not at all.
    for (std::size_t i = 0; i < users.size(); ++i) {
        const QString where = u"users[%1]"_s.arg(i);
        const Json& user = objectAt(users, i, u"users"_s);
        // Aggregate initialisation, so the values must follow SeedUser's member order; the
        // trailing {} is the project list filled below.
        SeedUser seeded{nonEmpty(user, "email", where),
                        nonEmpty(user, "password", where),
                        requiredString(user, "name", where),
                        optionalString(user, "org", where).value_or(QString()),
                        optionalString(user, "role", where).value_or(QString()),
                        optionalBool(user, "is_manager", false, where),
                        {}};
        // Without "projects" the user has none; when present, the value is read with
        // requiredArray.
        if (user.contains("projects")) {
            const Json& projects = requiredArray(user, "projects", where);
            for (std::size_t p = 0; p < projects.size(); ++p) {
                // Example: with where "users[1]" and p 0, this gives "users[1].projects[0]".
                const QString projectWhere = u"%1.projects[%2]"_s.arg(where).arg(p);
                const Json& project = objectAt(projects, p, where + u".projects"_s);
                // Only the name must be non-empty; code and status stay unset when absent.
                seeded.projects.append({optionalString(project, "project_code", projectWhere),
                                        nonEmpty(project, "name", projectWhere),
                                        optionalString(project, "status", projectWhere)});
            }
        }
        result.append(seeded);
    }
    return result;
}

} // namespace timeservice
