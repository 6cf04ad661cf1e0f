// The archive as it lies on disk: the record markers, the member header and
// the configuration block in the program image.
#pragma once

#include <bit>
#include <cstdint>

#include "expanders/expander_contract.h"  // the METHOD_ numbers

namespace vx {

static_assert(std::endian::native == std::endian::little,
              "records are read straight from the file into little-endian fields");

inline constexpr uint8_t MEMBER_MARKER = 0x1A;
inline constexpr uint8_t TEXT_MARKER = 0xFE;
inline constexpr uint8_t END_METHOD = 0;

inline constexpr uint16_t MEMBER_NAME_SIZE = 13;
inline constexpr uint16_t MEMBER_HEADER_SIZE = 29;
inline constexpr uint32_t MAX_ORIGINAL_SIZE = 0x01CAFFFF;  // 30,081,023 bytes

// The 29-byte member header, laid out as on disk so that it is filled by
// straight reads.
struct __attribute__((packed)) MemberHeader {
    uint8_t marker;
    uint8_t method;
    char name[MEMBER_NAME_SIZE];
    uint32_t packedSize;
    uint16_t date;
    uint16_t time;
    uint16_t crc;
    uint32_t originalSize;
};
static_assert(sizeof(MemberHeader) == MEMBER_HEADER_SIZE);

// Where the archive begins in the program's own file, and the name under
// which the program opens that file.
struct __attribute__((packed)) ConfigBlock {
    uint32_t archiveStart;
    char ownFileName[MEMBER_NAME_SIZE];
};
static_assert(sizeof(ConfigBlock) == 17);

// The block lies in the image right behind this signature (15 characters and
// the NUL), which occurs nowhere else in the stub, so that tools can find and
// patch it.
inline constexpr uint8_t CONFIG_SIGNATURE_SIZE = 16;
#define VELDORAX_CONFIG_SIGNATURE "VeldoraxCfgBlk\x1A"
static_assert(sizeof(VELDORAX_CONFIG_SIGNATURE) == CONFIG_SIGNATURE_SIZE);

struct __attribute__((packed)) ConfigImage {
    char signature[CONFIG_SIGNATURE_SIZE];
    ConfigBlock block;
};

}  // namespace vx
