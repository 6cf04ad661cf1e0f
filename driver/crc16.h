// CRC-16 with the reflected polynomial 0xA001, initial value 0, no final XOR.
#pragma once

#include <cstdint>

namespace vx {

// Entry i: the CRC change of the byte i; it begins 0x0000, 0xC0C1, 0xC181.
extern const uint16_t crc16Table[256];

// The CRC of count bytes continued from crc; a count of 0 returns crc.
// Long runs are folded with carry-less multiplication where the processor
// has it, the rest go eight bytes a step through sliced tables; built with
// VELDORAX_PLAIN_EXPANDERS, every byte goes through the table.
uint16_t crc16Update(const uint8_t* data, uint16_t count, uint16_t crc);

}  // namespace vx
