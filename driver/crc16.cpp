#include "driver/crc16.h"

// Built with VELDORAX_PLAIN_EXPANDERS, the CRC is the table loop alone.
#if defined(__x86_64__) && !defined(VELDORAX_PLAIN_EXPANDERS)
#define VELDORAX_CRC_FOLDS 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace vx {

// Entry i: eight rounds of "shift right, XOR 0xA001 if a 1 fell out" on i.
extern constexpr uint16_t crc16Table[256] = {
    0x0000, 0xC0C1, 0xC181, 0x0140, 0xC301, 0x03C0, 0x0280, 0xC241,
    0xC601, 0x06C0, 0x0780, 0xC741, 0x0500, 0xC5C1, 0xC481, 0x0440,
    0xCC01, 0x0CC0, 0x0D80, 0xCD41, 0x0F00, 0xCFC1, 0xCE81, 0x0E40,
    0x0A00, 0xCAC1, 0xCB81, 0x0B40, 0xC901, 0x09C0, 0x0880, 0xC841,
    0xD801, 0x18C0, 0x1980, 0xD941, 0x1B00, 0xDBC1, 0xDA81, 0x1A40,
    0x1E00, 0xDEC1, 0xDF81, 0x1F40, 0xDD01, 0x1DC0, 0x1C80, 0xDC41,
    0x1400, 0xD4C1, 0xD581, 0x1540, 0xD701, 0x17C0, 0x1680, 0xD641,
    0xD201, 0x12C0, 0x1380, 0xD341, 0x1100, 0xD1C1, 0xD081, 0x1040,
    0xF001, 0x30C0, 0x3180, 0xF141, 0x3300, 0xF3C1, 0xF281, 0x3240,
    0x3600, 0xF6C1, 0xF781, 0x3740, 0xF501, 0x35C0, 0x3480, 0xF441,
    0x3C00, 0xFCC1, 0xFD81, 0x3D40, 0xFF01, 0x3FC0, 0x3E80, 0xFE41,
    0xFA01, 0x3AC0, 0x3B80, 0xFB41, 0x3900, 0xF9C1, 0xF881, 0x3840,
    0x2800, 0xE8C1, 0xE981, 0x2940, 0xEB01, 0x2BC0, 0x2A80, 0xEA41,
    0xEE01, 0x2EC0, 0x2F80, 0xEF41, 0x2D00, 0xEDC1, 0xEC81, 0x2C40,
    0xE401, 0x24C0, 0x2580, 0xE541, 0x2700, 0xE7C1, 0xE681, 0x2640,
    0x2200, 0xE2C1, 0xE381, 0x2340, 0xE101, 0x21C0, 0x2080, 0xE041,
    0xA001, 0x60C0, 0x6180, 0xA141, 0x6300, 0xA3C1, 0xA281, 0x6240,
    0x6600, 0xA6C1, 0xA781, 0x6740, 0xA501, 0x65C0, 0x6480, 0xA441,
    0x6C00, 0xACC1, 0xAD81, 0x6D40, 0xAF01, 0x6FC0, 0x6E80, 0xAE41,
    0xAA01, 0x6AC0, 0x6B80, 0xAB41, 0x6900, 0xA9C1, 0xA881, 0x6840,
    0x7800, 0xB8C1, 0xB981, 0x7940, 0xBB01, 0x7BC0, 0x7A80, 0xBA41,
    0xBE01, 0x7EC0, 0x7F80, 0xBF41, 0x7D00, 0xBDC1, 0xBC81, 0x7C40,
    0xB401, 0x74C0, 0x7580, 0xB541, 0x7700, 0xB7C1, 0xB681, 0x7640,
    0x7200, 0xB2C1, 0xB381, 0x7340, 0xB101, 0x71C0, 0x7080, 0xB041,
    0x5000, 0x90C1, 0x9181, 0x5140, 0x9301, 0x53C0, 0x5280, 0x9241,
    0x9601, 0x56C0, 0x5780, 0x9741, 0x5500, 0x95C1, 0x9481, 0x5440,
    0x9C01, 0x5CC0, 0x5D80, 0x9D41, 0x5F00, 0x9FC1, 0x9E81, 0x5E40,
    0x5A00, 0x9AC1, 0x9B81, 0x5B40, 0x9901, 0x59C0, 0x5880, 0x9841,
    0x8801, 0x48C0, 0x4980, 0x8941, 0x4B00, 0x8BC1, 0x8A81, 0x4A40,
    0x4E00, 0x8EC1, 0x8F81, 0x4F40, 0x8D01, 0x4DC0, 0x4C80, 0x8C41,
    0x4400, 0x84C1, 0x8581, 0x4540, 0x8701, 0x47C0, 0x4680, 0x8641,
    0x8201, 0x42C0, 0x4380, 0x8341, 0x4100, 0x81C1, 0x8081, 0x4040,
};

