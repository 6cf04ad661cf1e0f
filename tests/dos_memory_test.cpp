// The DOS stub's memory, in DOSBox (which enforces no segment limit) through
// the test build's report: every block lies inside the data segment's
// 64 KiB, and the buffers are what the core's sizing gives for the room the
// window has, with all memory free and with only part of the window free.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "expanders/adaptive_expander.h"
#include "tests/support/dosbox_session.h"
#include "tests/support/test_files.h"

namespace vx {
namespace {

using namespace vx::test;
namespace fs = std::filesystem;

constexpr unsigned WINDOW_PARAGRAPHS = 0xFFF;
// DOSBox's free memory before LOADFIX takes any, in KiB.
constexpr unsigned FREE_KIB = 632;

// What the stub reports, in paragraphs from its data segment.
struct MemoryReport {
    unsigned window = 0;
    unsigned first = 0;
    unsigned reserved = 0;
    unsigned stack = 0;
    struct Block {
        unsigned segment;
        unsigned paragraphs;
    };
    std::vector<Block> blocks;
};

MemoryReport parseReport(const std::string& console) {
    MemoryReport report;
    const size_t at = console.find("memory: ");
    if (at == std::string::npos) return report;
    std::istringstream in(console.substr(at));
    std::string word;
    unsigned reads = 0;
    in >> word >> word >> report.window >> word >> report.first >> word >> report.reserved >> word >>
        report.stack >> word >> reads;
    MemoryReport::Block block{};
    while (in >> word >> block.segment >> block.paragraphs && word == "block") report.blocks.push_back(block);
    return report;
}

// The core's buffer sizing for a largest free block of that many paragraphs.
unsigned bufferParagraphs(unsigned largest, unsigned divisor) {
    const unsigned share = largest / divisor;
    if (share < 375) return 0;
    const unsigned paragraphs = (share - 375) & ~31u;
    if (paragraphs < 62) return 0;
    return std::min(paragraphs, 4064u);
}

void expectBlocksInsideTheWindow(const MemoryReport& report) {
    EXPECT_EQ(report.window, WINDOW_PARAGRAPHS);
    EXPECT_LE(report.reserved, report.window);
    ASSERT_EQ(report.blocks.size(), 3u);
    // The state block, then the input and the output buffer, each behind
    // the one before it and all before the reserved end.
    EXPECT_EQ(report.blocks[0].segment, report.first);
    EXPECT_EQ(report.blocks[0].paragraphs, (adaptiveStateSize() + 15u) / 16);
    for (size_t i = 1; i < report.blocks.size(); ++i) {
        EXPECT_EQ(report.blocks[i].segment, report.blocks[i - 1].segment + report.blocks[i - 1].paragraphs);
    }
    EXPECT_LE(report.blocks[2].segment + report.blocks[2].paragraphs, report.reserved);
    EXPECT_EQ(report.blocks[1].paragraphs, bufferParagraphs(report.reserved - report.blocks[1].segment, 2));
    EXPECT_EQ(report.blocks[2].paragraphs, bufferParagraphs(report.reserved - report.blocks[2].segment, 1));
    EXPECT_GE(report.blocks[1].paragraphs, 64u);
}

// A word of the stub's MZ header.
unsigned headerWord(const std::vector<uint8_t>& stub, size_t at) {
    return static_cast<unsigned>(stub[at] | stub[at + 1] << 8);
}

TEST(DosMemory, EveryBlockInsideTheDataSegmentAndBuffersSizedFromTheWindow) {
    SKIP_WITHOUT_DOSBOX();
    TempDir root;
    const fs::path drive = root / "C";
    const std::vector<uint8_t> archive = readFileBytes(corpusPath("method10/archive.bin"));
    for (const char* folder : {"FULL", "PART"}) {
        fs::create_directories(drive / folder);
        writeDosSelfExtractor(drive / folder / "VELDORAX.EXE", archive, dosReportStubPath());
    }
    // The program's block from the PSP: 16 paragraphs, the code up to the
    // data segment (SS), the data segment's fixed part (SP) and what the
    // blocks take. Leave the state block and, for the buffers, a little more
    // than the least they need (878 paragraphs): LOADFIX holds whole KiB, so
    // the program gets up to 63 paragraphs more, which must still give a
    // smaller output buffer than the whole window does.
    const std::vector<uint8_t> stub = readFileBytes(dosReportStubPath());
    const unsigned first = headerWord(stub, 0x10) / 16;
    const unsigned state = (adaptiveStateSize() + 15u) / 16;
    const unsigned wholeRoom = WINDOW_PARAGRAPHS - first - state;
    ASSERT_GT(wholeRoom, 878u + 16 + 63 + 64);
    const unsigned program = 16 + headerWord(stub, 0x0E) + first + state + 878 + 16;
    const std::string hold = "LOADFIX -" + std::to_string(FREE_KIB - (program + 63) / 64);

    DosBoxSession dos(drive);
    const size_t full = dos.addRun("FULL");
    const size_t part = dos.addRun("PART", "", "", hold, "LOADFIX -F");
    dos.run();

    for (const size_t run : {full, part}) {
        SCOPED_TRACE(dos.output(run));
        EXPECT_EQ(dos.errorLevel(run), 0);
        expectBlocksInsideTheWindow(parseReport(dos.output(run)));
    }
    const MemoryReport fullReport = parseReport(dos.output(full));
    EXPECT_EQ(fullReport.reserved, WINDOW_PARAGRAPHS);
    const MemoryReport partReport = parseReport(dos.output(part));
    EXPECT_LT(partReport.reserved, WINDOW_PARAGRAPHS);
    EXPECT_LT(partReport.blocks[2].paragraphs, fullReport.blocks[2].paragraphs);
    for (const char* folder : {"FULL", "PART"}) {
        EXPECT_EQ(readFileBytes(drive / folder / "PROSE.TXT"), readFileBytes(corpusPath("expected/PROSE.TXT")));
    }
}

}  // namespace
}  // namespace vx
