// What a packing trial shares with whoever runs it: how far it has come, for
// a progress display, and the size it has to stay under to be of any use.
#pragma once

#include <atomic>
#include <cstddef>
#include <limits>

namespace vx::pack {

class TrialWatch {
public:
    // Input bytes between two looks at the watch.
    static constexpr size_t STEP = size_t{1} << 16;

    // ceiling: the smallest packing finished so far, shared among trials;
    // none when every trial must finish.
    explicit TrialWatch(const std::atomic<size_t>* ceiling = nullptr) : ceiling_(ceiling) {}

    // Called now and then with the input consumed and the output written so
    // far: false once the output is larger than a finished packing, which
    // the trial can then no longer beat.
    bool keepGoing(size_t consumed, size_t written) {
        position_.store(consumed, std::memory_order_relaxed);
        if (ceiling_ == nullptr || written <= ceiling_->load(std::memory_order_relaxed)) return true;
        gaveUp_ = true;
        return false;
    }

    size_t position() const { return position_.load(std::memory_order_relaxed); }
    bool gaveUp() const { return gaveUp_; }

private:
    const std::atomic<size_t>* ceiling_;
    std::atomic<size_t> position_{0};
    bool gaveUp_ = false;
};

}  // namespace vx::pack
