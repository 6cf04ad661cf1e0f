// Expansion speed of each method on each data set, fed as the expansion loop
// feeds it; reported as bytes of output per second.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>

#include "bench/bench_data.h"
#include "bench/loop_feeder.h"
#include "packer/adaptive_encoder.h"
#include "packer/lzw_encoder.h"
#include "packer/rle_encoder.h"

namespace vx::bench {

namespace {

// Every data set is 1 MiB.
constexpr size_t BENCH_DATA_SIZE = 1 << 20;

// One packed data set, cached for every run of its benchmark.
struct Member {
    std::vector<uint8_t> original;
    std::vector<uint8_t> packed;
    // Stays false until one expansion of packed is found to match original.
    bool expandsCorrectly = false;
};

std::vector<uint8_t> pack(Method method, const std::vector<uint8_t>& data) {
    switch (method) {
        case Method::RunLength: return pack::encodeRunLength(data);
        // Method 8 is packed with a width of 12 passed to packMethod8.
        case Method::LzwRle: return pack::packMethod8(data, 12);
        case Method::Lzw: return pack::packMethod9(data);
        case Method::Adaptive: return pack::packMethod10(data);
    }
    // Reached only for a method value outside the enumerators, and gives no packed bytes.
    return {};
}

// Packed once per method and data set, and checked by expanding it once, so
// that a broken expander shows as an error rather than as a fast figure.
const Member& memberFor(Method method, DataKind kind) {
    // The function-local static map keeps each method and kind pair for the life of the process.
    // Generating, packing and checking therefore happen once, on the first run of that benchmark.
    static std::map<std::pair<Method, DataKind>, Member> members;
    const auto key = std::make_pair(method, kind);
    auto found = members.find(key);
    if (found != members.end()) return found->second;
    Member member;
    member.original = makeBenchData(kind, BENCH_DATA_SIZE);
    member.packed = pack(method, member.original);
    std::vector<uint8_t> expanded;
    LoopFeeder feeder;
    // This run collects the output in expanded so it can be compared; timed runs below pass no
    // sink.
    feeder.expand(method, member.packed, &expanded);
    member.expandsCorrectly = expanded == member.original;
    // std::map nodes never move, so the returned reference stays valid when later pairs are added.
    return members.emplace(key, std::move(member)).first->second;
}

void expandBenchmark(benchmark::State& state, Method method, DataKind kind) {
    const Member& member = memberFor(method, kind);
    // Skipping here keeps a wrong expander from reporting a throughput figure.
    if (!member.expandsCorrectly) {
        state.SkipWithError("the expanded member differs from the original");
        return;
    }
    // One feeder is reused across iterations, because expand starts each member afresh.
    LoopFeeder feeder;
    for (auto _ : state) {
        // With no sink the output is only counted. DoNotOptimize keeps the returned count, so the
        // call is not dropped.
        benchmark::DoNotOptimize(feeder.expand(method, member.packed));
    }
    // Throughput counts output bytes, the size of the original, not packed bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(member.original.size()));
    // Packed size over original size, so lower values mean better packing.
    state.counters["ratio"] = static_cast<double>(member.packed.size()) /
                              static_cast<double>(member.original.size());
}

// The lambda runs during static initialisation, before the benchmark library parses its arguments.
// It registers 4 methods times 5 kinds, 20 benchmarks, named like "expand/method9/text".
const bool registered = [] {
    constexpr std::pair<Method, const char*> METHODS[] = {
        {Method::RunLength, "3"}, {Method::LzwRle, "8"}, {Method::Lzw, "9"},
        {Method::Adaptive, "10"}};
    for (const auto& [method, number] : METHODS) {
        for (const DataKind kind : ALL_DATA_KINDS) {
            const std::string name = std::string("expand/method") + number + "/" +
                                     std::string(nameOf(kind));
            benchmark::RegisterBenchmark(name.c_str(), expandBenchmark, method, kind)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

}  // namespace

}  // namespace vx::bench
