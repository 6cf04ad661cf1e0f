/*
 * Checks the CRC-16 against the check string "123456789" and the table's first entries. It then
 * checks that a value carried from one piece into the next gives the same result, and that a zero
 * length returns the running value unchanged.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "driver/crc16.h"

namespace vx {
namespace {

TEST(Crc16, CheckValueAndTableStart) {
    constexpr std::string_view check = "123456789";
    EXPECT_EQ(crc16Update(reinterpret_cast<const uint8_t*>(check.data()), 9, 0), 0xBB3D);
    EXPECT_EQ(crc16Table[1], 0xC0C1);
    EXPECT_EQ(crc16Table[2], 0xC181);
    EXPECT_EQ(crc16Table[3], 0x0140);
}

TEST(Crc16, PiecesChainAndEmptyKeepsValue) {
    constexpr std::string_view check = "123456789";
    const auto* data = reinterpret_cast<const uint8_t*>(check.data());
    const uint16_t first = crc16Update(data, 4, 0);
    EXPECT_EQ(crc16Update(data + 4, 5, first), 0xBB3D);
    EXPECT_EQ(crc16Update(data, 0, 0x1234), 0x1234);
}

}  // namespace
}  // namespace vx
