// Console services on the real host layer: text, numbers, the error table,
// memory sizing, the open and create wrappers, the prompt and the bar.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "console/buffer_sizing.h"
#include "console/console_text.h"
#include "console/dos_messages.h"
#include "console/exit_code.h"
#include "console/file_services.h"
#include "console/progress_bar.h"
#include "console/prompt.h"
#include "platform/dos_calls.h"
#include "tests/support/console_expectations.h"
#include "tests/support/host_session.h"

namespace vx {
namespace {

using test::HostSession;
using test::SessionOptions;

// Every value up to the 32-bit maximum comes out as just its digits, so the buffer holds ten
// digits and a terminator, and formatDecimal returns a pointer to the text.
TEST(FormatDecimal, DigitsWithoutPaddingOrSeparators) {
    const struct {
        uint32_t value;
        const char* text;
    } cases[] = {
        {0, "0"},           {7, "7"},
        {4096, "4096"},     {999999999, "999999999"},
        {1000000000, "1000000000"}, {4294967295u, "4294967295"},
    };
    for (const auto& c : cases) {
        char buffer[DECIMAL_BUFFER_SIZE];
        EXPECT_STREQ(formatDecimal(c.value, buffer), c.text);
    }
}

TEST(ConsoleText, TextLinesAndNumbersReachTheConsoleUnchanged) {
    HostSession session;
    // An empty text writes nothing while an empty line still gives CR LF, and a byte above 0x7F
    // such as 0xB0 passes through unchanged.
    writeText("");
    writeLine("");
    writeText("A\xB0");
    writeDecimal(4294967295u);
    writeLine(" end");
    EXPECT_EQ(session.console(), "\r\nA\xB0" "4294967295 end\r\n");
}

// Known codes get their own message, unknown ones such as 0 and 31 get "Disk Error", and 0x010F,
// whose low byte is 15, gets the message of 15; every case sets the exit code to 7 whatever it was
// before.
TEST(DosErrors, TableMessagesAndExitCode) {
    const struct {
        uint16_t code;
        const char* message;
    } cases[] = {
        {15, "Invalid drive"},   {100, "Disk read error"},        {101, "Disk full or write error"},
        {0, "Disk Error"},       {31, "Disk Error"},              {0x010F, "Invalid drive"},
    };
    for (const auto& c : cases) {
        for (const uint8_t before : {0, 1, 2}) {
            HostSession session;
            ExitCode = before;
            reportDosError(c.code);
            EXPECT_EQ(session.console(), std::string(c.message) + "\r\n") << c.code;
            EXPECT_EQ(ExitCode, 7);
        }
    }
}

// The memory message lifts the exit code to 2 but never lowers a higher one, as the 7 shows.
TEST(DosErrors, NoMemoryRaisesToTwoOnly) {
    const uint8_t cases[][2] = {{0, 2}, {1, 2}, {2, 2}, {7, 7}};
    for (const auto& c : cases) {
        HostSession session;
        ExitCode = c[0];
        reportNoMemory();
        EXPECT_EQ(session.console(), "Insufficient Memory\r\n");
        EXPECT_EQ(ExitCode, c[1]);
    }
}

// Shrinks the program's block until exactly `largest` paragraphs are the
// largest free block.
void leaveLargestFreeBlock(uint16_t largest) {
    const uint16_t program = dos::programSegment();
    // The first guess keeps everything but the wanted block; a request for 0xFFFF paragraphs then
    // reports the largest free block, and keep grows by the surplus, so 5 paragraphs too many make
    // the next try keep 5 more.
    uint32_t keep = DEFAULT_ARENA_PARAGRAPHS - largest;
    for (int tries = 0; tries < 4; ++tries) {
        dos::resizeMemory(program, static_cast<uint16_t>(keep));
        const uint16_t now = dos::allocateMemory(0xFFFF).value;
        if (now == largest) return;
        keep += now - largest;
    }
    FAIL() << "cannot arrange a largest free block of " << largest;
}

// The largest block is divided by the divisor, 375 paragraphs come off and the rest rounds down to
// 32 with a cap of 4064: 878/2 is 439, leaving 64 paragraphs or 1024 bytes, while 877 leaves 63,
// which rounds to 32 and is refused; 30000/2 reaches the cap of 65024 bytes.
TEST(AllocateBuffer, SizingTable) {
    const struct {
        uint16_t largest;
        uint16_t divisor;
        uint16_t size;  // 0: refused
    } cases[] = {
        {800, 2, 0},       {877, 2, 0},       {878, 2, 1024},     {1200, 2, 3584},
        {975, 1, 9216},    {8876, 2, 64512},  {30000, 2, 65024},
    };
    for (const auto& c : cases) {
        HostSession session;
        leaveLargestFreeBlock(c.largest);
        const FarBuffer buffer = allocateBuffer(c.divisor);
        EXPECT_EQ(buffer.size, c.size) << c.largest << "/" << c.divisor;
        if (c.size == 0) {
            EXPECT_EQ(session.console(), "Insufficient Memory\r\n");
            EXPECT_EQ(ExitCode, 2);
        } else {
            EXPECT_EQ(session.console(), "");
            // The block is really there: it can be written end to end.
            uint8_t* bytes = dos::segmentAddress(buffer.segment);
            bytes[0] = 1;
            bytes[buffer.size - 1] = 2;
        }
    }
}

TEST(OpenFile, RefusalsByCode) {
    HostSession session;
    ExitCode = 0;
    // A missing file or folder gives "Could not open" with the name and leaves the exit code at 0.
    EXPECT_EQ(openFile("MISSING.TXT"), INVALID_HANDLE);
    EXPECT_EQ(openFile("NODIR\\MISSING.TXT"), INVALID_HANDLE);
    EXPECT_EQ(session.console(), "Could not open MISSING.TXT\r\nCould not open NODIR\\MISSING.TXT\r\n");
    EXPECT_EQ(ExitCode, 0);

    // From code 6 on only the table's message, without the name.
    test::writeFileBytes(session.dir() / "THERE.TXT", test::bytesOf("x"));
    planFault(&session.faults(), serviceBit(SERVICE_OPEN), 1, 31);
    EXPECT_EQ(openFile("THERE.TXT"), INVALID_HANDLE);
    EXPECT_EQ(ExitCode, 7);
    const std::string shown = session.console();
    // The console still holds the two earlier refusals, so only its last twelve bytes are
    // compared.
    EXPECT_EQ(shown.substr(shown.size() - 12), "Disk Error\r\n");
    EXPECT_EQ(shown.find("THERE.TXT"), std::string::npos);
}

TEST(OpenFile, ReadOnlyHandleAndPosition) {
    HostSession session;
    test::writeFileBytes(session.dir() / "OWN.EXE", test::bytesOf("abcdef"));
    // The program's own file opens even where nobody may write it.
    chmod((session.dir() / "OWN.EXE").c_str(), 0444);
    // openFile opens for reading only, which the failed write below confirms, and currentPosition
    // reports the offset the seek set.
    const uint16_t opened = openFile("OWN.EXE");
    ASSERT_NE(opened, INVALID_HANDLE);
    EXPECT_NE(dos::writeFile(opened, reinterpret_cast<const uint8_t*>("x"), 1).error, DOS_OK)
        << "opened for reading only";
    dos::moveFilePointer(opened, 2, DOS_SEEK_START);
    EXPECT_EQ(currentPosition(opened), 2u);
    dos::closeFile(opened);
    EXPECT_EQ(session.console(), "");
}

// Each case gives the keys waiting, the expected answer and what follows the prompt text; an
// answer key is echoed with CR LF, while other keys, including CR, LF, blank, escape and NUL, are
// dropped unseen.
TEST(AskYesNo, KeySequences) {
    const struct {
        std::string keys;
        Answer answer;
        std::string shown;  // behind the answers
    } cases[] = {
        {"xQy", Answer::Yes, "y\r\n"},  // other keys are neither shown nor an answer
        {"N", Answer::No, "N\r\n"},
        {"n", Answer::No, "n\r\n"},
        {"Y", Answer::Yes, "Y\r\n"},
        {"A", Answer::All, "A\r\n"},
        {"s", Answer::SkipAll, "s\r\n"},
        {"", Answer::None, "\r\n"},  // no input: never overwrite
        {"bc", Answer::None, "\r\n"},  // input ends before an answer
        {std::string("\r\n \x1B\0y", 6), Answer::Yes, "y\r\n"},
    };
    for (const auto& c : cases) {
        SessionOptions options;
        options.keys = c.keys;
        HostSession session(options);
        EXPECT_EQ(askYesNo(), c.answer) << c.keys;
        EXPECT_EQ(session.console(), test::ANSWERS + c.shown) << c.keys;
    }
}

// With ten cells, 30000 of 100000 is three cells, so a bar with two drawn gets one more; cells
// round down, so the tenth comes only at the total, and a count past the total stays at ten.
TEST(ProgressBar, CellsDue) {
    const struct {
        uint32_t done;
        uint32_t total;
        uint16_t before;
        uint16_t after;
        size_t written;
    } cases[] = {
        {30000, 100000, 2, 3, 1},   // the worked example
        {99999, 100000, 0, 9, 9},   // the tenth cell only at the total
        {0, 0, 0, 10, 10},          // empty member: full at once
        {5, 5, 0, 10, 10},
        {900, 5, 4, 10, 6},         // past the total: stays full
        {70000, 65536, 0, 10, 10},  // scaled once
        {50, 100, 5, 5, 0},         // nothing new
        {10, 100, 5, 1, 0},         // a smaller count is stored, nothing drawn
        {0xFFFFFFFF, 1, 0, 10, 10},
    };
    for (const auto& c : cases) {
        HostSession session;
        uint16_t drawn = c.before;
        // drawn is updated in place even when it shrinks, but only cells past the old count are
        // written.
        advanceProgressBar(c.done, c.total, 10, drawn);
        EXPECT_EQ(drawn, c.after) << c.done << "/" << c.total;
        EXPECT_EQ(session.console(), std::string(c.written, '\xDB')) << c.done << "/" << c.total;
    }
}

}  // namespace
}  // namespace vx
