// The app against minimal Qt Quick windows, run as child processes (the probe) in the
// same benchmark, interleaved: time from process start to the punch screen's first frame
// and resident memory 1 s after it, against a minimal Controls window in the same style;
// CPU time over 60 s of a signed-in, clocked-in punch screen with its clock ticking,
// against a bare Text updated once a second. The app talks to a stand-in time service of
// its own on a free port. Counters carry the medians of both sides and the minimum,
// median and maximum of the per-run ratios. The CPU time up to the first frame is given
// beside its wall time: on a busy machine it says what the wall time cannot.
#include "timeservice/testing/testserver.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The service of every run, its demo user signed in once.
struct Service {
    timeservice::testing::TestServer server;
    QByteArray cookie = server.signIn(server.users().front());

    static Service& shared() {
        static Service service;
        return service;
    }
};

struct Probe {
    QTemporaryDir scratch;
    QProcess process;
    QElapsedTimer clock;
    QMap<QString, double> values;
    double firstFrameMs = 0;

    Probe(const QString& mode, int sitSeconds, QStringList extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_CONFIG_HOME"_s, scratch.path() + u"/config"_s);
        env.insert(u"XDG_DATA_HOME"_s, scratch.path() + u"/data"_s);
        if (!env.contains(u"QT_QPA_PLATFORM"_s))
            env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        process.setProcessEnvironment(env);
        QStringList args{mode};
        if (sitSeconds > 0)
            args << u"--sit"_s << QString::number(sitSeconds);
        if (mode == u"punch"_s) {
            prepare();
            Service& service = Service::shared();
            args << u"--service"_s << service.server.baseURL().toString();
            // The cookie goes through a pipe, never through arguments or files.
            clock.start();
            process.start(QString::fromUtf8(UI_BENCH_PROBE), args + extra);
            process.write(service.cookie + '\n');
            process.closeWriteChannel();
            return;
        }
        clock.start();
        process.start(QString::fromUtf8(UI_BENCH_PROBE), args + extra);
    }

    // Writes the signed-in user's profile and database before the timed start, in a run of
    // its own.
    void prepare() {
        process.start(QString::fromUtf8(UI_BENCH_PROBE), {u"prepare"_s});
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            throw std::runtime_error("the probe could not prepare the profile");
    }

    // Reads the probe's reports until it ends; the first frame is timed on arrival.
    void finish(int timeoutSeconds) {
        while (process.state() != QProcess::NotRunning || process.canReadLine()) {
            if (!process.canReadLine() && !process.waitForReadyRead(timeoutSeconds * 1000)) {
                if (process.state() == QProcess::NotRunning)
                    break;
                throw std::runtime_error("the probe stopped reporting");
            }
            while (process.canReadLine()) {
                const QList<QByteArray> words = process.readLine().trimmed().split(' ');
                if (words.size() != 2)
                    continue;
                const QString name = QString::fromUtf8(words[0]);
                if (name == u"first-frame")
                    firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
                values.insert(name, words[1].toDouble());
            }
        }
        process.waitForFinished();
        if (process.exitCode() != 0 || firstFrameMs == 0)
            throw std::runtime_error("the probe failed: " + process.readAllStandardError().toStdString());
    }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Medians of both sides, and the spread of the per-run ratios.
void setCounters(benchmark::State& state, const std::string& name, const std::vector<double>& app,
                 const std::vector<double>& baseline) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < app.size(); ++i)
        ratios.push_back(baseline[i] > 0 ? app[i] / baseline[i] : 0);
    state.counters["app_" + name] = median(app);
    state.counters["base_" + name] = median(baseline);
    state.counters[name + "_ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters[name + "_ratio_median"] = median(ratios);
    state.counters[name + "_ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
}

void StartupAndMemory(benchmark::State& state) {
    std::vector<double> appMs, baseMs, appCpuMs, baseCpuMs, appKb, baseKb;
    Service::shared();
    for (auto _ : state) {
        // Alternating which goes first spreads drift in the machine's load over both.
        const bool appFirst = appMs.size() % 2;
        std::optional<Probe> app, controls;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == appFirst) {
                app.emplace(u"punch"_s, 0);
                app->finish(30);
            } else {
                controls.emplace(u"controls"_s, 0);
                controls->finish(30);
            }
        }
        state.SetIterationTime(app->firstFrameMs / 1000);
        appMs.push_back(app->firstFrameMs);
        baseMs.push_back(controls->firstFrameMs);
        appCpuMs.push_back(app->values.value(u"first-frame-cpu-ms"_s));
        baseCpuMs.push_back(controls->values.value(u"first-frame-cpu-ms"_s));
        appKb.push_back(app->values.value(u"rss-kb"_s));
        baseKb.push_back(controls->values.value(u"rss-kb"_s));
    }
    setCounters(state, "first_frame_ms", appMs, baseMs);
    setCounters(state, "first_frame_cpu_ms", appCpuMs, baseCpuMs);
    setCounters(state, "rss_kb", appKb, baseKb);
}
BENCHMARK(StartupAndMemory)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

void ClockedInCpuSixtySeconds(benchmark::State& state) {
    constexpr int sit = 60;
    std::vector<double> appCpu, baseCpu;
    for (auto _ : state) {
        // Side by side: each process reports only its own CPU time. The app signs in and
        // clocks in before its sitting starts.
        Probe app(u"punch"_s, sit, {u"--clock-in"_s});
        Probe ticking(u"ticking"_s, sit);
        app.finish(sit + 60);
        ticking.finish(sit + 60);
        if (!app.values.contains(u"clocked-in"_s))
            throw std::runtime_error("the punch screen did not clock in");
        appCpu.push_back(app.values.value(u"cpu-ms"_s));
        baseCpu.push_back(ticking.values.value(u"cpu-ms"_s));
        state.SetIterationTime(appCpu.back() / 1000);
    }
    setCounters(state, "cpu_ms", appCpu, baseCpu);
}
BENCHMARK(ClockedInCpuSixtySeconds)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
