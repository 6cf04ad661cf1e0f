// Code the DOS addressing check must refuse: built for the DOS stub but with
// block moves inlined, gcc -m16 copies with 16-bit SI, DI and CX, which wrap
// within 64 KiB of their segment.
#include <cstdint>

extern "C" void copyRecord(uint8_t* destination, const uint8_t* source, uint32_t count) {
    __builtin_memcpy(destination, source, count);
}
