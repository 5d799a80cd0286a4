#pragma once

#include "jsoninput.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace timeservice {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the service sees it: the path has no leading "/".
struct Call {
    QString method;
    QString path;
    HeaderList headers;
    QByteArray body;

    // The first header of that name, compared without regard to case.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

struct Answer {
    int status = 200;
    HeaderList headers;
    QByteArray body;
};

Answer jsonAnswer(int status, const Json& body);
// An error status with the body {"error": message}.
Answer errorAnswer(int status, const QString& message);

} // namespace timeservice
