/*
 * Sizes one far buffer from the DOS free memory. allocateBuffer first asks for 0xFFFF paragraphs
 * to learn the largest free block. It then takes that block's share for the given divisor, minus a
 * reserve, rounded down to 32 paragraphs and capped. Finally it allocates that many paragraphs.
 * Every failure is reported through reportNoMemory and returns a zero-size buffer.
 */
#include "console/buffer_sizing.h"

#include "console/dos_messages.h"
#include "platform/dos_calls.h"

namespace vx {

namespace {

constexpr uint16_t ASK_FOR_LARGEST = 0xFFFF;
constexpr uint16_t SHARE_LEFT_UNTAKEN = 375;
constexpr uint16_t MIN_PARAGRAPHS = 62;
constexpr uint16_t MAX_PARAGRAPHS = 4064;

}  // namespace

FarBuffer allocateBuffer(uint16_t divisor) {
    // A request that cannot be met answers with the largest free block.
    const DosResult probe = dos::allocateMemory(ASK_FOR_LARGEST);
    // If the oversized request succeeds anyway, 0xFFFF paragraphs is taken as the largest block.
    const uint16_t largest = probe.error == DOS_OK ? ASK_FOR_LARGEST : probe.value;
    const uint16_t share = static_cast<uint16_t>(largest / divisor);
    // A share below the reserve would go negative when the reserve is subtracted, so it counts as
    // no memory.
    if (share < SHARE_LEFT_UNTAKEN) {
        reportNoMemory();
        return {0, 0};
    }
    // Subtracts the reserve and clears the low five bits. For example, largest 10,000 with divisor
    // 4 gives a share of 2,500, then 2,125, then 2,112 paragraphs.
    uint16_t paragraphs = static_cast<uint16_t>((share - SHARE_LEFT_UNTAKEN) & ~uint16_t{31});
    // Results are multiples of 32, so passing this check means at least 64 paragraphs.
    if (paragraphs < MIN_PARAGRAPHS) {
        reportNoMemory();
        return {0, 0};
    }
    // The cap of 4,064 paragraphs is 65,024 bytes, which still fits the uint16_t size below.
    if (paragraphs > MAX_PARAGRAPHS) paragraphs = MAX_PARAGRAPHS;
    const DosResult block = dos::allocateMemory(paragraphs);
    if (block.error != DOS_OK) {
        reportNoMemory();
        return {0, 0};
    }
    // Converts paragraphs to bytes. The segment of the block comes from the second allocation.
    return {static_cast<uint16_t>(paragraphs * PARAGRAPH_SIZE), block.value};
}

}  // namespace vx
