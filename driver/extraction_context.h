// The process-wide variables of the extractor.
#pragma once

#include <cstdint>

#include "driver/archive_format.h"

namespace vx {

struct ExtractionContext {
    uint16_t archiveHandle;
    uint16_t inputSegment;
    uint16_t inputSize;
    uint16_t outputHandle;
    uint16_t outputSegment;
    uint16_t outputSize;
    uint16_t stateSegment;
    MemberHeader header;
};

extern ExtractionContext context;

}  // namespace vx
