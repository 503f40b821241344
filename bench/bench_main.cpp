#include <benchmark/benchmark.h>

#include "platform/classes/builtin_classes.h"

// The benchmarks' main: the clients they measure create the built-in automation classes,
// which a program registers before anything else.
int main(int argc, char** argv) {
    brevora::register_builtin_classes();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
