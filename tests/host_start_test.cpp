// Start-up and the end of the process on the host: the command tail in the
// program segment prefix, the standard descriptors, a fresh start, the exit
// code, and the signals that remove the pending temporary file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_calls.h"
#include "platform/host_platform.h"
#include "tests/support/test_files.h"

namespace vx {
namespace {

using test::TempDir;

struct Tail {
    uint8_t length;
    std::string text;  // up to and including the 0x0D
};

Tail commandTailOf(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv = {"veldorax"};
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    installDosServices(
        startHostPlatform(static_cast<int>(argv.size()), argv.data(), HostOptions{}));
    const uint8_t* prefix = dos::segmentAddress(dos::programSegment());
    const auto* tail = reinterpret_cast<const char*>(prefix + 0x81);
    const char* end = static_cast<const char*>(std::memchr(tail, 0x0D, 0x100 - 0x81));
    if (end == nullptr) return {prefix[0x80], "no carriage return"};
    return {prefix[0x80], std::string(tail, end + 1)};
}

TEST(CommandTail, ArgumentsJoinedByBlanksCutAt126ThenCarriageReturn) {
    const std::string long126(126, 'x');
    const struct {
        std::vector<std::string> arguments;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{"OUT"}, "OUT"},
        {{"OUT\\", "second", "third"}, "OUT\\ second third"},
        {{"with blank", ""}, "with blank "},
        {{std::string(200, 'x')}, long126},
        {{long126, "more"}, long126},
        {{std::string(125, 'x'), "ab"}, std::string(125, 'x') + " "},
        {{std::string(124, 'x'), "ab"}, std::string(124, 'x') + " a"},
    };
    for (const auto& c : cases) {
        const Tail tail = commandTailOf(c.arguments);
        EXPECT_EQ(tail.text, c.text + "\r") << c.text.size();
        EXPECT_EQ(tail.length, c.text.size());
    }
}

TEST(CommandTail, AFreshStartLeavesNothingOfTheOldTail) {
    commandTailOf({std::string(100, 'a')});
    ASSERT_EQ(dos::resizeMemory(dos::programSegment(), 0x400).error, DOS_OK);
    ASSERT_EQ(dos::allocateMemory(1).error, DOS_OK);
    const Tail tail = commandTailOf({"b"});
    EXPECT_EQ(tail.text, "b\r");
    const uint8_t* prefix = dos::segmentAddress(dos::programSegment());
    for (size_t i = 0x83; i < 0x100; ++i) ASSERT_EQ(prefix[i], 0) << i;
    // The program's block owns all memory again.
    EXPECT_EQ(dos::allocateMemory(1).error, DOS_INSUFFICIENT_MEMORY);
}

TEST(HostStart, AFreshStartClosesTheFilesTheLastRunLeftOpen) {
    TempDir dir;
    test::writeFileBytes(dir / "A.TXT", test::bytesOf("a"));
    const std::string path = (dir / "A.TXT").string();
    const char* argv[] = {"veldorax"};
    installDosServices(startHostPlatform(1, argv, HostOptions{}));
    const DosResult left = dos::openFile(path.c_str(), 0);
    ASSERT_EQ(left.error, DOS_OK);
    // One closed behind the services' back, its descriptor now another file's.
    const DosResult reused = dos::openFile(path.c_str(), 0);
    ASSERT_EQ(reused.error, DOS_OK);
    close(reused.value);
    const int other = open((dir / "B.TXT").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(other, reused.value);

    installDosServices(startHostPlatform(1, argv, HostOptions{}));
    EXPECT_EQ(fcntl(left.value, F_GETFD), -1);
    EXPECT_NE(fcntl(other, F_GETFD), -1);
    close(other);
}

// Runs body in a child process and returns its wait status.
template <typename Body>
int inChild(Body body) {
    const pid_t child = fork();
    if (child == 0) {
        body();
        _exit(99);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(HostStart, ClosedStandardDescriptorsAreTakenBeforeAnyFile) {
    TempDir dir;
    const std::string path = (dir / "A.TXT").string();
    const int status = inChild([&] {
        close(0);
        close(2);
        const char* argv[] = {"veldorax"};
        installDosServices(startHostPlatform(1, argv, HostOptions{}));
        const DosResult created = dos::createFile(path.c_str(), 0);
        _exit(created.error == DOS_OK && created.value > 2 ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(HostStart, TerminateEndsWithTheReturnCode) {
    const int status = inChild([] {
        const char* argv[] = {"veldorax"};
        installDosServices(startHostPlatform(1, argv, HostOptions{}));
        dos::terminate(7);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

// In a child: starts the host layer, creates a temporary file in dir (then,
// if asked, deletes it again), checks that the file is there and raises the
// signal.
int signalledWithTemporaryFile(const TempDir& dir, int number, bool deleteFirst) {
    const std::string prefix = dir.path().string() + "/";
    return inChild([&] {
        const char* argv[] = {"veldorax"};
        installDosServices(startHostPlatform(1, argv, HostOptions{}));
        char path[UNIQUE_PATH_SIZE] = {};
        prefix.copy(path, prefix.size());
        const DosResult created = dos::createUniqueFile(path, UNIQUE_PATH_SIZE);
        if (created.error != DOS_OK || access(path, F_OK) != 0) _exit(90);
        if (deleteFirst) {
            dos::deleteFile(path);
            // A file of the user's under that name now is not ours to remove.
            const DosResult again = dos::createFile(path, 0);
            if (again.error != DOS_OK) _exit(91);
        }
        raise(number);
        _exit(92);
    });
}

TEST(HostSignals, InterruptsRemoveThePendingTemporaryFileAndDieOfTheSignal) {
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        const int status = signalledWithTemporaryFile(dir, number, false);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), number);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << number;
    }
}

TEST(HostSignals, ADeletedTemporaryFileIsNoLongerRemoved) {
    TempDir dir;
    const int status = signalledWithTemporaryFile(dir, SIGTERM, true);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_FALSE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace vx
