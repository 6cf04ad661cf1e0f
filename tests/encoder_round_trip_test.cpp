// Every encoder on the benchmark's kinds of data, through the extractor's own
// expanders; and the automatic choice, with its trials on several cores and
// stopped early, against the smallest of the methods packed one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bench/bench_data.h"
#include "driver/archive_format.h"
#include "packer/adaptive_encoder.h"
#include "packer/archive_tester.h"
#include "packer/archive_writer.h"
#include "packer/lzw_clear_search.h"
#include "packer/lzw_encoder.h"
#include "packer/member_packer.h"
#include "packer/rle_encoder.h"

namespace vx::test {
namespace {

// Above the size from which the trials run on threads and the data is sampled.
constexpr size_t SIZE = 300 * 1024;

bool expands(uint8_t method, std::span<const uint8_t> data, const std::vector<uint8_t>& packed) {
    static pack::ArchiveTester tester;
    tester.restoreRunLength(RunLengthState{0, 0, 0});
    const MemberHeader header = pack::makeMemberHeader("F", method, data, packed, 0, 0);
    return tester.test(header, packed).verdict == pack::MemberVerdict::Sound;
}

class EncoderRoundTrip : public ::testing::TestWithParam<bench::DataKind> {};

TEST_P(EncoderRoundTrip, EveryMethodExpandsToTheData) {
    const std::vector<uint8_t> data = bench::makeBenchData(GetParam(), SIZE);
    size_t smallest = data.size();
    for (const uint8_t method : {METHOD_RUN_LENGTH, METHOD_LZW, METHOD_ADAPTIVE}) {
        const std::vector<uint8_t> packed = pack::packWithMethod(method, data);
        EXPECT_TRUE(expands(method, data, packed)) << "method " << int{method};
        smallest = std::min(smallest, packed.size());
    }
    for (unsigned width = 9; width <= 13; ++width) {
        const std::vector<uint8_t> packed = pack::packMethod8(data, width);
        EXPECT_TRUE(expands(METHOD_LZW_RLE, data, packed)) << "width " << width;
        if (width == 13) smallest = std::min(smallest, packed.size());
    }

    const auto chosen = pack::packCandidates(data, pack::MethodChoice{}, pack::Effort::Normal);
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(chosen.front().packed.size(), smallest);
    EXPECT_TRUE(expands(chosen.front().method, data, chosen.front().packed));
    EXPECT_TRUE(std::any_of(chosen.begin(), chosen.end(),
                            [](const pack::PackedMember& c) { return c.method == METHOD_STORED; }));
}

// Shorter strings make entries that copy held ones, which the expanders
// must follow; the best effort keeps the greedy packing where it is smaller.
TEST_P(EncoderRoundTrip, FlexibleParsingExpandsToTheData) {
    const std::vector<uint8_t> data = bench::makeBenchData(GetParam(), SIZE);
    const std::vector<uint8_t> runs = pack::encodeRunLength(data);
    const auto flexible = pack::Parsing::Flexible;
    EXPECT_TRUE(expands(METHOD_LZW_RLE, data, pack::packMethod8FromRuns(runs, 13, nullptr, flexible)));
    EXPECT_TRUE(expands(METHOD_LZW_RLE, data, pack::packMethod8FromRuns(runs, 10, nullptr, flexible)));
    EXPECT_TRUE(expands(METHOD_LZW, data, pack::packMethod9(data, nullptr, flexible)));
    EXPECT_TRUE(expands(METHOD_LZW, data, pack::packMethod9(data, nullptr, flexible, {1024, 0.01})));
    EXPECT_TRUE(expands(METHOD_ADAPTIVE, data, pack::packMethod10FromRuns(runs, nullptr, nullptr, flexible)));

    const auto normal = pack::packCandidates(data, pack::MethodChoice{}, pack::Effort::Normal);
    const auto best = pack::packCandidates(data, pack::MethodChoice{}, pack::Effort::Best);
    ASSERT_FALSE(best.empty());
    EXPECT_LE(best.front().packed.size(), normal.front().packed.size());
    EXPECT_TRUE(expands(best.front().method, data, best.front().packed));
}

// Clears placed by search, as the best effort tries them.
TEST_P(EncoderRoundTrip, SearchedClearsExpandToTheData) {
    const std::vector<uint8_t> data = bench::makeBenchData(GetParam(), SIZE);
    const std::vector<uint8_t> runs = pack::encodeRunLength(data);
    const std::vector<uint8_t> method8 = pack::packMethod8ClearingBySearch(runs, 13);
    EXPECT_EQ(method8.size(), 1 + pack::searchClearPoints(runs, 13).bytes);
    EXPECT_TRUE(expands(METHOD_LZW_RLE, data, method8));
    const std::vector<uint8_t> method9 = pack::packMethod9ClearingBySearch(data);
    EXPECT_EQ(method9.size(), pack::searchClearPoints(data, 13).bytes);
    EXPECT_TRUE(expands(METHOD_LZW, data, method9));
}

INSTANTIATE_TEST_SUITE_P(DataSets, EncoderRoundTrip, ::testing::ValuesIn(bench::ALL_DATA_KINDS),
                         [](const auto& kind) { return std::string(bench::nameOf(kind.param)); });

}  // namespace
}  // namespace vx::test
