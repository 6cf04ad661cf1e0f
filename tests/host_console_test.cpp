// Console output and key input of the host layer: bytes pass unchanged,
// keys come one at a time and are not echoed, and the end of input is an
// answer of its own; and code page 437 as the Unix-style console encodes it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/dos_calls.h"
#include "console/code_page_437.h"
#include "console/console_encoding.h"
#include "platform/host_platform.h"
#include "tests/support/test_files.h"

namespace vx {
namespace {

using test::bytesOf;
using test::readFileBytes;
using test::TempDir;
using test::writeFileBytes;

// Starts the host layer with console output into a file and keys from a file.
class ConsoleFiles {
public:
    explicit ConsoleFiles(const std::string& keys) {
        writeFileBytes(dir / "keys", bytesOf(keys));
        console_ = open((dir / "console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        keyboard_ = open((dir / "keys").c_str(), O_RDONLY);
        start(keyboard_);
    }
    ~ConsoleFiles() {
        close(console_);
        close(keyboard_);
    }
    void start(int keyboard) {
        HostOptions options;
        options.consoleFd = console_;
        options.keyboardFd = keyboard;
        const char* argv[] = {"veldorax"};
        installDosServices(startHostPlatform(1, argv, options));
    }
    std::string console() const {
        const auto bytes = readFileBytes(dir / "console");
        return {bytes.begin(), bytes.end()};
    }

    TempDir dir;

private:
    int console_ = -1;
    int keyboard_ = -1;
};

TEST(HostConsole, BytesReachAFileUnchanged) {
    ConsoleFiles files("");
    std::string all;
    for (int c = 0; c < 256; ++c) {
        dos::displayChar(static_cast<uint8_t>(c));
        all += static_cast<char>(c);
    }
    EXPECT_EQ(files.console(), all);
}

TEST(CodePage437, TextAndGlyphsInUtf8) {
    const struct {
        uint8_t character;
        std::string text;   // as text: ASCII stays itself
        std::string glyph;  // as the screen draws it
    } cases[] = {
        {0xB0, "\u2591", "\u2591"},  // light shade: the empty cell of the bar
        {0xDB, "\u2588", "\u2588"},  // full block: a drawn cell
        {0x80, "\u00C7", "\u00C7"}, {0x9E, "\u20A7", "\u20A7"}, {0xE1, "\u00DF", "\u00DF"},
        {0xFF, "\u00A0", "\u00A0"}, {'A', "A", "A"},
        {0x1B, "\x1B", "\u2190"},  // ESC: a left arrow on the screen
        {0x01, "\x01", "\u263A"}, {0x07, "\x07", "\u2022"}, {0x7F, "\x7F", "\u2302"},
        {0x00, std::string(1, '\0'), " "},
    };
    for (const auto& c : cases) {
        uint8_t out[3] = {};
        size_t length = utf8Encode(codePage437ToUnicode(c.character), out);
        EXPECT_EQ(std::string(out, out + length), c.text) << std::hex << int{c.character};
        length = utf8Encode(codePage437Glyph(c.character), out);
        EXPECT_EQ(std::string(out, out + length), c.glyph) << std::hex << int{c.character};
    }
    // Back from Unicode: every byte of the upper half, ASCII as itself, and
    // nothing for a character the code page lacks.
    for (int byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(codePage437FromUnicode(codePage437ToUnicode(static_cast<uint8_t>(byte))), byte);
    }
    EXPECT_EQ(codePage437FromUnicode(0x20AC), -1);  // the euro sign
    EXPECT_EQ(codePage437FromUnicode(0x263A), -1);  // a control byte's glyph
}

TEST(ConsoleEncoding, GlyphsInUtf8AndStandInsInAscii) {
    const struct {
        uint8_t character;
        std::string utf8;
        std::string ascii;
    } cases[] = {
        {'A', "A", "A"},
        {'\t', "\t", "\t"},              // a tab keeps its effect
        {0x1B, "\u2190", "?"},            // ESC cannot drive the terminal
        {'\r', "\u266A", "?"},            // nor can an archive's CR or LF
        {'\n', "\u25D9", "?"},
        {0x7F, "\u2302", "?"},
        {0x82, "\u00E9", "?"},            // never a byte a terminal takes for C1
        {0x9B, "\u00A2", "?"},
        {0xB0, "\u2591", "."},            // the bar's empty and drawn cells
        {0xDB, "\u2588", "#"},
    };
    for (const auto& c : cases) {
        uint8_t out[ENCODED_CHAR_SIZE] = {};
        uint16_t length = encodeForConsole(c.character, ConsoleEncoding::Utf8, out);
        EXPECT_EQ(std::string(out, out + length), c.utf8) << std::hex << int{c.character};
        length = encodeForConsole(c.character, ConsoleEncoding::Ascii, out);
        EXPECT_EQ(std::string(out, out + length), c.ascii) << std::hex << int{c.character};
    }
}

TEST(HostConsole, KeysFromAFileAreNotEchoedAndEndWithTheInput) {
    ConsoleFiles files("xY");
    EXPECT_EQ(dos::readKey(), 'x');
    EXPECT_EQ(dos::readKey(), 'Y');
    EXPECT_EQ(dos::readKey(), KEY_INPUT_ENDED);
    EXPECT_EQ(dos::readKey(), KEY_INPUT_ENDED);
    EXPECT_EQ(files.console(), "");
}

TEST(HostConsole, AReadErrorEndsKeyInputWithoutEcho) {
    ConsoleFiles files("y");
    files.start(-1);
    EXPECT_EQ(dos::readKey(), KEY_INPUT_ENDED);
    const int folder = open(files.dir.path().c_str(), O_RDONLY);  // a folder cannot be read
    files.start(folder);
    EXPECT_EQ(dos::readKey(), KEY_INPUT_ENDED);
    close(folder);
    EXPECT_EQ(files.console(), "");
}

// A pseudo-terminal: the program gets the slave side as its console.
class PseudoTerminal {
public:
    PseudoTerminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) {
            slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        }
    }
    ~PseudoTerminal() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    tcflag_t localModes() const {
        struct termios mode {};
        tcgetattr(slave, &mode);
        return mode.c_lflag;
    }
    // Waits until the program has switched the terminal to single keys.
    bool awaitSingleKeyMode() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((localModes() & ICANON) != 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::string readOutput(size_t count) const {
        std::string output;
        while (output.size() < count) {
            struct pollfd ready = {master, POLLIN, 0};
            if (poll(&ready, 1, 10000) != 1) break;
            char buffer[64];
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            output.append(buffer, static_cast<size_t>(got));
        }
        return output;
    }

    int master = -1;
    int slave = -1;
};

TEST(HostConsole, TerminalGetsSingleKeysWithoutEcho) {
    PseudoTerminal terminal;
    ASSERT_GE(terminal.slave, 0);
    HostOptions options;
    options.consoleFd = terminal.slave;
    options.keyboardFd = terminal.slave;
    const char* argv[] = {"veldorax"};
    installDosServices(startHostPlatform(1, argv, options));

    uint16_t key = 0;
    std::thread reader([&] { key = dos::readKey(); });
    const bool switched = terminal.awaitSingleKeyMode();
    EXPECT_NE(terminal.localModes() & ISIG, 0u) << "Ctrl-C must still interrupt";
    // No Enter follows: a single key must be enough.
    ASSERT_EQ(write(terminal.master, "y", 1), 1);
    reader.join();
    ASSERT_TRUE(switched);
    EXPECT_EQ(key, 'y');
    EXPECT_EQ(terminal.localModes() & (ICANON | ECHO), tcflag_t{ICANON | ECHO});

    dos::displayChar('A');
    // Neither the terminal nor the layer showed the key.
    EXPECT_EQ(terminal.readOutput(1), "A");
}

TEST(HostConsole, AnInterruptDuringKeyInputRestoresTheTerminalAndEndsTheLine) {
    PseudoTerminal terminal;
    ASSERT_GE(terminal.slave, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HostOptions options;
        options.consoleFd = terminal.slave;
        options.keyboardFd = terminal.slave;
        const char* argv[] = {"veldorax"};
        installDosServices(startHostPlatform(1, argv, options));
        for (const char c : std::string(" [Y/N]:")) dos::displayChar(static_cast<uint8_t>(c));
        dos::readKey();
        _exit(90);
    }
    const bool switched = terminal.awaitSingleKeyMode();
    kill(child, SIGINT);
    // The line of the question is ended, so the shell's prompt starts afresh
    // (the terminal makes the line feed a CR LF of its own).
    EXPECT_EQ(terminal.readOutput(10), " [Y/N]:\r\r\n");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(switched);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(terminal.localModes() & (ICANON | ECHO), tcflag_t{ICANON | ECHO});
}

}  // namespace
}  // namespace vx
