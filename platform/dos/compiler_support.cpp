// The one helper that the 64-bit arithmetic of the expanders asks of the
// compiler's library, which this program does without.
#include <cstdint>

extern "C" int __ctzdi2(uint64_t value) {
    const auto low = static_cast<uint32_t>(value);
    if (low != 0) return __builtin_ctz(low);
    return 32 + __builtin_ctz(static_cast<uint32_t>(value >> 32));
}
