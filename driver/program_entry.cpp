#include "driver/program_entry.h"

#include "driver/extraction_context.h"
#include "platform/dos_calls.h"

namespace vx {

uint8_t runExtractor() { return static_cast<uint8_t>(readConfigBlock().archiveStart != 0); }

void programEntry() { dos::terminate(runExtractor()); }

}  // namespace vx
