// Every encoder against the extractor's own expanders: the bytes, packed by
// each method (method 8 at the code width the first byte chooses), greedily
// and flexibly, and with clears placed by search, must expand to themselves with the CRC and size of their
// header.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "driver/archive_format.h"
#include "packer/adaptive_encoder.h"
#include "packer/archive_tester.h"
#include "packer/archive_writer.h"
#include "packer/lzw_clear_search.h"
#include "packer/lzw_encoder.h"
#include "packer/rle_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static vx::pack::ArchiveTester tester;
    const unsigned width = data[0] % 14;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    const auto check = [&](uint8_t method, const std::vector<uint8_t>& packed) {
        const vx::MemberHeader header = vx::pack::makeMemberHeader("F", method, bytes, packed, 0, 0);
        // Each member starts from a fresh run-length state, as a first member does.
        tester.restoreRunLength(vx::RunLengthState{0, 0, 0});
        if (tester.test(header, packed).verdict != vx::pack::MemberVerdict::Sound) __builtin_trap();
    };
    const std::vector<uint8_t> runs = vx::pack::encodeRunLength(bytes);
    check(vx::METHOD_RUN_LENGTH, runs);
    for (const vx::pack::Parsing parsing : {vx::pack::Parsing::Greedy, vx::pack::Parsing::Flexible}) {
        check(vx::METHOD_LZW_RLE, vx::pack::packMethod8FromRuns(runs, width, nullptr, parsing));
        check(vx::METHOD_LZW, vx::pack::packMethod9(bytes, nullptr, parsing));
        check(vx::METHOD_ADAPTIVE, vx::pack::packMethod10FromRuns(runs, nullptr, nullptr, parsing));
    }
    if (width >= 9) check(vx::METHOD_LZW_RLE, vx::pack::packMethod8ClearingBySearch(runs, width));
    check(vx::METHOD_LZW, vx::pack::packMethod9ClearingBySearch(bytes));
    return 0;
}
