#pragma once

#include "os/urlloading/httpurlresponse.h"
#include "os/urlloading/urlrequest.h"

#include <QCoro/QCoroTask>

#include <stop_token>

namespace wx {

// Performs one URL request. It returns for every HTTP status (judging it is the
// client's business) and throws only when no HTTP answer arrived. A stop on token ends a
// pending perform early.
class Transport {
public:
    struct Result {
        QByteArray body;
        os::HTTPURLResponse response;
    };

    virtual ~Transport() = default;
    virtual QCoro::Task<Result> perform(os::URLRequest request, std::stop_token token) = 0;
};

} // namespace wx
