// CRC-16 with the reflected polynomial 0xA001, initial value 0, no final XOR.
#pragma once

#include <cstdint>

namespace vx {

extern const uint16_t crc16Table[256];

uint16_t crc16Update(const uint8_t* data, uint16_t count, uint16_t crc);

}  // namespace vx
