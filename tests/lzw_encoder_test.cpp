/*
 * Packs generated and corpus data with the LZW encoders and checks each result by expanding it
 * with lzwInit and lzwExpand through the test harness, usually fed in random pieces. The
 * generators are seeded, so every run sees the same bytes. The encoders' stats counters show
 * whether the data reached the cases under test: a full dictionary, clears in mid-group, the
 * widest code, and where clears fall. Separate tests cover the clear-point search and packMethod9
 * against sizes recorded in a corpus manifest.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "expanders/lzw_expander.h"
#include "packer/lzw_clear_search.h"
#include "packer/lzw_encoder.h"
#include "tests/support/expander_harness.h"
#include "tests/support/test_files.h"

namespace vx {
namespace {

using pack::LzwEncodeStats;

// Each byte is the low 8 bits of one mt19937 draw, so a given seed always produces the same bytes.
std::vector<uint8_t> randomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// Words from a small vocabulary: compresses well and fills the dictionary.
std::vector<uint8_t> textBytes(size_t count, uint32_t seed) {
    // Whole words are appended until the text reaches count, then it is cut, possibly mid-word.
    static const char* const words[] = {"the ", "archive ", "member ", "of ", "a ", "packed ",
                                        "code ", "dictionary ", "group ", "width ", "and ",
                                        "clear, ", "string.\r\n", "run ", "byte "};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < count) text += words[random() % std::size(words)];
    text.resize(count);
    return test::bytesOf(text);
}

// Appends runs of 1 to 300 copies of one value until count is reached, then cuts the last run.
// About one run in three uses 0x90, the value the "run of the marker" sample uses; the others use
// a random byte.
std::vector<uint8_t> runs(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes;
    while (bytes.size() < count) {
        const uint8_t value = random() % 3 == 0 ? 0x90 : static_cast<uint8_t>(random());
        bytes.insert(bytes.end(), random() % 300 + 1, value);
    }
    bytes.resize(count);
    return bytes;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Expands a code stream the way the expansion loop does.
test::ExpansionRun expand(std::span<const uint8_t> packed, unsigned maxWidth, bool runLength,
                          const test::Feeding& feeding) {
    // A single state block, sized by lzwStateSize and set up by lzwInit with the width and
    // run-length flag, is captured by the lambda. Every chunk the harness passes to lzwExpand
    // therefore continues the same expansion.
    std::vector<uint8_t> block(lzwStateSize());
    lzwInit(block.data(), static_cast<uint16_t>(maxWidth), runLength ? 1 : 0);
    return test::runExpander(
        [&block](const uint8_t* in, uint16_t* inCount, uint8_t* out, uint16_t* room, uint16_t last) {
            return lzwExpand(in, inCount, out, room, block.data(), last);
        },
        packed, feeding);
}

// The whole packed stream is fed at once, without run-length expansion.
std::vector<uint8_t> expandWhole(std::span<const uint8_t> packed, unsigned maxWidth) {
    return expand(packed, maxWidth, false, test::wholeFeeding()).output;
}

struct Sample {
    const char* name;
    std::vector<uint8_t> data;
};

std::vector<Sample> samples() {
    std::vector<uint8_t> allValues(256);
    for (unsigned i = 0; i < 256; ++i) allValues[i] = static_cast<uint8_t>(i);
    return {
        {"empty", {}},
        {"one byte", {0x41}},
        {"all byte values twice", concat({allValues, allValues})},
        {"run of the marker", std::vector<uint8_t>(1000, 0x90)},
        {"runs", runs(20000, 1)},
        {"text", textBytes(60000, 2)},
        {"random", randomBytes(30000, 3)},
        // The change of character makes the ratio fall: clears in mid-group.
        {"text, random, text", concat({textBytes(25000, 4), randomBytes(12000, 5), textBytes(25000, 6)})},
    };
}

// Encode, then expand in random pieces with random room: every chunking
// gives the data back.
TEST(LzwEncoder, RoundTripsThroughTheExpander) {
    // Sums the counters of the width-13 runs over all samples, for the coverage checks after the
    // loops.
    LzwEncodeStats widest;
    for (const Sample& sample : samples()) {
        for (unsigned maxWidth : {9u, 10u, 11u, 12u, 13u}) {
            SCOPED_TRACE(std::string(sample.name) + ", width " + std::to_string(maxWidth));
            // The method-8 output starts with one byte holding maxWidth, and its codes are
            // expanded with run-length on after skipping that byte. The plain encodeLzw output has
            // no header byte and is expanded without run-length.
            const std::vector<uint8_t> method8 = pack::packMethod8(sample.data, maxWidth);
            ASSERT_FALSE(method8.empty());
            EXPECT_EQ(method8[0], maxWidth);
            LzwEncodeStats stats;
            const std::vector<uint8_t> plain = pack::encodeLzw(sample.data, maxWidth, &stats);
            if (maxWidth == 13) {
                widest.codesWithFullDictionary += stats.codesWithFullDictionary;
                widest.clearsMidGroup += stats.clearsMidGroup;
            }
            for (uint32_t seed = 1; seed <= 2; ++seed) {
                const auto feeding = test::randomFeeding(seed * 100 + maxWidth, seed == 1 ? 7 : 2000);
                EXPECT_EQ(expand(std::span(method8).subspan(1), maxWidth, true, feeding).output,
                          sample.data);
                EXPECT_EQ(expand(plain, maxWidth, false, feeding).output, sample.data);
            }
        }
    }
    // The samples must reach the cases that matter at the widest codes.
    EXPECT_GT(widest.codesWithFullDictionary, 0u);
    EXPECT_GT(widest.clearsMidGroup, 0u);
}

// Widths of 8 or less leave no room for dictionary entries, so each input byte becomes one 9-bit
// code. For the 3500 bytes here that is 31500 bits, or (31500 + 7) / 8 = 3938 bytes. Width 14 is
// rejected by both entry points.
TEST(LzwEncoder, NarrowMaximumWidthsWriteOnlyByteCodes) {
    const std::vector<uint8_t> data = concat({textBytes(3000, 7), runs(500, 8)});
    for (unsigned maxWidth : {0u, 5u, 8u}) {
        SCOPED_TRACE(maxWidth);
        LzwEncodeStats stats;
        const std::vector<uint8_t> packed = pack::encodeLzw(data, maxWidth, &stats);
        EXPECT_EQ(stats.codes, data.size());
        EXPECT_EQ(stats.clears, 0u);
        EXPECT_EQ(packed.size(), (data.size() * 9 + 7) / 8);
        EXPECT_EQ(expandWhole(packed, maxWidth), data);
    }
    EXPECT_THROW(pack::encodeLzw(data, 14), std::invalid_argument);
    EXPECT_THROW(pack::packMethod8(data, 14), std::invalid_argument);
}

// The last group keeps just the bytes its codes reach, so the padding never
// holds another whole code, whatever the width the stream ends at.
TEST(LzwEncoder, LastGroupHoldsNoSpuriousCode) {
    // The bytes are distinct letters, so nothing repeats and each byte is its own 9-bit code. One
    // byte packs into 2 bytes, and eight bytes make 72 bits, which is exactly 9 bytes.
    for (size_t count = 1; count <= 8; ++count) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> data;
        for (size_t i = 0; i < count; ++i) data.push_back(static_cast<uint8_t>('A' + i));
        EXPECT_EQ(pack::encodeLzw(data, 13).size(), (count * 9 + 7) / 8);
    }

    struct Ending {
        unsigned maxWidth;
        size_t prefix;  // random bytes enough to reach the width, too few to clear
        unsigned width;
    };
    // The prefix length in each row reaches the listed width without causing a clear. The 16 tail
    // lengths then move the end of the stream through different places in its last group.
    const Ending endings[] = {{9, 100, 9},     {9, 400, 10},     {10, 400, 10},
                              {11, 900, 11},   {12, 2300, 12},   {13, 4900, 13}};
    for (const Ending& ending : endings) {
        for (size_t tail = 0; tail < 16; ++tail) {
            SCOPED_TRACE(testing::Message() << "width " << ending.maxWidth << ", tail " << tail);
            const std::vector<uint8_t> data = randomBytes(ending.prefix + tail, 9);
            LzwEncodeStats stats;
            const std::vector<uint8_t> packed = pack::encodeLzw(data, ending.maxWidth, &stats);
            ASSERT_EQ(stats.widestCode, ending.width);
            ASSERT_EQ(stats.clears, 0u);
            EXPECT_EQ(expandWhole(packed, ending.maxWidth), data);
        }
    }
}

// 200000 bytes of text fill the 13-bit dictionary without ever triggering a clear. Random bytes
// after text lower the ratio and must cause at least one clear.
TEST(LzwEncoder, ClearsOnlyWhenTheRatioFalls) {
    LzwEncodeStats stats;
    pack::encodeLzw(textBytes(200000, 10), 13, &stats);
    EXPECT_GT(stats.codesWithFullDictionary, 0u);
    EXPECT_EQ(stats.clears, 0u);

    pack::encodeLzw(concat({textBytes(40000, 11), randomBytes(20000, 12)}), 13, &stats);
    EXPECT_GE(stats.clears, 1u);
}

// Told where, the encoder clears at the first code boundary at or past each
// point, full dictionary or not, and never by the ratio.
TEST(LzwEncoder, ClearsExactlyWhereTold) {
    const std::vector<uint8_t> data = concat({textBytes(40000, 13), randomBytes(20000, 14)});
    for (unsigned maxWidth : {9u, 13u}) {
        SCOPED_TRACE(maxWidth);
        LzwEncodeStats stats;
        // 100 and 5000 each give a clear. The repeated 5000 adds none, 30001 gives one, and
        // 1000000 lies past the end of the 60000 bytes, which makes 3 clears in all.
        const std::vector<size_t> points = {100, 5000, 5000, 30001, 1000000};
        const std::vector<uint8_t> packed = pack::encodeLzwClearingAt(data, maxWidth, points, &stats);
        EXPECT_EQ(stats.clears, 3u);
        EXPECT_EQ(expand(packed, maxWidth, false, test::randomFeeding(maxWidth, 7)).output, data);

        // With no points there are no clears at all. The last argument puts 0xAB in front of the
        // stream, and that byte is skipped before expanding.
        const std::vector<uint8_t> none = pack::encodeLzwClearingAt(data, maxWidth, {}, &stats, nullptr, {0xAB});
        EXPECT_EQ(stats.clears, 0u);
        ASSERT_FALSE(none.empty());
        EXPECT_EQ(none[0], 0xAB);
        EXPECT_EQ(expandWhole(std::span(none).subspan(1), maxWidth), data);
    }
}

// The search's size is what the encoder then writes, every clear ends its
// group, and where the data changes character it does at least as well as
// the ratio rule.
TEST(LzwClearSearch, PlansItsExactSizeInWholeGroups) {
    // Adds a four-part sample whose character changes three times. For every case and width,
    // encoding at the planned points must give exactly the planned byte count and one clear per
    // point, none in mid-group, and a stream that expands back to the data.
    std::vector<Sample> cases = samples();
    cases.push_back({"text, random, text, runs",
                     concat({textBytes(40000, 15), randomBytes(20000, 16), textBytes(40000, 17), runs(30000, 18)})});
    for (const Sample& sample : cases) {
        for (unsigned maxWidth : {9u, 13u}) {
            SCOPED_TRACE(std::string(sample.name) + ", width " + std::to_string(maxWidth));
            const pack::ClearPlan plan = pack::searchClearPoints(sample.data, maxWidth);
            LzwEncodeStats stats;
            const std::vector<uint8_t> packed = pack::encodeLzwClearingAt(sample.data, maxWidth, plan.points, &stats);
            EXPECT_EQ(packed.size(), plan.bytes);
            EXPECT_EQ(stats.clears, plan.points.size());
            EXPECT_EQ(stats.clearsMidGroup, 0u);
            EXPECT_EQ(expand(packed, maxWidth, false, test::randomFeeding(maxWidth + 50, 2000)).output, sample.data);
        }
    }
    // For data that changes character, the search must choose at least one clear and must pack no
    // larger than the ratio rule alone. Width 8 is rejected by the search, even though encodeLzw
    // accepts it.
    const std::vector<uint8_t>& changing = cases.back().data;
    const pack::ClearPlan plan = pack::searchClearPoints(changing, 13);
    EXPECT_GE(plan.points.size(), 1u);
    EXPECT_LE(plan.bytes, pack::encodeLzw(changing, 13).size());
    EXPECT_THROW(pack::searchClearPoints(changing, 8), std::invalid_argument);
}

// Method 9 must pack the corpus files about as well as the independent
// implementation did: within 2% of its sizes.
TEST(LzwEncoder, Method9PacksTheCorpusAsWellAsItsReference) {
    std::ifstream manifest(test::corpusPath("method9/MANIFEST"));
    ASSERT_TRUE(manifest);
    std::string line;
    size_t files = 0;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string name, label;
        unsigned method = 0;
        size_t original = 0, packedSize = 0;
        // A manifest line holds a name, the method and the original and packed sizes, each number
        // after a label word. All the labels are read into one string and ignored.
        fields >> name >> label >> method >> label >> original >> label >> packedSize;
        ASSERT_TRUE(fields) << line;
        SCOPED_TRACE(name);
        const std::vector<uint8_t> data = test::readFileBytes(test::corpusPath("expected/" + name));
        const std::vector<uint8_t> packed = pack::packMethod9(data);
        // The packed size may be at most 102% of the reference size: with a reference of 1000
        // bytes, up to 1020 passes.
        EXPECT_LE(packed.size() * 100, packedSize * 102) << "reference packs to " << packedSize;
        EXPECT_EQ(expandWhole(packed, 13), data);
        ++files;
    }
    // A manifest with no lines would otherwise pass without testing anything.
    EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace vx
