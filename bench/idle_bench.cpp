// Processor time the program spends while it waits in pumping_delay with its window shown,
// beside an idle Qt event loop waiting as long. The time counted is the whole process's, so
// work moved to other threads counts too.
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTimer>

#include "app/main_window_design.h"
#include "app/pumping_delay.h"
#include "net/event_pump.h"
#include "platform/ui/window_toolkit.h"

namespace brevora::bench {
namespace {

constexpr int kDelayMs = 1500;

void pumping_delay_idle(benchmark::State& state) {
    for (auto _ : state) {
        pumping_delay(kDelayMs, 0);
    }
}
BENCHMARK(pumping_delay_idle)
    ->Iterations(2)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The floor: Qt's own event loop, idle as long with the same window shown.
void qt_event_loop_idle(benchmark::State& state) {
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(kDelayMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
}
BENCHMARK(qt_event_loop_idle)
    ->Iterations(2)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevora::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    brevora::WindowToolkit toolkit(argc, argv);
    if (!brevora::load_start_window(brevora::main_window_design(),
                                    brevora::main_window_bindings())) {
        return 1;
    }
    brevora::set_event_pump(brevora::process_pending_events);
    // Let the window settle (first paint, focus) before anything is measured.
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
