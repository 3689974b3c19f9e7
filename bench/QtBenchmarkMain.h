#pragma once

#include <benchmark/benchmark.h>

// main() for a benchmark that needs a Qt application object of the given kind
// (event loop, widgets, screens) alive while it runs.
#define GLOSSMERE_QT_BENCHMARK_MAIN(ApplicationType) \
  int main(int argc, char** argv) {                  \
    ApplicationType app(argc, argv);                 \
    benchmark::Initialize(&argc, argv);              \
    benchmark::RunSpecifiedBenchmarks();             \
    benchmark::Shutdown();                           \
    return 0;                                        \
  }
