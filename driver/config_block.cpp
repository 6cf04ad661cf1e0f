#include "driver/config_block.h"

namespace vx {

// Patched in the built file: archiveStart becomes the stub's length, and the
// tool that attaches an archive rewrites both fields. volatile keeps every
// read at run time.
__attribute__((used)) volatile const ConfigImage configImage = {
    VELDORAX_CONFIG_SIGNATURE,
    {0, "VELDORAX.EXE"},
};

ConfigBlock readConfigBlock() {
    ConfigBlock block;
    block.archiveStart = configImage.block.archiveStart;
    for (uint16_t i = 0; i < MEMBER_NAME_SIZE; ++i) {
        block.ownFileName[i] = configImage.block.ownFileName[i];
    }
    block.ownFileName[MEMBER_NAME_SIZE - 1] = '\0';
    return block;
}

}  // namespace vx
