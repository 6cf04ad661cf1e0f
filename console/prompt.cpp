#include "console/prompt.h"

#include "console/console_text.h"
#include "platform/dos_calls.h"

namespace vx {

namespace {

// The answer a key gives, or None for a key that is no answer.
Answer answerOf(uint16_t key) {
    switch (key) {
        case 'Y':
        case 'y': return Answer::Yes;
        case 'N':
        case 'n': return Answer::No;
        case 'A':
        case 'a': return Answer::All;
        case 'S':
        case 's': return Answer::SkipAll;
        default: return Answer::None;
    }
}

}  // namespace

Answer askYesNo() {
    writeText(" [Y]es, [N]o, [A]ll, [S]kip all:");
    Answer answer = Answer::None;
    while (true) {
        const uint16_t key = dos::readKey();
        // Never overwrite on a question nobody can answer.
        if (key == KEY_INPUT_ENDED) break;
        answer = answerOf(key);
        if (answer != Answer::None) {
            writeChar(static_cast<uint8_t>(key));
            break;
        }
    }
    writeLineBreak();
    return answer;
}

}  // namespace vx
