#include "packer/member_packer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>

#include "driver/archive_format.h"
#include "packer/adaptive_encoder.h"
#include "packer/lzw_encoder.h"
#include "packer/rle_encoder.h"

namespace vx::pack {

namespace {

constexpr uint8_t METHODS[] = {METHOD_STORED, METHOD_RUN_LENGTH, METHOD_LZW_RLE, METHOD_LZW,
                               METHOD_ADAPTIVE};

// Method 8 carries its own maximum code width. A narrower dictionary now and
// then beats a wider one (on noisy data, or where a wide one fills with
// strings that never come back), so every width from 9 up is tried; below 9
// no entry is ever made.
constexpr unsigned NARROWEST_WIDTH = 9;
constexpr unsigned WIDEST_WIDTH = 13;

// Below this, packing is too quick to be worth threads.
constexpr size_t CONCURRENT_FROM = 256 * 1024;

// How often a progress report is made while jobs run.
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(200);

// Kept beyond the smallest, in case it fails its check.
constexpr size_t SPARE_CANDIDATES = 2;

struct Job {
    uint8_t method;
    unsigned width;  // method 8 only
};

// What a job packs: data run-length coded (runs), which methods 3, 8 and 10
// start from, or data itself.
std::span<const uint8_t> inputOf(const Job& job, std::span<const uint8_t> data, std::span<const uint8_t> runs) {
    const bool fromRuns = job.method == METHOD_RUN_LENGTH || job.method == METHOD_LZW_RLE ||
                          job.method == METHOD_ADAPTIVE;
    return fromRuns ? runs : data;
}

// position follows how far into its input the job has come.
std::vector<uint8_t> run(const Job& job, std::span<const uint8_t> data, std::span<const uint8_t> runs,
                         std::atomic<size_t>* position) {
    switch (job.method) {
        case METHOD_RUN_LENGTH: return {runs.begin(), runs.end()};
        case METHOD_LZW_RLE: return packMethod8FromRuns(runs, job.width, position);
        case METHOD_LZW: return packMethod9(data, position);
        case METHOD_ADAPTIVE: return packMethod10FromRuns(runs, nullptr, position);
        default: return packWithMethod(job.method, data);
    }
}

std::vector<Job> jobsFor(MethodChoice choice) {
    std::vector<Job> jobs;
    for (const uint8_t method : METHODS) {
        if (!choice.automatic && method != choice.method) continue;
        if (method != METHOD_LZW_RLE) {
            jobs.push_back({method, 0});
            continue;
        }
        for (unsigned width = WIDEST_WIDTH; width >= NARROWEST_WIDTH; --width) {
            jobs.push_back({method, width});
        }
    }
    return jobs;
}

}  // namespace

std::optional<MethodChoice> parseMethodChoice(std::string_view text) {
    if (text == "auto") return MethodChoice{};
    for (const uint8_t method : METHODS) {
        if (text == std::to_string(method)) return MethodChoice{false, method};
    }
    return std::nullopt;
}

std::vector<uint8_t> packWithMethod(uint8_t method, std::span<const uint8_t> data) {
    switch (method) {
        case METHOD_STORED: return {data.begin(), data.end()};
        case METHOD_RUN_LENGTH: return encodeRunLength(data);
        case METHOD_LZW_RLE: return packMethod8(data, WIDEST_WIDTH);
        case METHOD_LZW: return packMethod9(data);
        case METHOD_ADAPTIVE: return packMethod10(data);
        default: throw std::invalid_argument("no such method: " + std::to_string(method));
    }
}

std::vector<PackedMember> packCandidates(std::span<const uint8_t> data, MethodChoice choice,
                                         const ProgressReport& report) {
    const std::vector<Job> jobs = jobsFor(choice);
    const bool needRuns = std::any_of(jobs.begin(), jobs.end(), [](const Job& job) {
        return job.method == METHOD_RUN_LENGTH || job.method == METHOD_LZW_RLE || job.method == METHOD_ADAPTIVE;
    });
    const std::vector<uint8_t> runs = needRuns ? encodeRunLength(data) : std::vector<uint8_t>{};
    std::vector<PackedMember> candidates;
    if (data.size() < CONCURRENT_FROM) {
        for (const Job& job : jobs) candidates.push_back({job.method, run(job, data, runs, nullptr)});
    } else {
        std::vector<std::future<std::vector<uint8_t>>> results;
        std::vector<std::atomic<size_t>> positions(jobs.size());
        const std::span<const uint8_t> shared(runs);
        for (size_t i = 0; i < jobs.size(); ++i) {
            results.push_back(std::async(std::launch::async, [job = jobs[i], data, shared, at = &positions[i]] {
                return run(job, data, shared, at);
            }));
        }
        // The share of all the jobs' work done, while they run.
        const auto share = [&] {
            double done = 0;
            for (size_t i = 0; i < jobs.size(); ++i) {
                const size_t length = inputOf(jobs[i], data, shared).size();
                // A result already taken leaves its future without one.
                const bool finished = !results[i].valid() ||
                                      results[i].wait_for(std::chrono::seconds(0)) == std::future_status::ready;
                done += finished || length == 0 ? 1.0
                                                : double(positions[i].load(std::memory_order_relaxed)) / double(length);
            }
            return done / double(jobs.size());
        };
        for (size_t i = 0; i < jobs.size(); ++i) {
            while (report && results[i].wait_for(PROGRESS_INTERVAL) != std::future_status::ready) report(share());
            candidates.push_back({jobs[i].method, results[i].get()});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const PackedMember& a, const PackedMember& b) {
                         return a.packed.size() < b.packed.size();
                     });
    // Stored data cannot fail its check: it stays as the last resort.
    auto last = candidates.begin() + static_cast<ptrdiff_t>(
                                         std::min(candidates.size(), 1 + SPARE_CANDIDATES));
    if (std::none_of(candidates.begin(), last,
                     [](const PackedMember& c) { return c.method == METHOD_STORED; })) {
        const auto stored = std::find_if(last, candidates.end(), [](const PackedMember& c) {
            return c.method == METHOD_STORED;
        });
        if (stored != candidates.end()) std::iter_swap(last++, stored);
    }
    candidates.erase(last, candidates.end());
    return candidates;
}

}  // namespace vx::pack
