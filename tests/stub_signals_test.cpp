// Every signal whose default action ends the process, sent to the real stub:
// at the question on a terminal, the terminal gets its mode back; in the
// middle of a member, its temporary file goes. The stub dies of the signal
// (128 + N to a shell). Likewise vxpack's temporary output.
#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "packer/archive_writer.h"
#include "platform/ending_signals.h"
#include "tests/support/process_runner.h"
#include "tests/support/running_stub.h"
#include "tests/support/test_files.h"

namespace vx {
namespace {

using namespace vx::test;
namespace fs = std::filesystem;

std::vector<int> signalTable() {
    std::vector<int> table(std::begin(ENDING_SIGNALS), std::end(ENDING_SIGNALS));
    table.push_back(SIGRTMIN);
    table.push_back(SIGRTMAX);
    return table;
}

bool anyTemporaryFile(const fs::path& dir, const std::string& start) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind(start, 0) == 0) return true;
    }
    return false;
}

bool echoes(int terminal) {
    struct termios mode {};
    tcgetattr(terminal, &mode);
    return (mode.c_lflag & ECHO) != 0 && (mode.c_lflag & ICANON) != 0;
}

TEST(StubSignals, AtTheQuestionOnATerminalTheTerminalGetsItsModeBack) {
    TempDir dir;
    pack::ArchiveWriter archive;
    archive.addStored("A.TXT", bytesOf("new"));
    archive.addEnd();
    makeSelfExtractor(dir.path(), archive.bytes());
    writeFileBytes(dir / "A.TXT", bytesOf("old"));
    for (const int number : signalTable()) {
        RunningStub stub(dir.path(), {}, true);
        ASSERT_TRUE(stub.waitFor("[S]kip all:")) << number << stub.output();
        // Held once it reads single keys without echo.
        for (int i = 0; i < 200 && echoes(stub.terminal()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(echoes(stub.terminal())) << number;
        stub.signal(number);
        const ProcessResult result = stub.finish();
        EXPECT_EQ(result.signal, number) << strsignal(number);
        EXPECT_TRUE(echoes(stub.terminal())) << strsignal(number);
        EXPECT_EQ(readFileBytes(dir / "A.TXT"), bytesOf("old")) << strsignal(number);
        EXPECT_FALSE(anyTemporaryFile(dir.path(), ".vx")) << strsignal(number);
    }
}

TEST(StubSignals, MidMemberTheTemporaryFileGoes) {
    // Many members and a console nobody reads: the stub blocks writing to the
    // console while a member's temporary file is open, and is stopped there.
    TempDir dir;
    pack::ArchiveWriter archive;
    for (int i = 0; i < 3000; ++i) archive.addStored("F" + std::to_string(i), bytesOf("x"));
    archive.addEnd();
    const auto image = archive.bytes();
    for (const int number : signalTable()) {
        TempDir run;
        makeSelfExtractor(run.path(), image);
        bool temporarySeen = false;
        const ProcessResult result = runStoppedSelfExtractor(run.path(), number, &temporarySeen);
        EXPECT_TRUE(temporarySeen) << strsignal(number);
        EXPECT_EQ(result.signal, number) << strsignal(number);
        EXPECT_FALSE(anyTemporaryFile(run.path(), ".vx")) << strsignal(number);
    }
}

TEST(VxpackSignals, CreateRemovesItsTemporaryOutput) {
    TempDir dir;
    std::vector<uint8_t> noise(3 << 20);
    uint32_t seed = 1;
    for (uint8_t& byte : noise) {
        seed = seed * 1103515245 + 12345;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    writeFileBytes(dir / "NOISE.BIN", noise);
    for (const int number : {SIGUSR1, SIGALRM, SIGTERM, SIGHUP}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir.path().c_str()) != 0) _exit(127);
            execl(VELDORAX_VXPACK_PATH, VELDORAX_VXPACK_PATH, "create", "OUT.EXE", "NOISE.BIN",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Stopped once its temporary output stands.
        bool seen = false;
        for (int i = 0; i < 20000 && !seen; ++i) {
            seen = anyTemporaryFile(dir.path(), ".OUT.EXE.vxpack-");
            if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        EXPECT_TRUE(seen) << strsignal(number);
        kill(pid, number);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << strsignal(number);
        EXPECT_FALSE(anyTemporaryFile(dir.path(), ".OUT.EXE.vxpack-")) << strsignal(number);
        EXPECT_FALSE(fs::exists(dir / "OUT.EXE")) << strsignal(number);
    }
}

}  // namespace
}  // namespace vx
