#pragma once

#include "exchange.h"

#include <QList>
#include <QString>

#include <optional>

namespace timeservice {

// What the service does to a request instead of (or besides) answering it normally.
enum class FaultAction {
    answer,  // answer with the fault's status, headers and body
    drop,    // close the connection without answering
    garbage, // write bytes that are not HTTP, then close
    pass,    // answer normally (with the delay)
};

struct Fault {
    std::optional<QString> path;
    std::optional<QString> method;
    int times = 1;
    int delayMs = 0;
    FaultAction action = FaultAction::answer;
    // Handle the request (and change the service's data) before the fault acts.
    bool applyFirst = false;
    int status = 500;
    HeaderList headers;
    QByteArray body;
};

// Faults planned by tests, the log of requests received and a shift of the service's
// clock, driven over HTTP under "test/": POST/DELETE "test/faults", GET/DELETE
// "test/requests", PUT "test/clock" with {"shift_seconds": n}. Only present when the
// program runs with --test-hooks.
class TestHooks {
public:
    static bool isHookPath(const QString& path);

    // Seconds added to the service's clock (0 until a test shifts it).
    double clockShift() const { return clockShift_; }

    Answer handle(const Call& call);
    // Logs a service request and takes the first planned fault that matches it.
    std::optional<Fault> intercept(const Call& call);

private:
    QList<Fault> faults_;
    Json log_ = Json::array();
    double clockShift_ = 0;
};

} // namespace timeservice
