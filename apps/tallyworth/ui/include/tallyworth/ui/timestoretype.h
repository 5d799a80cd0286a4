#pragma once

#include "tallyworth/model/timestore.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tallyworth::ui {

// Makes the model a QML type, so the screens can hold it and read its properties.
struct TimeStoreType {
    Q_GADGET
    QML_FOREIGN(tallyworth::TimeStore)
    QML_NAMED_ELEMENT(TimeStore)
    QML_UNCREATABLE("the app makes the one model")
};

} // namespace tallyworth::ui
