#include "packer/member_packer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "driver/archive_format.h"
#include "packer/adaptive_encoder.h"
#include "packer/lzw_clear_search.h"
#include "packer/lzw_encoder.h"
#include "packer/rle_encoder.h"
#include "packer/trial_watch.h"

namespace vx::pack {

namespace {

constexpr uint8_t METHODS[] = {METHOD_STORED, METHOD_RUN_LENGTH, METHOD_LZW_RLE, METHOD_LZW,
                               METHOD_ADAPTIVE};

// Method 8 carries its own maximum code width. 13 bits pack best nearly
// always; a narrower dictionary wins now and then where a wide one fills
// with strings that never come back, but clears placed by search do better
// there. On noise a narrower one still wins, by little: the best effort
// tries the narrower widths only when method 8 is chosen, since in a choice
// among methods noise is stored. Below 9 no entry is ever made.
constexpr unsigned NARROWEST_WIDTH = 9;
constexpr unsigned WIDEST_WIDTH = 13;

// Below this, packing is too quick to be worth threads or a sample.
constexpr size_t CONCURRENT_FROM = 256 * 1024;

// The sample that tells whether the dictionary methods are worth trying:
// slices spread over the data, each packed afresh by method 9.
constexpr size_t SAMPLE_SLICES = 8;
constexpr size_t SAMPLE_SLICE_BYTES = 32 * 1024;

// How often a progress report is made while jobs run.
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(200);

// Kept beyond the smallest, in case it fails its check.
constexpr size_t SPARE_CANDIDATES = 2;

struct Job {
    uint8_t method;
    unsigned width;  // method 8 only
    Parsing parsing;
    ClearRule clears;  // methods 8 and 9
    bool searchClears = false;  // methods 8 and 9: clears placed by search, greedy parsing
};

// The clear rules the best effort tries in methods 8 (at 13 bits) and 9
// beside the default: a stricter and a looser watch on the ratio, each of
// which wins by a percent or three on some data.
constexpr ClearRule BEST_CLEAR_RULES[] = {{1024, 0.01}, {4096, 0.03}};

bool usesRuns(uint8_t method) {
    return method == METHOD_RUN_LENGTH || method == METHOD_LZW_RLE || method == METHOD_ADAPTIVE;
}

bool usesDictionary(uint8_t method) { return method == METHOD_LZW_RLE || method == METHOD_LZW || method == METHOD_ADAPTIVE; }

// What a job packs: data run-length coded (runs), which methods 3, 8 and 10
// start from, or data itself.
std::span<const uint8_t> inputOf(const Job& job, std::span<const uint8_t> data, std::span<const uint8_t> runs) {
    return usesRuns(job.method) ? runs : data;
}

std::vector<uint8_t> run(const Job& job, std::span<const uint8_t> data, std::span<const uint8_t> runs,
                         TrialWatch* watch) {
    switch (job.method) {
        case METHOD_RUN_LENGTH: return {runs.begin(), runs.end()};
        case METHOD_LZW_RLE:
            if (job.searchClears) return packMethod8ClearingBySearch(runs, job.width, watch);
            return packMethod8FromRuns(runs, job.width, watch, job.parsing, job.clears);
        case METHOD_LZW:
            if (job.searchClears) return packMethod9ClearingBySearch(data, watch);
            return packMethod9(data, watch, job.parsing, job.clears);
        case METHOD_ADAPTIVE: return packMethod10FromRuns(runs, nullptr, watch, job.parsing);
        default: return packWithMethod(job.method, data);
    }
}

// In the order of METHODS, method 8 from the widest width, greedy parsing and
// the default clear rule first, which decides ties.
std::vector<Job> jobsFor(MethodChoice choice, Effort effort) {
    const bool best = effort == Effort::Best;
    std::vector<Job> jobs;
    for (const uint8_t method : METHODS) {
        if (!choice.automatic && method != choice.method) continue;
        if (!usesDictionary(method)) {
            jobs.push_back({method, 0, Parsing::Greedy, {}});
            continue;
        }
        // Flexible parsing mostly wins, but not always (on long runs, say):
        // the best effort tries both.
        const bool narrower = method == METHOD_LZW_RLE && best && !choice.automatic;
        const unsigned narrowest = narrower ? NARROWEST_WIDTH : WIDEST_WIDTH;
        for (unsigned width = WIDEST_WIDTH; width >= narrowest; --width) {
            const unsigned widthByte = method == METHOD_LZW_RLE ? width : 0;
            jobs.push_back({method, widthByte, Parsing::Greedy, {}});
            if (!best) continue;
            jobs.push_back({method, widthByte, Parsing::Flexible, {}});
            if (method == METHOD_ADAPTIVE || width != WIDEST_WIDTH) continue;
            for (const ClearRule clears : BEST_CLEAR_RULES) {
                jobs.push_back({method, widthByte, Parsing::Greedy, clears});
                jobs.push_back({method, widthByte, Parsing::Flexible, clears});
            }
            // Clears placed by search take a few times longer than all the
            // other trials and pay where method 8 or 9 is chosen; in a
            // choice among methods, method 10 packs smaller still.
            if (!choice.automatic) jobs.push_back({method, widthByte, Parsing::Greedy, {}, true});
        }
    }
    return jobs;
}

// The order the jobs start in: slowest first, so that the cores finish
// about together.
unsigned costRank(const Job& job) {
    if (job.searchClears) return 0;
    const unsigned flexible = job.parsing == Parsing::Flexible ? 1 : 5;
    switch (job.method) {
        case METHOD_ADAPTIVE: return flexible + 0;
        case METHOD_LZW_RLE: return flexible + 1;
        case METHOD_LZW: return flexible + 2;
        default: return 9;
    }
}

// True when no slice of a sample of data packs smaller by method 9, and
// its run-length coding saves nothing: data of this kind (packed already,
// or noise) no dictionary method packs below its stored size.
bool looksIncompressible(std::span<const uint8_t> data, std::span<const uint8_t> runs) {
    if (data.size() < CONCURRENT_FROM || runs.size() < data.size()) return false;
    const size_t stride = data.size() / SAMPLE_SLICES;
    for (size_t i = 0; i < SAMPLE_SLICES; ++i) {
        const auto slice = data.subspan(i * stride, std::min(stride, SAMPLE_SLICE_BYTES));
        if (packMethod9(slice).size() < slice.size()) return false;
    }
    return true;
}

// Among the results, only the KEPT smallest (by size, then job order) are
// held: one that is not among them when it comes can never be.
constexpr size_t KEPT = 1 + SPARE_CANDIDATES;

void keepSmallest(std::vector<std::optional<std::vector<uint8_t>>>& results) {
    std::optional<size_t> worst;
    size_t held = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        if (!results[i]) continue;
        ++held;
        if (!worst || results[i]->size() >= results[*worst]->size()) worst = i;
    }
    if (held > KEPT) results[*worst].reset();
}

// Runs the jobs on every core but the stored one, whose result is the data;
// the job of index i fills results[i], left without a value when it gave up
// or was not among the smallest. ceiling: the smallest size finished so far.
void runJobs(const std::vector<Job>& jobs, std::span<const uint8_t> data, std::span<const uint8_t> runs,
             std::atomic<size_t>& ceiling, std::vector<std::optional<std::vector<uint8_t>>>& results,
             const ProgressReport& report) {
    std::vector<size_t> order(jobs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return costRank(jobs[a]) < costRank(jobs[b]); });
    std::deque<TrialWatch> watches;
    for (size_t i = 0; i < jobs.size(); ++i) watches.emplace_back(&ceiling);
    std::vector<char> finished(jobs.size(), 0);

