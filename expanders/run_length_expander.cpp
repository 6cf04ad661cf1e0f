#include "expanders/run_length_expander.h"

#include "expanders/expander_contract.h"

namespace vx {

// lastByte starts at 0: a repeat at the very start of the run copies zeros.
RunLengthState runLengthState = {0, 0, 0};

void rleReset() {
    runLengthState.markerSeen = 0;
    runLengthState.pendingRepeats = 0;
}

namespace {

// Below this a byte loop beats a call of the block copy.
constexpr uint16_t SHORT_SPAN = 16;
// Up to this many copies are written eight at a time when the room allows.
constexpr uint16_t SHORT_RUN = 64;

// Several bytes are taken in one word, the first of them in its low end.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

constexpr uint64_t EVERY_BYTE_01 = 0x0101010101010101ULL;
constexpr uint64_t EVERY_BYTE_80 = 0x8080808080808080ULL;

// count copies of byte, with room bytes free at out. A short run goes out
// eight bytes a move when the room has seven to spare behind it: the bytes
// past the run lie inside the room, where the next output or nothing will
// be written.
uint8_t* writeCopies(uint8_t* out, uint8_t byte, uint16_t count, uint16_t room) {
    if (count <= SHORT_RUN && count + 7 <= room) {
        const uint64_t pattern = EVERY_BYTE_01 * byte;
        for (uint16_t i = 0; i < count; i = static_cast<uint16_t>(i + 8)) {
            __builtin_memcpy(out + i, &pattern, sizeof pattern);
        }
    } else {
        __builtin_memset(out, byte, count);
    }
    return out + count;
}

// Offset of the first REPEAT_MARKER among count bytes, or count. Eight bytes
// a step: the lowest byte flagged by the zero-byte test of (word XOR marker)
// is always a true match.
inline uint16_t findMarker(const uint8_t* bytes, uint16_t count) {
    uint16_t i = 0;
    for (; i + 8 <= count; i = static_cast<uint16_t>(i + 8)) {
        uint64_t word;
        __builtin_memcpy(&word, bytes + i, sizeof word);
        const uint64_t x = word ^ (EVERY_BYTE_01 * REPEAT_MARKER);
        const uint64_t found = (x - EVERY_BYTE_01) & ~x & EVERY_BYTE_80;
        if (found != 0) return static_cast<uint16_t>(i + (__builtin_ctzll(found) >> 3));
    }
    for (; i < count; ++i) {
        if (bytes[i] == REPEAT_MARKER) return i;
    }
    return count;
}

}  // namespace

uint16_t rleExpand(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                   uint16_t* outputRoom, uint16_t lastChunk) {
    // The state in locals while the call runs: a byte stored to the output
    // could otherwise be taken to change it.
    RunLengthState s = runLengthState;
    const uint16_t roomGiven = *outputRoom;
    const uint16_t available = *inputCount;
    uint16_t room = roomGiven;
    uint16_t left = available;
    uint8_t* out = output;

    // Copies owed from a repeat that did not fit last time come first.
    if (s.pendingRepeats != 0) {
        const uint16_t now = s.pendingRepeats > room ? room : s.pendingRepeats;
        out = writeCopies(out, static_cast<uint8_t>(s.lastByte), now, room);
        s.pendingRepeats = static_cast<uint16_t>(s.pendingRepeats - now);
        room = static_cast<uint16_t>(room - now);
    }

    // A repeat: its count byte b, the marker already taken.
    auto repeat = [&](uint8_t b) {
        if (b == 0) {
            *out++ = REPEAT_MARKER;
            --room;
        } else {
            const uint16_t owed = static_cast<uint16_t>(b - 1);
            const uint16_t now = owed > room ? room : owed;
            out = writeCopies(out, static_cast<uint8_t>(s.lastByte), now, room);
            room = static_cast<uint16_t>(room - now);
            s.pendingRepeats = static_cast<uint16_t>(owed - now);
        }
    };

    while (room != 0 && left != 0) {
        if (s.markerSeen != 0) {
            const uint8_t b = *input++;
            --left;
            s.markerSeen = 0;
            repeat(b);
            continue;
        }
        if (*input == REPEAT_MARKER) {
            if (left >= 2) {
                // The marker writes nothing, so room is still left for its count.
                const uint8_t b = input[1];
                input += 2;
                left = static_cast<uint16_t>(left - 2);
                repeat(b);
            } else {
                ++input;
                --left;
                s.markerSeen = 1;
            }
            continue;
        }
        // Plain bytes up to the next marker, as far as both counts allow, go
        // out in one copy; each of them would have become lastByte in turn.
        const uint16_t span = findMarker(input, room < left ? room : left);
        if (span < SHORT_SPAN) {
            for (uint16_t i = 0; i < span; ++i) out[i] = input[i];
        } else {
            __builtin_memcpy(out, input, span);
        }
        s.lastByte = input[span - 1];
        out += span;
        input += span;
        room = static_cast<uint16_t>(room - span);
        left = static_cast<uint16_t>(left - span);
    }

    runLengthState = s;
    *inputCount = static_cast<uint16_t>(available - left);
    *outputRoom = static_cast<uint16_t>(roomGiven - room);
    return (left == 0 && (lastChunk & 0xFF) != 0 && s.pendingRepeats == 0) ? 1 : 0;
}

}  // namespace vx
