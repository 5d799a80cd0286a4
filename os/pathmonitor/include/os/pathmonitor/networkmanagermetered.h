#pragma once

#include <QString>

namespace os {

// Whether NetworkManager counts the current connection as metered: its "Metered" property
// is yes or a guessed yes. False when NetworkManager is not on the bus or does not answer
// in time. Safe to call from any thread of a process with a QCoreApplication.
class NetworkManagerMetered {
public:
    // On the system bus.
    NetworkManagerMetered();
    // On an already connected bus, known to QtDBus by this connection name.
    explicit NetworkManagerMetered(QString connectionName);

    bool isMetered() const;

private:
    QString connectionName_; // empty: the system bus
};

} // namespace os
