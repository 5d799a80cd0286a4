#include <benchmark/benchmark.h>

#include <QCoreApplication>

// Benchmarks of coroutine code need an event loop, so every benchmark runs under a
// QCoreApplication.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