namespace {

// One table lookup per byte.
uint16_t crc16Bytewise(const uint8_t* data, uint16_t count, uint16_t crc) {
    for (; count != 0; --count) {
        crc = static_cast<uint16_t>((crc >> 8) ^ crc16Table[(crc ^ *data++) & 0xFF]);
    }
    return crc;
}

#ifndef VELDORAX_PLAIN_EXPANDERS

constexpr uint16_t REFLECTED_POLYNOMIAL = 0xA001;
constexpr unsigned SLICES = 8;

// Slice k, entry i: the CRC change of byte i followed by k zero bytes, so
// that eight bytes cost eight independent lookups instead of a chain of them.
struct SliceTables {
    uint16_t entry[SLICES][256];
};

constexpr SliceTables makeSliceTables() {
    SliceTables tables{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t value = static_cast<uint16_t>(i);
        for (int round = 0; round < 8; ++round) {
            value = static_cast<uint16_t>((value & 1) ? (value >> 1) ^ REFLECTED_POLYNOMIAL
                                                      : value >> 1);
        }
        tables.entry[0][i] = value;
    }
    for (unsigned k = 1; k < SLICES; ++k) {
        for (unsigned i = 0; i < 256; ++i) {
            const uint16_t previous = tables.entry[k - 1][i];
            tables.entry[k][i] =
                static_cast<uint16_t>((previous >> 8) ^ tables.entry[0][previous & 0xFF]);
        }
    }
    return tables;
}

constexpr SliceTables slices = makeSliceTables();

constexpr bool firstSliceIsTheTable() {
    for (unsigned i = 0; i < 256; ++i) {
        if (slices.entry[0][i] != crc16Table[i]) return false;
    }
    return true;
}
static_assert(firstSliceIsTheTable());

uint16_t crc16Sliced(const uint8_t* data, uint32_t count, uint16_t crc) {
    const auto& t = slices.entry;
    for (; count >= SLICES; count -= SLICES, data += SLICES) {
        const uint16_t x = static_cast<uint16_t>(crc ^ (data[0] | (data[1] << 8)));
        crc = static_cast<uint16_t>(t[7][x & 0xFF] ^ t[6][x >> 8] ^ t[5][data[2]] ^
                                    t[4][data[3]] ^ t[3][data[4]] ^ t[2][data[5]] ^
                                    t[1][data[6]] ^ t[0][data[7]]);
    }
    return crc16Bytewise(data, static_cast<uint16_t>(count), crc);
}

#endif

#ifdef VELDORAX_CRC_FOLDS

// Carry-less folding. Sixteen bytes loaded little-endian hold a polynomial
// of degree below 128 whose highest coefficient is bit 0 of the first byte,
// the order in which the reflected CRC takes its bits. Such a block A lying
// D bits ahead of another is congruent, modulo the generator
// x^16 + x^15 + x^2 + 1, to A_hi * (x^(D+64) mod P) + A_lo * (x^D mod P), a
// product short enough to be XORed into the block behind. In the reflected
// register a product comes out one bit short, so the constants are taken
// one power of x lower. With the folding done, the last block and the tail
// go through the table: the CRC depends only on the message modulo P.
constexpr uint32_t GENERATOR = 0x18005;
constexpr unsigned FOLD_MIN_COUNT = 64;

constexpr uint64_t reflectedPowerMod(unsigned power) {
    uint32_t remainder = 1;
    for (unsigned i = 0; i < power; ++i) {
        remainder <<= 1;
        if (remainder & 0x10000) remainder ^= GENERATOR;
    }
    uint64_t reflected = 0;
    for (unsigned bit = 0; bit < 16; ++bit) {
        if (remainder & (1u << bit)) reflected |= uint64_t{1} << (63 - bit);
    }
    return reflected;
}

// Low half: multiplier of A_hi (held in the register's low quadword); high
// half: multiplier of A_lo.
struct FoldConstants {
    uint64_t low;
    uint64_t high;
};

constexpr FoldConstants foldOver(unsigned bits) {
    return {reflectedPowerMod(bits + 63), reflectedPowerMod(bits - 1)};
}

constexpr FoldConstants FOLD_128 = foldOver(128);
constexpr FoldConstants FOLD_512 = foldOver(512);

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i block, __m128i constants) {
    return _mm_xor_si128(_mm_clmulepi64_si128(block, constants, 0x00),
                         _mm_clmulepi64_si128(block, constants, 0x11));
}

__attribute__((target("pclmul,sse4.1"))) uint16_t crc16Folded(const uint8_t* data, uint32_t count,
                                                               uint16_t crc) {
    auto load = [](const uint8_t* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    const __m128i by512 = _mm_set_epi64x(static_cast<long long>(FOLD_512.high),
                                         static_cast<long long>(FOLD_512.low));
    const __m128i by128 = _mm_set_epi64x(static_cast<long long>(FOLD_128.high),
                                         static_cast<long long>(FOLD_128.low));
    // A running CRC is the same as XORing it into the first two bytes.
    __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(crc));
    __m128i x1 = load(data + 16);
    __m128i x2 = load(data + 32);
    __m128i x3 = load(data + 48);
    data += 64;
    count -= 64;
    for (; count >= 64; count -= 64, data += 64) {
        x0 = _mm_xor_si128(fold(x0, by512), load(data));
        x1 = _mm_xor_si128(fold(x1, by512), load(data + 16));
        x2 = _mm_xor_si128(fold(x2, by512), load(data + 32));
        x3 = _mm_xor_si128(fold(x3, by512), load(data + 48));
    }
    __m128i x = _mm_xor_si128(fold(x0, by128), x1);
    x = _mm_xor_si128(fold(x, by128), x2);
    x = _mm_xor_si128(fold(x, by128), x3);
    for (; count >= 16; count -= 16, data += 16) x = _mm_xor_si128(fold(x, by128), load(data));

    alignas(16) uint8_t last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
    return crc16Sliced(data, count, crc16Sliced(last, 16, 0));
}

// Asked once at start: the instruction is slow, under a hypervisor very slow.
bool processorCanFold() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
}

const bool canFold = processorCanFold();

#endif

}  // namespace

uint16_t crc16Update(const uint8_t* data, uint16_t count, uint16_t crc) {
#ifdef VELDORAX_PLAIN_EXPANDERS
    return crc16Bytewise(data, count, crc);
#else
#ifdef VELDORAX_CRC_FOLDS
    if (count >= FOLD_MIN_COUNT && canFold) return crc16Folded(data, count, crc);
#endif
    return crc16Sliced(data, count, crc);
#endif
}

}  // namespace vx