    std::atomic<size_t> next{0};
    std::mutex lock;
    std::condition_variable doneSignal;
    size_t done = 0;
    const auto work = [&] {
        for (size_t taken; (taken = next.fetch_add(1)) < order.size();) {
            const size_t i = order[taken];
            std::vector<uint8_t> packed;
            const bool stored = jobs[i].method == METHOD_STORED;
            if (!stored) packed = run(jobs[i], data, runs, &watches[i]);
            if (!stored && !watches[i].gaveUp()) {
                size_t smallest = ceiling.load();
                while (packed.size() < smallest && !ceiling.compare_exchange_weak(smallest, packed.size())) {
                }
            }
            const std::lock_guard<std::mutex> guard(lock);
            if (!stored && !watches[i].gaveUp()) {
                results[i] = std::move(packed);
                keepSmallest(results);
            }
            finished[i] = 1;
            ++done;
            doneSignal.notify_all();
        }
    };
    const bool concurrent = data.size() >= CONCURRENT_FROM;
    const size_t helpers =
        concurrent ? std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), jobs.size()) - 1 : 0;
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
    if (!report || !concurrent) {
        work();
        return;
    }
    // This thread reports the share of all the jobs' work done while it
    // waits; the last core's share goes to one more worker.
    threads.emplace_back(work);
    std::unique_lock<std::mutex> guard(lock);
    while (!doneSignal.wait_for(guard, PROGRESS_INTERVAL, [&] { return done == jobs.size(); })) {
        double share = 0;
        for (size_t i = 0; i < jobs.size(); ++i) {
            const size_t length = inputOf(jobs[i], data, runs).size();
            share += finished[i] != 0 || length == 0 ? 1.0
                                                     : std::min(1.0, double(watches[i].position()) / double(length));
        }
        guard.unlock();
        report(share / double(jobs.size()));
        guard.lock();
    }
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

std::vector<PackedMember> packCandidates(std::span<const uint8_t> data, MethodChoice choice, Effort effort,
                                         const ProgressReport& report) {
    std::vector<Job> jobs = jobsFor(choice, effort);
    const bool needRuns = std::any_of(jobs.begin(), jobs.end(), [](const Job& job) { return usesRuns(job.method); });
    const std::vector<uint8_t> runs = needRuns ? encodeRunLength(data) : std::vector<uint8_t>{};
    // A trial stops once larger than a finished one; in a choice among
    // methods, the stored and run-length sizes are known from the start, and
    // the dictionary methods may be left out.
    std::atomic<size_t> ceiling{SIZE_MAX};
    if (choice.automatic) {
        ceiling = std::min(data.size(), runs.size());
        if (looksIncompressible(data, runs)) std::erase_if(jobs, [](const Job& job) { return usesDictionary(job.method); });
    }
    std::vector<std::optional<std::vector<uint8_t>>> results(jobs.size());
    runJobs(jobs, data, runs, ceiling, results, report);

    std::vector<PackedMember> candidates;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].method == METHOD_STORED) {
            candidates.push_back({METHOD_STORED, {data.begin(), data.end()}});
        } else if (results[i]) {
            candidates.push_back({jobs[i].method, std::move(*results[i])});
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
