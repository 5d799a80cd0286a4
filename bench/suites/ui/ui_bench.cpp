// The app against a minimal Qt Quick window, both run in the same benchmark as child
// processes (the probe): time from process start to the first frame of the punch screen,
// resident memory after start, and CPU time while the punch screen sits for 60 s with its
// clock ticking. Counters carry both sides and their ratio.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Probe {
    QTemporaryDir scratch;
    QProcess process;
    QElapsedTimer clock;
    QMap<QString, double> values;
    double firstFrameMs = 0;

    Probe(const QString& mode, int sitSeconds) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_CONFIG_HOME"_s, scratch.path() + u"/config"_s);
        env.insert(u"XDG_DATA_HOME"_s, scratch.path() + u"/data"_s);
        if (!env.contains(u"QT_QPA_PLATFORM"_s))
            env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        process.setProcessEnvironment(env);
        QStringList args{mode};
        if (sitSeconds > 0)
            args << u"--sit"_s << QString::number(sitSeconds);
        clock.start();
        process.start(QString::fromUtf8(UI_BENCH_PROBE), args);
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

void StartupAndMemory(benchmark::State& state) {
    double appMs = 0, minimalMs = 0, appKb = 0, minimalKb = 0;
    int runs = 0;
    for (auto _ : state) {
        Probe minimal(u"minimal"_s, 0);
        minimal.finish(30);
        Probe app(u"punch"_s, 0);
        app.finish(30);
        state.SetIterationTime(app.firstFrameMs / 1000);
        appMs += app.firstFrameMs;
        minimalMs += minimal.firstFrameMs;
        appKb += app.values.value(u"rss-kb"_s);
        minimalKb += minimal.values.value(u"rss-kb"_s);
        ++runs;
    }
    state.counters["punch_first_frame_ms"] = appMs / runs;
    state.counters["minimal_first_frame_ms"] = minimalMs / runs;
    state.counters["first_frame_ratio"] = appMs / minimalMs;
    state.counters["punch_rss_kb"] = appKb / runs;
    state.counters["minimal_rss_kb"] = minimalKb / runs;
    state.counters["rss_ratio"] = appKb / minimalKb;
}
BENCHMARK(StartupAndMemory)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void IdleCpuSixtySeconds(benchmark::State& state) {
    constexpr int sit = 60;
    for (auto _ : state) {
        // Side by side: each process reports only its own CPU time.
        Probe minimal(u"minimal"_s, sit);
        Probe app(u"punch"_s, sit);
        app.finish(sit + 30);
        minimal.finish(sit + 30);
        const double appCpu = app.values.value(u"cpu-ms"_s);
        const double minimalCpu = minimal.values.value(u"cpu-ms"_s);
        state.SetIterationTime(appCpu / 1000);
        state.counters["punch_cpu_ms"] = appCpu;
        state.counters["minimal_cpu_ms"] = minimalCpu;
        state.counters["cpu_ratio"] = minimalCpu > 0 ? appCpu / minimalCpu : 0;
    }
}
BENCHMARK(IdleCpuSixtySeconds)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
