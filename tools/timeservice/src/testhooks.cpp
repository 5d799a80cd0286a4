/*
 * Keeps the test hooks' state: planned faults, a bounded log of service requests and a clock
 * shift, all changed only through HTTP calls under "test/". handle answers those calls, turning
 * JSON bodies into Fault values or clearing the lists. intercept runs on every other request: it
 * first appends the request to the log, then hands back the first matching fault and counts down
 * its remaining uses. Bad input is raised as BadInput, and handle turns that into a 400 answer.
 */
#include "testhooks.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace timeservice {

namespace {

// Once the log holds this many entries, each new one pushes out the oldest.
constexpr std::size_t logLimit = 1000;
// Ten minutes in milliseconds (600000), the largest "delay_ms" accepted.
constexpr int longestDelayMs = 10 * 60 * 1000;
// 366 days in seconds (31622400), the largest shift accepted in either direction.
constexpr double longestClockShift = 366.0 * 24 * 60 * 60;

FaultAction faultAction(const QString& name) {
    if (name == u"answer")
        return FaultAction::answer;
    if (name == u"drop")
        return FaultAction::drop;
    if (name == u"garbage")
        return FaultAction::garbage;
    if (name == u"pass")
        return FaultAction::pass;
    throw BadInput(u"\"action\" must be one of answer, drop, garbage, pass."_s);
}

// An absent key takes the given default, which is range-checked like a sent value; e.g. an absent
// "status" gives 500, inside 100 to 599.
std::int64_t boundedInteger(const Json& object, const char* key, std::int64_t absent, std::int64_t low,
                            std::int64_t high) {
    const std::int64_t value = optionalInteger(object, key).value_or(absent);
    if (value < low || value > high)
        throw BadInput(u"\"%1\" must be from %2 to %3."_s.arg(QLatin1StringView(key)).arg(low).arg(high));
    return value;
}

Fault readFault(const Json& object) {
    if (!object.is_object())
        throw BadInput(u"A fault must be a JSON object."_s);
    Fault fault;
    // An absent path or method stays empty, and matches then accepts any value for it.
    fault.path = optionalString(object, "path");
    fault.method = optionalString(object, "method");
    fault.times = int(boundedInteger(object, "times", 1, 1, 1000000));
    fault.delayMs = int(boundedInteger(object, "delay_ms", 0, 0, longestDelayMs));
    fault.action = faultAction(optionalString(object, "action").value_or(u"answer"_s));
    fault.applyFirst = optionalBool(object, "apply_first", false);
    fault.status = int(boundedInteger(object, "status", 500, 100, 599));
    fault.body = optionalString(object, "body").value_or(QString()).toUtf8();
    // A null "headers" counts as absent; any other non-object, or any value that is not text, is
    // refused.
    if (const auto headers = object.find("headers"); headers != object.end() && !headers->is_null()) {
        if (!headers->is_object())
            throw BadInput(u"\"headers\" must be an object of texts."_s);
        for (const auto& [name, value] : headers->items()) {
            if (!value.is_string())
                throw BadInput(u"\"headers\" must be an object of texts."_s);
            fault.headers.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value.get<std::string>())});
        }
    }
    return fault;
}

bool matches(const Fault& fault, const Call& call) {
    return (!fault.path || *fault.path == call.path) && (!fault.method || *fault.method == call.method);
}

Answer ok() { return jsonAnswer(200, Json{{"ok", true}}); }

} // namespace

bool TestHooks::isHookPath(const QString& path) { return path.startsWith(u"test/"); }

Answer TestHooks::handle(const Call& call) {
    try {
        if (call.path == u"test/faults" && call.method == u"POST") {
            // Parsing without exceptions yields a discarded value on bad JSON, which is reported
            // as a 400.
            Json parsed = Json::parse(call.body.constBegin(), call.body.constEnd(), nullptr, false);
            if (parsed.is_discarded())
                throw BadInput(u"The body is not valid JSON."_s);
            // Every fault is read before any is kept, so one bad entry in an array adds none of
            // them.
            QList<Fault> added;
            if (parsed.is_array()) {
                for (const Json& each : parsed)
                    added.append(readFault(each));
            } else {
                added.append(readFault(parsed));
            }
            faults_.append(added);
            return ok();
        }
        if (call.path == u"test/faults" && call.method == u"DELETE") {
            faults_.clear();
            return ok();
        }
        if (call.path == u"test/requests" && call.method == u"GET")
            return jsonAnswer(200, Json{{"requests", log_}});
        if (call.path == u"test/clock" && call.method == u"PUT") {
            const double shift = requiredNumber(parseObject(call.body), "shift_seconds");
            // The negated comparison also refuses NaN, for which every comparison is false.
            if (!(std::abs(shift) <= longestClockShift))
                throw BadInput(u"\"shift_seconds\" must be within a year."_s);
            clockShift_ = shift;
            return ok();
        }
        if (call.path == u"test/requests" && call.method == u"DELETE") {
            log_ = Json::array();
            return ok();
        }
    } catch (const BadInput& bad) {
        return errorAnswer(400, bad.message());
    }
    // Any other path or method under "test/" is unknown.
    return errorAnswer(404, u"Not found."_s);
}

std::optional<Fault> TestHooks::intercept(const Call& call) {
    Json entry{{"method", call.method.toStdString()}, {"path", call.path.toStdString()}};
    if (const auto key = call.header("Idempotency-Key"))
        entry["idempotency_key"] = key->toStdString();
    // Sign-in bodies hold a password; they stay out of the log.
    if (call.path != u"api/login" && !call.body.isEmpty())
        entry["body"] = QString::fromUtf8(call.body).toStdString();
    if (log_.size() >= logLimit)
        log_.erase(log_.begin());
    log_.push_back(std::move(entry));

    // Faults are tried in the order they were planned. Example: a matching fault with times 2 is
    // returned on the first match with 1 use left, and removed on the second.
    for (qsizetype i = 0; i < faults_.size(); ++i) {
        if (!matches(faults_[i], call))
            continue;
        Fault fault = faults_[i];
        if (--faults_[i].times == 0)
            faults_.removeAt(i);
        // The copy is taken before the count drops, so the caller gets the fault's settings
        // unchanged.
        return fault;
    }
    return std::nullopt;
}

} // namespace timeservice
