// The names of the temporary files that the host layers make beside an
// output file, and the folder prefix they are made in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx {

// Temporary names: a leading dot, these letters, then random letters and
// digits. Member names allow at most three characters after their dot, so
// no member can ever be called like this.
inline constexpr char TEMPORARY_NAME_START[] = ".vx";
inline constexpr uint16_t TEMPORARY_RANDOM_LENGTH = 8;
inline constexpr size_t TEMPORARY_NAME_LENGTH = sizeof TEMPORARY_NAME_START - 1 + TEMPORARY_RANDOM_LENGTH;

// Spreads a weak seed (a clock, a process number, a counter) over all bits.
inline uint64_t mixBits(uint64_t value) {
    value += 0x9E3779B97F4A7C15u;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
    return value ^ (value >> 31);
}

// Writes a temporary name and its terminating zero into name (at least
// TEMPORARY_NAME_LENGTH + 1 bytes), its random part drawn from bits in the
// characters of alphabet (radix of them); one draw must cover
// radix^TEMPORARY_RANDOM_LENGTH.
inline void writeTemporaryName(char* name, uint64_t bits, const char* alphabet, uint64_t radix) {
    for (size_t i = 0; i < sizeof TEMPORARY_NAME_START - 1; ++i) name[i] = TEMPORARY_NAME_START[i];
    for (size_t i = sizeof TEMPORARY_NAME_START - 1; i < TEMPORARY_NAME_LENGTH; ++i) {
        name[i] = alphabet[bits % radix];
        bits /= radix;
    }
    name[TEMPORARY_NAME_LENGTH] = '\0';
}

// Whether prefix (length characters) names a folder a file name may follow:
// empty, or ending in a separator or a drive's colon.
inline bool isFolderPrefix(const char* prefix, size_t length) {
    if (length == 0) return true;
    const char last = prefix[length - 1];
    return last == '\\' || last == ':' || last == '/';
}

}  // namespace vx
