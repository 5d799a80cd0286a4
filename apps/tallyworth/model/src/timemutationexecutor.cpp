#include "tallyworth/model/timemutationexecutor.h"

#include "tallyworth/api/timerequests.h"
#include "tallyworth/model/serviceanswer.h"
#include "wexfield/core/cancellation.h"
#include "wexfield/core/jsoncoding.h"
#include "wexfield/core/wxerror.h"
#include "wexfield/core/wxlog.h"
#include "wexfield/net/httpclient.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

namespace {

// Anything that is not the service's verdict on the punch: it was not refused, so the
// replay stops and the punch waits, its attempts untouched. Offline only when the service
// was not reached: an answer without a verdict says nothing about the network.
[[noreturn]] void deferBecause(const PunchEvent& event, const QString& cause,
                               bool reached = true) {
    static const wx::Logger log = wx::WXLog::logger(u"outbox"_s);
    log.info(u"Punch "_s + event.eventId + u" stays queued: "_s + cause);
    throw reached ? wx::WXError::notNow() : wx::WXError::offline();
}

[[noreturn]] void reject(const QString& reason) {
    std::optional<QByteArray> body;
    try {
        body = wx::JSONCoding::encoder().encode(ServerErrorBody{reason});
    } catch (const wx::json::EncodingError&) {
    }
    throw wx::WXError::http(400, std::move(body));
}

// Rethrows the service's verdict on the batch, and a batch that cannot be built from the
// punch: it stays, now and later. Defers for everything else.
[[noreturn]] void judgeFailure(const PunchEvent& event, const std::exception_ptr& failure) {
    if (serviceVerdict(failure))
        std::rethrow_exception(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const wx::WXError& error) {
        if (error.is<wx::WXError::BadRequest>())
            throw;
        deferBecause(event, error.description(), serviceAnswered(failure).value_or(true));
    } catch (const wx::CancellationError&) {
        deferBecause(event, u"cancelled"_s);
    } catch (...) {
        deferBecause(event, u"an answer that is not the service's"_s);
    }
}

// Returns when the result naming the punch's event says the service has it.
void takeVerdict(const PunchEvent& event, const BatchResponse& answer) {
    const auto own =
        std::find_if(answer.results.cbegin(), answer.results.cend(),
                     [&](const BatchResult& result) { return result.eventId == event.eventId; });
    if (own == answer.results.cend())
        deferBecause(event, u"the answer has no result for it"_s);
    if (own->status == u"applied"_s || own->status == u"duplicate"_s)
        return;
    if (own->status == u"rejected"_s)
        reject(own->error.value_or(u"Rejected"_s));
    deferBecause(event, u"unknown result status "_s + own->status);
}

} // namespace

TimeMutationExecutor::TimeMutationExecutor(std::shared_ptr<wx::HTTPClient> client,
                                           ExchangeObserver observeExchange)
    : client_(std::move(client))
    , observeExchange_(std::move(observeExchange)) {}

QCoro::Task<void> TimeMutationExecutor::execute(wx::PendingMutation mutation) {
    if (mutation.entity != u"punch"_s || !mutation.payload)
        throw wx::WXError::badRequest(u"Unknown outbox entity "_s + mutation.entity);
    const PunchEvent event = wx::JSONCoding::decoder().decode<PunchEvent>(*mutation.payload);

    // Not a temporary in the awaited expression: GCC cannot keep its list's initializer.
    PunchBatchRequest request(QList<PunchEvent>{event});
    BatchResponse answer;
    std::exception_ptr failure;
    try {
        answer = co_await client_->send(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (observeExchange_)
        observeExchange_(failure);
    if (failure)
        judgeFailure(event, failure);
    takeVerdict(event, answer);
}

} // namespace tallyworth
