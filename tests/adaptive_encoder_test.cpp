/*
 * Checks packMethod10 against the adaptive expander. It pins the exact bytes for one worked text
 * and round-trips small inputs and a long varied one. The encoder's statistics must show that the
 * long input reaches both layouts and reuses table entries. On a corpus, the packed sizes must be
 * no larger than a reference packer's. Every decode goes through expandAll, which runs a freshly
 * initialised state block through the shared expander harness under a chosen feeding of input
 * chunks.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "expanders/adaptive_expander.h"
#include "packer/adaptive_encoder.h"
#include "tests/support/expander_harness.h"
#include "tests/support/test_files.h"

namespace vx::pack {
namespace {

using test::bytesOf;

// The block starts full of 0x5A, so any field adaptiveInit leaves unset holds garbage rather than
// zero. The output is returned even when the run never reports the member finished.
std::vector<uint8_t> expandAll(std::span<const uint8_t> packed, const test::Feeding& feeding) {
    std::vector<uint8_t> state(adaptiveStateSize(), 0x5A);
    adaptiveInit(state.data());
    const test::ExpansionRun run = test::runExpander(
        [&](const uint8_t* in, uint16_t* inCount, uint8_t* out, uint16_t* room, uint16_t last) {
            return adaptiveExpand(in, inCount, out, room, state.data(), last);
        },
        packed, feeding);
    EXPECT_TRUE(run.finished);
    return run.output;
}

TEST(AdaptiveEncoder, SmallInputs) {
    // The greedy items for this text are those of the worked example, whose
    // end item is left out: the bytes end after the last literal's bits.
    EXPECT_EQ(packMethod10(bytesOf("ABABxxxxx")), (std::vector<uint8_t>{0x82, 0x08, 0x0D, 0x0F, 0xA4, 0x02}));
    // These six bytes are the expander test's seven-byte worked example without the end item: byte
    // 5 lacks the end item's first bit, 0x80, and the seventh byte is gone. They still expand to
    // the whole text.
    EXPECT_EQ(expandAll(std::vector<uint8_t>{0x82, 0x08, 0x0D, 0x0F, 0xA4, 0x02}, test::wholeFeeding()),
              bytesOf("ABABxxxxx"));
    EXPECT_EQ(packMethod10({}), std::vector<uint8_t>{});
    // The cases are one byte, a lone 0x90 (the expander's run-length marker), runs of 300 and 1000
    // equal bytes, and a repeating pair, each decoded under the harness's byte-wise feeding.
    for (const std::vector<uint8_t>& data :
         {bytesOf("Q"), std::vector<uint8_t>{0x90}, std::vector<uint8_t>(300, 0x90),
          std::vector<uint8_t>(1000, 0), bytesOf("abababababababababababab")}) {
        EXPECT_EQ(expandAll(packMethod10(data), test::bytewiseFeeding(1)), data);
    }
}

// Text from a small vocabulary drives the history to shared mode, noise
// brings it back, and the length recycles the dictionary many times over.
std::vector<uint8_t> variedData(uint32_t seed) {
    std::mt19937 random(seed);
    auto below = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
    std::vector<std::string> words;
    for (int i = 0; i < 400; ++i) {
        std::string word;
        for (uint32_t length = 2 + below(8); length != 0; --length) word += char('a' + below(26));
        words.push_back(word);
    }
    std::vector<uint8_t> data;
    // Appends words from the first vocabulary entries until at least bytes more are present; the
    // last word, run or marker may carry it past. One word in ten ends in a newline, one in fifty
    // is followed by a run of 4 to 303 copies of one byte, and one in forty by a lone 0x90.
    auto text = [&](size_t bytes, uint32_t vocabulary) {
        const size_t end = data.size() + bytes;
        while (data.size() < end) {
            const std::string& word = words[below(vocabulary)];
            data.insert(data.end(), word.begin(), word.end());
            data.push_back(below(10) == 0 ? '\n' : ' ');
            if (below(50) == 0) data.insert(data.end(), 4 + below(300), static_cast<uint8_t>(below(256)));
            if (below(40) == 0) data.push_back(0x90);
        }
    };
    auto noise = [&](size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) data.push_back(static_cast<uint8_t>(below(256)));
    };
    text(60000, 60);
    noise(6000);
    text(150000, 400);
    noise(3000);
    text(40000, 30);
    return data;
}

TEST(AdaptiveEncoder, RoundTripThroughEveryRegime) {
    for (uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        const std::vector<uint8_t> data = variedData(seed);
        AdaptiveEncoderStats stats;
        const std::vector<uint8_t> packed = packMethod10(data, &stats);
        // The small-vocabulary blocks should drive the history into shared mode and the noise
        // should pull it back. Over 259,000 bytes fill the table, so at least 5,000 entries are
        // reused.
        EXPECT_GE(stats.switchesToShared, 2u);
        EXPECT_GE(stats.switchesToFlagged, 1u);
        EXPECT_GE(stats.recycledEntries, 5000u);
        EXPECT_LT(packed.size(), data.size() / 2);
        const std::vector<uint8_t> whole = expandAll(packed, test::wholeFeeding());
        EXPECT_TRUE(whole == data);
        const std::vector<uint8_t> random =
            expandAll(packed, test::randomFeeding(seed * 31, 500, 1, 4096));
        EXPECT_TRUE(random == data);
    }
}

// The files of the independent implementation's archive: ours must pack them
// no larger than it did.
TEST(AdaptiveEncoder, CorpusFilesNoLargerThanTheReference) {
    std::ifstream manifest(test::corpusPath("method10/MANIFEST"));
    ASSERT_TRUE(manifest);
    std::string line;
    int files = 0;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string name, methodWord, originalWord, packedWord;
        int method = 0;
        size_t original = 0;
        size_t reference = 0;
        // A line holds name, word, method, word, original size, word and the reference's packed
        // size; a line that fails to parse all seven is skipped and not counted toward the seven
        // files.
        fields >> name >> methodWord >> method >> originalWord >> original >> packedWord >> reference;
        if (!fields) continue;
        ++files;
        SCOPED_TRACE(name);
        const std::vector<uint8_t> data = test::readFileBytes(test::corpusPath("expected/" + name));
        ASSERT_EQ(data.size(), original);
        const std::vector<uint8_t> packed = packMethod10(data);
        EXPECT_LE(packed.size(), reference);
        std::cout << "  " << name << ": " << packed.size() << " bytes (reference " << reference
                  << ")\n";
        EXPECT_TRUE(expandAll(packed, test::wholeFeeding()) == data);
    }
    EXPECT_EQ(files, 7);
}

}  // namespace
}  // namespace vx::pack
