// CRC-16 speed over the step sizes the expansion loop uses: a step of an
// expander (up to 4,096 bytes) and a stored chunk (up to 65,024).
#include <benchmark/benchmark.h>

#include "bench/bench_data.h"
#include "bench/loop_feeder.h"
#include "driver/crc16.h"

namespace vx::bench {

namespace {

void crcBenchmark(benchmark::State& state) {
    const auto step = static_cast<uint16_t>(state.range(0));
    const std::vector<uint8_t> data = makeBenchData(DataKind::Text, 1 << 20);
    for (auto _ : state) {
        uint16_t crc = 0;
        for (size_t offset = 0; offset < data.size(); offset += step) {
            const size_t count = std::min<size_t>(step, data.size() - offset);
            crc = crc16Update(data.data() + offset, static_cast<uint16_t>(count), crc);
        }
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(data.size()));
}

BENCHMARK(crcBenchmark)->Name("crc16")->Arg(21)->Arg(4096)->Arg(LOOP_BUFFER_SIZE);

}  // namespace

}  // namespace vx::bench
