#include "tallyworth/model/timemutationexecutor.h"

#include "tallyworth/api/timerequests.h"
#include "wexfield/core/jsoncoding.h"
#include "wexfield/core/wxerror.h"
#include "wexfield/net/httpclient.h"

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

TimeMutationExecutor::TimeMutationExecutor(std::shared_ptr<wx::HTTPClient> client)
    : client_(std::move(client)) {}

QCoro::Task<void> TimeMutationExecutor::execute(wx::PendingMutation mutation) {
    if (mutation.entity != u"punch"_s || !mutation.payload)
        throw wx::WXError::badRequest(u"Unknown outbox entity "_s + mutation.entity);
    const PunchEvent event = wx::JSONCoding::decoder().decode<PunchEvent>(*mutation.payload);

    PunchBatchRequest request(QList<PunchEvent>{event});
    const BatchResponse answer = co_await client_->send(std::move(request));
    if (answer.results.isEmpty())
        throw wx::WXError::decoding(u"Empty batch result"_s);

    const BatchResult& first = answer.results.first();
    if (first.status == u"applied"_s || first.status == u"duplicate"_s)
        co_return;
    std::optional<QByteArray> body;
    try {
        body =
            wx::JSONCoding::encoder().encode(ServerErrorBody{first.error.value_or(u"Rejected"_s)});
    } catch (const wx::json::EncodingError&) {
    }
    throw wx::WXError::http(400, std::move(body));
}

} // namespace tallyworth
