// The eight-bytes-at-once helpers of the fast paths against their
// byte-by-byte forms, at every length and alignment around the word size.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "expanders/byte_words.h"

namespace vx {
namespace {

TEST(ByteWords, MarkerSearchesFindTheFirstMarkerAtEveryLengthAndOffset) {
    std::mt19937 random(90);
    // Slack behind every window, which markerFrom may read.
    std::vector<uint8_t> bytes(64 + 8);
    for (unsigned count = 0; count <= 40; ++count) {
        for (unsigned offset = 0; offset < 8; ++offset) {
            // No marker, one at each place, and two, the first at each place;
            // markers in the slack must not count.
            for (int first = -1; first < static_cast<int>(count); ++first) {
                for (auto& b : bytes) b = static_cast<uint8_t>(random() % 2 ? REPEAT_MARKER ^ 1 : random());
                for (auto& b : bytes) {
                    if (b == REPEAT_MARKER) b = 0;
                }
                uint8_t* window = bytes.data() + offset;
                window[count] = REPEAT_MARKER;
                if (first >= 0) window[first] = REPEAT_MARKER;
                if (first >= 0 && first + 3 < static_cast<int>(count)) window[first + 3] = REPEAT_MARKER;
                const unsigned expected = markerWithinBytewise(window, count);
                ASSERT_EQ(expected, first < 0 ? count : static_cast<unsigned>(first));
                ASSERT_EQ(markerWithin(window, count), expected) << count << " at " << offset;
                const unsigned from = markerFrom(window, count);
                if (expected < count) {
                    ASSERT_EQ(from, expected) << count << " at " << offset;
                } else {
                    ASSERT_GE(from, count) << count << " at " << offset;
                }
            }
        }
    }
}

TEST(ByteWords, FillsAndCopiesWriteWhatTheBytewiseFormsWriteAndStayInTheRoom) {
    constexpr uint8_t UNTOUCHED = 0x5A;
    for (unsigned count = 0; count <= SHORT_RUN + 9; ++count) {
        for (const unsigned spare : {0u, 6u, 7u, 30u}) {
            const unsigned room = count + spare;
            std::vector<uint8_t> words(room + 16, UNTOUCHED);
            std::vector<uint8_t> bytes(room + 16, UNTOUCHED);
            ASSERT_EQ(fillCopies(words.data(), 0x1C1, count, room), words.data() + count);
            fillBytewise(bytes.data(), 0xC1, count);
            ASSERT_TRUE(std::equal(words.begin(), words.begin() + count, bytes.begin())) << count;
            for (size_t i = room; i < words.size(); ++i) ASSERT_EQ(words[i], UNTOUCHED) << count;
        }
    }
    // A string copied from right behind the output, runs included, as the
    // last string of an LZW member is.
    for (unsigned length = 1; length <= 40; ++length) {
        std::vector<uint8_t> words(2 * length + 8);
        std::vector<uint8_t> bytes(2 * length + 8);
        for (unsigned i = 0; i < length; ++i) words[i] = bytes[i] = static_cast<uint8_t>(i * 7 + 1);
        copyBehind(words.data() + length, length);
        for (unsigned i = 0; i < length; ++i) bytes[length + i] = bytes[i];
        ASSERT_TRUE(std::equal(words.begin(), words.begin() + 2 * length, bytes.begin())) << length;
    }
}

}  // namespace
}  // namespace vx
