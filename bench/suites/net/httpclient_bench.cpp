#include "wexfield/net/httpclient.h"
#include "wexfield/net/urlsessiontransport.h"

#include <QCoro/QCoroNetworkReply>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QNetworkAccessManager>

#include <benchmark/benchmark.h>

// Sequential GET round trips to a server on loopback: through HTTPClient::send (request
// building, URL session, cookie jar, status mapping, JSON decoding) against the same GET
// with a bare QNetworkAccessManager. Both arms meet the same server in the same run.
namespace {

using namespace Qt::Literals::StringLiterals;

const QByteArray projectJSON = R"({"id":7,"name":"Website relaunch","project_code":"WEB-7","status":"active"})";

struct Project {
    std::int64_t id = 0;
    QString name;
    std::optional<QString> projectCode;
    std::optional<QString> status;
    static constexpr auto fields() {
        return std::tuple{wx::field("id", &Project::id), wx::field("name", &Project::name),
                          wx::field("projectCode", &Project::projectCode), wx::field("status", &Project::status)};
    }
};

struct ProjectRequest : wx::WXRequestDefaults {
    using Response = Project;
    QString path() const { return u"api/projects/7"_s; }
    wx::HTTPMethod method() const { return wx::HTTPMethod::get; }
    bool requiresAuth() const { return false; }
};

class Server {
public:
    Server() {
        server_.route(u"/v1/api/projects/7"_s,
                      [] { return QHttpServerResponse("application/json"_ba, projectJSON); });
        port_ = server_.listen(QHostAddress::LocalHost);
    }
    QUrl base() const { return QUrl(u"http://127.0.0.1:%1/v1/"_s.arg(port_)); }
    QUrl projectURL() const { return base().resolved(QUrl(u"api/projects/7"_s)); }

private:
    QHttpServer server_;
    quint16 port_ = 0;
};

Server& server() {
    static Server instance;
    return instance;
}

QCoro::Task<QByteArray> bareGet(QNetworkAccessManager& manager, QUrl url) {
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    co_await reply;
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    co_return body;
}

using Clock = std::chrono::steady_clock;

template <class Task> Clock::duration timed(Task task) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(QCoro::waitFor(std::move(task)));
    return Clock::now() - start;
}

double perSecond(benchmark::State& state, Clock::duration total) {
    return double(state.iterations()) / std::chrono::duration<double>(total).count();
}

// One iteration is one round trip of each kind, one after the other, so that both meet
// the same load of the machine; the counters give each one's round trips per second and
// their ratio (client / bare).
void BM_HTTPClientAgainstBareManager(benchmark::State& state) {
    os::HTTPCookieStorage cookies;
    os::URLSession session(cookies);
    const auto client = std::make_shared<wx::HTTPClient>(
        wx::AppIdentity{u"time"_s, u"com.example.tallyworth"_s, u"Tallyworth"_s, server().base(), u"group"_s, {}},
        std::make_shared<wx::URLSessionTransport>(session), nullptr, wx::RetryPolicy::default_());
    QNetworkAccessManager manager;
    const QUrl url = server().projectURL();
    Clock::duration throughClient{}, bare{};
    for (auto _ : state) {
        bare += timed(bareGet(manager, url));
        throughClient += timed(client->send(ProjectRequest{}));
    }
    state.counters["client_per_s"] = perSecond(state, throughClient);
    state.counters["bare_per_s"] = perSecond(state, bare);
    state.counters["ratio"] = perSecond(state, throughClient) / perSecond(state, bare);
}
BENCHMARK(BM_HTTPClientAgainstBareManager)->Unit(benchmark::kMicrosecond)->MinTime(3)->UseRealTime();

} // namespace
