#pragma once

#include <QObject>

namespace authtest {

// Holds refresh handlers back until the test opens it (they await opened()).
class Gate : public QObject {
    Q_OBJECT
public:
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

} // namespace authtest
