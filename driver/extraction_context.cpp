#include "driver/extraction_context.h"

namespace vx {

ExtractionContext context;

}  // namespace vx
