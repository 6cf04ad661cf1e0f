#include "console/prompt.h"

#include "console/console_text.h"
#include "platform/dos_calls.h"

namespace vx {

uint16_t askYesNo() {
    writeText(" [Y/N]:");
    uint16_t answer = 0;
    while (true) {
        const uint16_t key = dos::readKeyWithEcho();
        // Never overwrite on a question nobody can answer.
        if (key == KEY_INPUT_ENDED) break;
        if (key == 'Y' || key == 'y') {
            answer = 1;
            break;
        }
        if (key == 'N' || key == 'n') break;
    }
    writeText(LINE_BREAK);
    return answer;
}

}  // namespace vx
