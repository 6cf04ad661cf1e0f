#include "expanders/lzw_expander.h"

#include "expanders/expander_contract.h"
#include "expanders/lzw_state.h"

namespace vx {

uint16_t lzwStateSize() { return static_cast<uint16_t>(sizeof(LzwState)); }

void lzwInit(uint8_t* state, uint16_t maxWidth, uint16_t runLength) {
    LzwState& s = *lzwStateOf(state);
    // Wider members are refused before they get here; the clamp keeps every
    // group within carryBytes and every code within the tables regardless.
    if (maxWidth > LZW_MAX_WIDTH) maxWidth = LZW_MAX_WIDTH;
    LzwWorkRecord& w = s.work;
    w.stackDepth = 0;
    w.firstByte = 0;
    w.currentCode = CLEAR_CODE;
    w.previousCode = 0;
    w.lastByte = 0;
    w.runLength = static_cast<uint8_t>(runLength);
    w.pendingRepeats = 0;
    w.markerSeen = 0;
    w.codeWidth = 9;
    w.maxCode = 0x1FF;
    w.tableLimit = static_cast<int16_t>(1u << maxWidth);
    w.groupBits = 0;
    w.bitOffset = 0;
    w.nextFree = CLEAR_CODE;
    w.groupBytes = 0;
    w.readPointer = nullptr;
    w.nextGroup = nullptr;
    s.resumePoint = LZW_RESUME_START;
    s.maxWidth = maxWidth;
    for (uint16_t b = 0; b < 256; ++b) s.suffixTable[b] = static_cast<uint8_t>(b);
}

namespace {

// The steps of one call; the resume points enter them in the middle.
enum class Step { LoopTest, Process, Emit, EmitRepeat, ReadCode, TakeCode, Carry };

}  // namespace

uint16_t lzwExpand(const uint8_t* input, uint16_t* inputCount, uint8_t* output,
                   uint16_t* outputRoom, uint8_t* state, uint16_t lastChunk) {
    LzwState& s = *lzwStateOf(state);
    uint8_t mask[9];
    mask[8] = 0xFF;
    for (int n = 8; n > 0; --n) mask[n - 1] = static_cast<uint8_t>(mask[n] >> 1);

    LzwWorkRecord w;
    copyWorkingRecord(&w, &s.work, sizeof w);

    const uint16_t handed = *inputCount;
    const uint16_t roomGiven = *outputRoom;
    const bool last = (lastChunk & 0xFF) != 0;
    uint16_t remaining = handed;
    uint16_t room = roomGiven;
    uint8_t* out = output;
    uint16_t depth = w.stackDepth;
    uint8_t* const stack = s.decodeStack;

    // The member is over: every byte handed over counts as consumed and
    // nothing is stored back.
    auto finish = [&]() -> uint16_t {
        *outputRoom = static_cast<uint16_t>(out - output);
        return 1;
    };
    auto suspend = [&](LzwResumePoint point) -> uint16_t {
        w.stackDepth = depth;
        s.resumePoint = point;
        copyWorkingRecord(&s.work, &w, sizeof w);
        *inputCount = static_cast<uint16_t>(handed - remaining);
        *outputRoom = static_cast<uint16_t>(out - output);
        return 0;
    };
    // A group of length bytes begins at readPointer.
    auto beginGroup = [&](uint16_t length) {
        w.bitOffset = 0;
        w.groupBits = static_cast<int16_t>(8 * length - w.codeWidth + 1);
    };

    Step step;
    switch (s.resumePoint) {
        case LZW_RESUME_START:
            w.nextGroup = input;
            step = Step::LoopTest;
            break;
        case LZW_RESUME_EMIT_STRING: step = Step::Emit; break;
        case LZW_RESUME_EMIT_REPEAT: step = Step::EmitRepeat; break;
        case LZW_RESUME_CARRY: step = Step::Carry; break;
        default: step = Step::LoopTest; break;
    }

    for (;;) {
        switch (step) {
            case Step::LoopTest:
                if (room == 0) {
                    if (remaining == 0 && last) return finish();
                    return suspend(LZW_RESUME_CODE_READY);
                }
                step = Step::Process;
                break;

            case Step::Process: {
                int16_t n = w.currentCode;
                if (n == CLEAR_CODE) {
                    w.nextFree = CLEAR_CODE;
                    w.codeWidth = 9;
                    w.maxCode = 0x1FF;
                    w.groupBits = 0;
                    step = Step::ReadCode;
                    break;
                }
                // The stack is empty here: emission ran it dry before this code was read.
                depth = 0;
                if (n >= w.nextFree) {
                    stack[depth++] = static_cast<uint8_t>(w.firstByte);
                    n = w.previousCode;
                    if (n >= w.nextFree) return finish();
                }
                // A damaged stream can chain into a loop or into leftovers of
                // another member: a walk longer than the stack, or one that
                // leaves the table, ends the member like a damaged code.
                while (n >= CLEAR_CODE) {
                    if (depth >= LZW_STACK_SIZE - 1) return finish();
                    stack[depth++] = s.suffixTable[n];
                    n = static_cast<int16_t>(s.prefixTable[n]);
                    if (static_cast<uint16_t>(n) >= LZW_TABLE_SIZE) return finish();
                }
                w.firstByte = s.suffixTable[n];
                stack[depth++] = static_cast<uint8_t>(w.firstByte);

                if (w.nextFree < w.tableLimit) {
                    s.prefixTable[w.nextFree] = static_cast<uint16_t>(w.previousCode);
                    s.suffixTable[w.nextFree] = static_cast<uint8_t>(w.firstByte);
                    ++w.nextFree;
                    if (w.nextFree > w.maxCode) {
                        ++w.codeWidth;
                        w.maxCode = w.codeWidth == static_cast<int16_t>(s.maxWidth)
                                        ? w.tableLimit
                                        : static_cast<int16_t>((1 << w.codeWidth) - 1);
                        w.groupBits = 0;
                    }
                }
                w.previousCode = w.currentCode;
                step = Step::Emit;
                break;
            }

            case Step::Emit:
                if (w.runLength == 0) {
                    while (depth != 0 && room != 0) {
                        *out++ = stack[--depth];
                        --room;
                    }
                } else {
                    bool repeat = false;
                    while (depth != 0 && room != 0) {
                        const uint8_t p = stack[--depth];
                        if (w.markerSeen != 0) {
                            if (p == 0) {
                                *out++ = REPEAT_MARKER;
                                --room;
                                w.markerSeen = 0;
                            } else {
                                w.pendingRepeats = static_cast<uint16_t>(p - 1);
                                repeat = true;
                                break;
                            }
                        } else if (p == REPEAT_MARKER) {
                            w.markerSeen = 1;
                        } else {
                            *out++ = p;
                            --room;
                            w.lastByte = p;
                        }
                    }
                    if (repeat) {
                        step = Step::EmitRepeat;
                        break;
                    }
                }
                if (depth != 0) return suspend(LZW_RESUME_EMIT_STRING);
                step = Step::ReadCode;
                break;

            case Step::EmitRepeat: {
                const auto copy = static_cast<uint8_t>(w.lastByte);
                if (w.pendingRepeats > room) {
                    w.pendingRepeats = static_cast<uint16_t>(w.pendingRepeats - room);
                    for (; room != 0; --room) *out++ = copy;
                    return suspend(LZW_RESUME_EMIT_REPEAT);
                }
                room = static_cast<uint16_t>(room - w.pendingRepeats);
                for (; w.pendingRepeats != 0; --w.pendingRepeats) *out++ = copy;
                w.markerSeen = 0;
                step = Step::Emit;
                break;
            }

            case Step::ReadCode:
                if (w.bitOffset >= w.groupBits) {
                    w.readPointer = w.nextGroup;
                    remaining = static_cast<uint16_t>(remaining - w.groupBytes);
                    uint16_t length = static_cast<uint16_t>(w.codeWidth);
                    if (remaining < length) {
                        if (!last) {
                            for (uint16_t i = 0; i < remaining; ++i) s.carryBytes[i] = w.readPointer[i];
                            s.carryCount = remaining;
                            remaining = 0;
                            return suspend(LZW_RESUME_CARRY);
                        }
                        // A last group of a single byte holds no code.
                        if (remaining < 2) return finish();
                        length = remaining;
                    }
                    w.nextGroup = w.readPointer + length;
                    w.groupBytes = length;
                    beginGroup(length);
                }
                step = Step::TakeCode;
                break;

            case Step::TakeCode: {
                const uint16_t r = static_cast<uint16_t>(w.bitOffset) & 7;
                const uint8_t* p = w.readPointer;
                uint16_t code = static_cast<uint16_t>(*p++ >> r);
                uint16_t got = static_cast<uint16_t>(8 - r);
                uint16_t need = static_cast<uint16_t>(w.codeWidth - got);
                if (need >= 8) {
                    code = static_cast<uint16_t>(code | (*p++ << got));
                    got = static_cast<uint16_t>(got + 8);
                    need = static_cast<uint16_t>(need - 8);
                }
                if (need > 0) code = static_cast<uint16_t>(code | ((*p & mask[need]) << got));
                w.readPointer = p;
                w.bitOffset = static_cast<int16_t>(w.bitOffset + w.codeWidth);
                w.currentCode = static_cast<int16_t>(code);
                step = Step::LoopTest;
                break;
            }

            case Step::Carry: {
                // The group begun in an earlier call is completed from this input.
                uint16_t length = static_cast<uint16_t>(w.codeWidth);
                const uint16_t k = static_cast<uint16_t>(length - s.carryCount);
                const uint16_t take = k <= remaining ? k : remaining;
                for (uint16_t i = 0; i < take; ++i) s.carryBytes[s.carryCount + i] = input[i];
                w.nextGroup = input + take;
                w.groupBytes = take;
                if (take < k) {
                    s.carryCount = static_cast<uint16_t>(s.carryCount + take);
                    if (!last) {
                        remaining = 0;
                        return suspend(LZW_RESUME_CARRY);
                    }
                    if (s.carryCount < 2) return finish();
                    length = s.carryCount;
                }
                w.readPointer = s.carryBytes;
                beginGroup(length);
                step = Step::TakeCode;
                break;
            }
        }
    }
}

}  // namespace vx
