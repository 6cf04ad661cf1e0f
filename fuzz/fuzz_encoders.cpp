// Every encoder against the extractor's own expanders: the bytes, packed by
// each method (method 8 at the code width the first byte chooses), must
// expand to themselves with the CRC and size of their header.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "driver/archive_format.h"
#include "packer/archive_tester.h"
#include "packer/archive_writer.h"
#include "packer/lzw_encoder.h"
#include "packer/member_packer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static vx::pack::ArchiveTester tester;
    const unsigned width = data[0] % 14;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    for (const uint8_t method : {vx::METHOD_RUN_LENGTH, vx::METHOD_LZW_RLE, vx::METHOD_LZW, vx::METHOD_ADAPTIVE}) {
        const std::vector<uint8_t> packed = method == vx::METHOD_LZW_RLE ? vx::pack::packMethod8(bytes, width)
                                                                         : vx::pack::packWithMethod(method, bytes);
        const vx::MemberHeader header = vx::pack::makeMemberHeader("F", method, bytes, packed, 0, 0);
        // Each member starts from a fresh run-length state, as a first member does.
        tester.restoreRunLength(vx::RunLengthState{0, 0, 0});
        if (tester.test(header, packed).verdict != vx::pack::MemberVerdict::Sound) __builtin_trap();
    }
    return 0;
}
