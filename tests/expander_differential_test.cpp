// Each fast path against its machine: the same member run side by side, the
// machine alone and the normal path, on encoded, random and damaged streams
// with random chunks and room, must give the same result, consume the same
// bytes and write the same bytes at every call.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "expanders/adaptive_expander.h"
#include "expanders/expander_contract.h"
#include "expanders/lzw_expander.h"
#include "packer/adaptive_encoder.h"
#include "packer/lzw_encoder.h"
#include "tests/support/expander_harness.h"
#include "tests/support/feeding_table.h"
#include "tests/support/side_by_side.h"

namespace vx {
namespace {

std::vector<uint8_t> randomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// Words, where codes win and strings grow long; runs of one byte, 0x90
// among them; random bytes, where literals win, with many markers. Enough of each to fill
// the dictionaries, so that LZW clears and the adaptive table recycles.
std::vector<uint8_t> sampleData(uint32_t seed) {
    static const char* const words[] = {"the ", "table ", "is ", "full ", "and ", "entries ",
                                        "recycle ", "code ", "string.\r\n"};
    std::mt19937 random(seed);
    std::vector<uint8_t> data;
    for (int stretch = 0; stretch < 6; ++stretch) {
        switch (stretch % 3) {
            case 0:
                for (int i = 0; i < 1500; ++i) {
                    const std::string word = words[random() % std::size(words)];
                    data.insert(data.end(), word.begin(), word.end());
                }
                break;
            case 1:
                for (int i = 0; i < 60; ++i) {
                    const uint8_t value = random() % 3 == 0 ? 0x90 : static_cast<uint8_t>(random() % 4);
                    data.insert(data.end(), random() % 400 + 1, value);
                }
                break;
            default:
                // Markers among them, which literals have to carry.
                for (int i = 0; i < 5000; ++i) {
                    data.push_back(random() % 16 == 0 ? 0x90 : static_cast<uint8_t>(random()));
                }
        }
    }
    return data;
}

// A few bytes changed, or the stream cut short: what damaged members look like.
std::vector<uint8_t> damaged(std::vector<uint8_t> packed, uint32_t seed) {
    std::mt19937 random(seed);
    if (packed.empty()) return packed;
    if (seed % 4 == 0) {
        packed.resize(random() % packed.size());
        return packed;
    }
    for (int i = 0; i < 1 + static_cast<int>(seed % 5); ++i) {
        packed[random() % packed.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
    }
    return packed;
}

struct Stream {
    std::string name;
    std::vector<uint8_t> packed;
};

// Runs a member side by side under every feeding; start lays out the block.
template <typename Start>
void expectSameCalls(ExpanderStep step, uint16_t blockSize, const Stream& stream, Start start) {
    SCOPED_TRACE(stream.name);
    uint32_t leftoverSeed = 77;
    bool differed = false;
    test::forEachFeeding(test::MemberSize::Large, [&](const std::string&, const test::Feeding& feeding) {
        if (differed) return;
        // Leftovers of another member, as a real run has them.
        std::vector<uint8_t> block = randomBytes(blockSize, leftoverSeed++);
        start(block.data());
        test::SideBySide pair(step, block);
        test::runExpander(pair.bound(), stream.packed, feeding, size_t{1} << 30);
        differed = pair.differed();
    });
}

struct LzwMember {
    unsigned maxWidth;
    bool runLength;
};

// Codes LSB first in groups of eight, as the expander reads them.
class CodeWriter {
public:
    void put(unsigned code, unsigned width) {
        for (unsigned i = 0; i < width; ++i, ++bit_) {
            if (bit_ % 8 == 0) bytes_.push_back(0);
            if ((code >> i) & 1) bytes_.back() |= static_cast<uint8_t>(1u << (bit_ % 8));
        }
        codesInGroup_ = (codesInGroup_ + 1) % 8;
    }
    // Where the width changes or a clear comes, the group ends.
    void endGroup(unsigned width) {
        while (codesInGroup_ != 0) put(0, width);
    }
    std::vector<uint8_t> bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t bit_ = 0;
    unsigned codesInGroup_ = 0;
};

// Random codes that keep to the member's widths and groups, so that the
// member lives on: mostly codes in the dictionary, some just made (the last
// string and its first byte), clears at about clearsPerMille. At onePast comes the code one
// past the next free one, which becomes previousCode unassigned: the next
// code then makes an entry whose prefix is not assigned yet, or, when it is
// not in the dictionary either (thenUnassigned), ends the member.
std::vector<uint8_t> randomCodes(LzwMember member, size_t count, unsigned clearsPerMille,
                                 uint32_t seed, size_t onePast, bool thenUnassigned) {
    std::mt19937 random(seed);
    const unsigned tableLimit = 1u << member.maxWidth;
    unsigned nextFree = 256, width = 9, maxCode = 511;
    CodeWriter writer;
    for (size_t i = 0; i < count; ++i) {
        const unsigned r = random() % 1000;
        // Any code in the dictionary but the clear code.
        unsigned code = random() % (std::min(nextFree, 1u << width) - 1);
        if (code >= 256) ++code;
        if (r < 60 && nextFree != 256 && nextFree < tableLimit) code = nextFree;
        if (i == onePast && nextFree + 1 <= maxCode) code = nextFree + 1;
        if (i == onePast + 1 && thenUnassigned) code = nextFree;
        if (i != onePast + 1 && r >= 1000 - clearsPerMille) {
            writer.put(256, width);
            writer.endGroup(width);
            nextFree = 256, width = 9, maxCode = 511;
            continue;
        }
        writer.put(code, width);
        if (nextFree < tableLimit && ++nextFree > maxCode) {
            writer.endGroup(width);
            ++width;
            maxCode = width == member.maxWidth ? tableLimit : (1u << width) - 1;
        }
    }
    return writer.bytes();
}

std::vector<Stream> lzwStreams(LzwMember member) {
    std::vector<Stream> streams;
    const std::vector<uint8_t> data = sampleData(1);
    std::vector<uint8_t> packed;
    if (member.runLength) {
        packed = pack::packMethod8(data, member.maxWidth);
        packed.erase(packed.begin());  // the width byte
    } else {
        packed = pack::packMethod9(data);
    }
    streams.push_back({"encoded", packed});
    for (uint32_t d = 1; d <= 5; ++d) {
        streams.push_back({"damaged " + std::to_string(d), damaged(packed, 100 + d)});
    }
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        streams.push_back({"random bytes " + std::to_string(seed), randomBytes(600 * seed, seed)});
    }
    // Long enough to fill the table, then with clears, then with the code
    // one past the next free one somewhere.
    streams.push_back({"random codes", randomCodes(member, 9000, 0, 1, SIZE_MAX, false)});
    for (uint32_t seed = 2; seed <= 9; ++seed) {
        const size_t onePast = seed <= 3 ? SIZE_MAX : 150 * seed;
        streams.push_back({"random codes " + std::to_string(seed),
                           randomCodes(member, 3000, 3, seed, onePast, seed % 2 == 1)});
    }
    return streams;
}

TEST(ExpanderDifferential, LzwFastPathDoesWhatItsMachineDoes) {
    for (const LzwMember member :
         {LzwMember{13, false}, LzwMember{13, true}, LzwMember{10, true}, LzwMember{11, false}}) {
        SCOPED_TRACE("width " + std::to_string(member.maxWidth) +
                     (member.runLength ? ", run-length" : ""));
        for (const Stream& stream : lzwStreams(member)) {
            expectSameCalls(lzwExpand, lzwStateSize(), stream, [&](uint8_t* block) {
                lzwInit(block, static_cast<uint16_t>(member.maxWidth), member.runLength ? 1 : 0);
            });
        }
    }
}

// Bits LSB first, back to back, as method 10 lays out its items.
class BitWriter {
public:
    void put(unsigned value, unsigned width) {
        for (unsigned i = 0; i < width; ++i, ++bit_) {
            if (bit_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(1u << (bit_ % 8));
        }
    }
    std::vector<uint8_t> bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t bit_ = 0;
};

// Random items that keep to the layout and width the expander follows:
// stretches where codes win (the shared layout) and where literals win (the
// flagged one, many of them markers), long enough to fill the table and
// recycle; codes past the table near the end, the end item last.
std::vector<uint8_t> randomItems(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    BitWriter writer;
    unsigned width = 1, widthLimit = 2, highest = 0;
    bool flagged = true, first = true;
    int codes = 0;
    std::vector<uint8_t> history(500, 0);
    size_t historyIndex = 0;
    for (size_t i = 0; i < count; ++i) {
        const bool codesWin = (i / 2500) % 2 == 0;
        const bool isCode = highest != 0 && random() % 10 < (codesWin ? 9u : 2u);
        unsigned code = 0, literal = 0;
        if (isCode) {
            // Past the table near the end alone: an entry made behind one
            // has a broken chain.
            code = 1 + random() % (count - i < 100 && random() % 8 == 0 ? 7935 : highest);
        } else {
            literal = random() % 4 == 0 ? 0x90 : random() % 256;
        }
        if (flagged) {
            writer.put(isCode ? 1 : 0, 1);
            writer.put(isCode ? code : literal, isCode ? width : 8);
        } else {
            writer.put(isCode ? code + 256 : 255 - literal, width);
        }
        if (first) {
            first = false;
            continue;
        }
        codes += (isCode ? 1 : 0) - history[historyIndex];
        history[historyIndex] = isCode ? 1 : 0;
        historyIndex = (historyIndex + 1) % history.size();
        const auto limitFor = [](unsigned w, bool f) { return f ? 1u << w : (1u << w) - 256; };
        if ((codes < 375) != flagged) {
            flagged = !flagged;
            widthLimit = limitFor(width, flagged);
        }
        if (highest < 7935 && ++highest >= widthLimit) widthLimit = limitFor(++width, flagged);
    }
    if (flagged) {
        writer.put(1, 1);
        writer.put(0, width);
    } else {
        writer.put(256, width);
    }
    return writer.bytes();
}

TEST(ExpanderDifferential, AdaptiveFastPathDoesWhatItsMachineDoes) {
    std::vector<Stream> streams;
    for (uint32_t seed = 1; seed <= 2; ++seed) {
        const std::vector<uint8_t> packed = pack::packMethod10(sampleData(seed));
        streams.push_back({"encoded " + std::to_string(seed), packed});
        for (uint32_t d = 1; d <= 5; ++d) {
            streams.push_back({"damaged " + std::to_string(seed) + "." + std::to_string(d),
                               damaged(packed, seed * 100 + d)});
        }
    }
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        streams.push_back({"random bytes " + std::to_string(seed), randomBytes(600 * seed, seed)});
    }
    // The table fills while literals win.
    for (uint32_t seed = 1; seed <= 2; ++seed) {
        streams.push_back({"random items " + std::to_string(seed), randomItems(10000, seed)});
    }
    for (const Stream& stream : streams) {
        expectSameCalls(adaptiveExpand, adaptiveStateSize(), stream, adaptiveInit);
    }
}

}  // namespace
}  // namespace vx
