#pragma once

#include "tallyworth/model/projectlistmodel.h"
#include "tallyworth/model/recordvalues.h"
#include "tallyworth/model/timestore.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tallyworth::ui {

// The model's types in QML, so the screens can hold the model and read its properties
// with their types.

struct TimeStoreType {
    Q_GADGET
    QML_FOREIGN(tallyworth::TimeStore)
    QML_NAMED_ELEMENT(TimeStore)
    QML_UNCREATABLE("the app makes the one model")
};

// Reached only through the model's `projects`.
struct ProjectListModelType {
    Q_GADGET
    QML_FOREIGN(tallyworth::ProjectListModel)
    QML_ANONYMOUS
};

struct TimeUserValueType {
    Q_GADGET
    QML_FOREIGN(tallyworth::TimeUserValue)
    QML_VALUE_TYPE(timeUser)
};

struct ServerPunchValueType {
    Q_GADGET
    QML_FOREIGN(tallyworth::ServerPunchValue)
    QML_VALUE_TYPE(serverPunch)
};

} // namespace tallyworth::ui
