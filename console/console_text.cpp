/*
 * Writes text either straight through DOS character output or, in the other style, encoded and
 * batched to a console stream. The module-wide traits, stream, messageDepth and consoleMuted are
 * set together by configureConsole, which also resets the member line. Text is muted as a whole by
 * muteConsole. MessageScope switches writes to the message stream while any scope is alive. In DOS
 * style each byte goes out unencoded through displayChar; otherwise bytes are encoded and gathered
 * in a small Pending buffer, then written in one writeConsole call.
 */
#include "console/console_text.h"

#include "console/console_encoding.h"
#include "console/member_line.h"
#include "platform/dos_calls.h"

namespace vx {

namespace {

// Holds the defaults until configureConsole replaces them.
ConsoleTraits traits = {ConsoleStyle::Dos, ConsoleEncoding::Utf8, false};
ConsoleStream stream = ConsoleStream::Output;
// Counts the live MessageScope objects, so only the outermost one switches the stream.
uint16_t messageDepth = 0;
bool consoleMuted = false;

bool isDosStyle() { return traits.style == ConsoleStyle::Dos; }

// Encoded text waits here until the call that produced it ends.
struct Pending {
    // 96 bytes holds at least 32 characters of up to three bytes each.
    uint8_t bytes[96];
    uint16_t count;
};

// Writes nothing when the buffer is empty, and leaves it empty either way.
void flush(Pending& pending) {
    if (pending.count != 0) dos::writeConsole(stream, pending.bytes, pending.count);
    pending.count = 0;
}

void put(Pending& pending, uint8_t character) {
    uint8_t encoded[ENCODED_CHAR_SIZE];
    const uint16_t length = encodeForConsole(character, traits.encoding, encoded);
    // Flushes first when the encoded character would not fit, so a character's bytes are never
    // split between two writes.
    if (pending.count + length > sizeof pending.bytes) flush(pending);
    for (uint16_t i = 0; i < length; ++i) pending.bytes[pending.count++] = encoded[i];
}

}  // namespace

void writeControl(uint8_t control) {
    if (consoleMuted) return;
    if (isDosStyle()) {
        dos::displayChar(control);
        return;
    }
    // Control bytes are written raw, one at a time, bypassing the encoding that writeText applies.
    dos::writeConsole(stream, &control, 1);
}

// Resets the stream and the scope depth as well, so a scope alive at this point no longer switches
// the stream back.
void configureConsole(ConsoleTraits hostTraits) {
    traits = hostTraits;
    stream = ConsoleStream::Output;
    messageDepth = 0;
    consoleMuted = false;
    resetMemberLine();
}

// Changes only the style. The encoding, stream and mute state are kept.
void useRawConsole() { traits.style = ConsoleStyle::Dos; }

ConsoleStyle consoleStyle() { return traits.style; }

// The DOS screen always shows the bar; the other style shows it only when output goes to a
// terminal.
bool consoleShowsBar() { return isDosStyle() || traits.outputIsTerminal; }

uint16_t textLength(const char* text) {
    uint16_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

void muteConsole(bool muted) { consoleMuted = muted; }

// One character is encoded and written at once, with no batching.
void writeChar(uint8_t character) {
    if (consoleMuted) return;
    if (isDosStyle()) {
        dos::displayChar(character);
        return;
    }
    Pending pending{{}, 0};
    put(pending, character);
    flush(pending);
}

void writeText(const char* text) {
    if (consoleMuted) return;
    if (isDosStyle()) {
        while (*text != '\0') dos::displayChar(static_cast<uint8_t>(*text++));
        return;
    }
    Pending pending{{}, 0};
    while (*text != '\0') put(pending, static_cast<uint8_t>(*text++));
    flush(pending);
}

void writeLineBreak() {
    // The carriage return goes out only in DOS style; the other style ends lines with a line feed
    // alone. Muting applies through writeControl.
    if (isDosStyle()) writeControl(CARRIAGE_RETURN);
    writeControl(LINE_FEED);
}

void writeLine(const char* text) {
    writeText(text);
    writeLineBreak();
}

MessageScope::MessageScope() {
    // Depth grows in every style, but only the outermost scope outside DOS style sets the member
    // line aside and moves output to the message stream.
    if (messageDepth++ != 0 || isDosStyle()) return;
    setAsideMemberLine();
    stream = ConsoleStream::Messages;
}

MessageScope::~MessageScope() {
    // Depth always falls, so the scopes stay balanced in DOS style too. The stream goes back to
    // Output only when the last scope ends.
    if (--messageDepth == 0) stream = ConsoleStream::Output;
}

// Writes the digits least significant first, then reverses them in place: 120 is written as "021"
// and turned into "120". The do-while gives "0" for 0.
char* formatDecimal(uint32_t value, char* buffer) {
    char* place = buffer;
    do {
        *place++ = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    *place = '\0';
    // Digits came least significant first.
    for (char* low = buffer, *high = place - 1; low < high; ++low, --high) {
        const char swap = *low;
        *low = *high;
        *high = swap;
    }
    return buffer;
}

void writeDecimal(uint32_t value) {
    // DECIMAL_BUFFER_SIZE is sized for the digits and the terminating NUL.
    char buffer[DECIMAL_BUFFER_SIZE];
    writeText(formatDecimal(value, buffer));
}

}  // namespace vx
