#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace timeservice::testing {

// A fault the stand-in service applies to the next `times` requests that match `path`
// and `method` (empty: any). Faults are matched in the order they were planned.
struct PlannedFault {
    enum class Action {
        answer,  // answer with status, headers and body instead of handling the request
        drop,    // close the connection without answering
        garbage, // write bytes that are not HTTP, then close
        pass,    // handle and answer normally (use with delayMs)
    };

    QString path;
    QString method;
    int times = 1;
    int delayMs = 0;
    Action action = Action::answer;
    // Handle the request first (its effects are kept), then act: an answer lost after
    // the service applied it.
    bool applyFirst = false;
    int status = 500;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static PlannedFault answer(QString path, int status, QByteArray body = {}, int times = 1);
    static PlannedFault drop(QString path, int times = 1);
    static PlannedFault garbage(QString path, int times = 1);
    static PlannedFault delay(QString path, int delayMs, int times = 1);
};

} // namespace timeservice::testing
