// The CRC takes long runs many bytes a step; every length, alignment and
// running value must still give what one table lookup per byte gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "driver/crc16.h"

namespace vx {
namespace {

uint16_t bytewise(const uint8_t* data, size_t count, uint16_t crc) {
    for (size_t i = 0; i < count; ++i) {
        crc = static_cast<uint16_t>((crc >> 8) ^ crc16Table[(crc ^ data[i]) & 0xFF]);
    }
    return crc;
}

TEST(Crc16Fast, MatchesBytewiseAtEveryLengthAlignmentAndRunningValue) {
    std::mt19937 random(20240613);
    std::vector<uint8_t> data(65535 + 16);
    for (auto& byte : data) byte = static_cast<uint8_t>(random());
    // Around the eight-byte steps, the 16- and 64-byte folds, and the sizes the
    // expansion loop hands over.
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
    for (size_t n : {1023u, 1024u, 4095u, 4096u, 65023u, 65024u, 65535u}) lengths.push_back(n);
    for (const size_t length : lengths) {
        for (size_t offset = 0; offset < 4; ++offset) {
            const auto running = static_cast<uint16_t>(random());
            const uint8_t* start = data.data() + offset;
            ASSERT_EQ(crc16Update(start, static_cast<uint16_t>(length), running),
                      bytewise(start, length, running))
                << "length " << length << ", offset " << offset;
        }
    }
}

TEST(Crc16Fast, ZerosAndOnesFoldLikeAnyOtherBytes) {
    for (const uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
        const std::vector<uint8_t> data(4096, fill);
        for (const uint16_t running : {uint16_t{0}, uint16_t{0xFFFF}}) {
            EXPECT_EQ(crc16Update(data.data(), 4096, running), bytewise(data.data(), 4096, running));
        }
    }
}

}  // namespace
}  // namespace vx
