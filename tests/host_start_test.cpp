// Start-up and the end of the process on the host: the command words, the
// program's path, the standard descriptors, a fresh start, the exit code,
// and the signals that remove the pending temporary file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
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

// Starts the host layer with arguments; returns its command words.
std::vector<std::string> commandWordsOf(const std::vector<std::string>& arguments,
                                        const HostOptions& options = {}) {
    std::vector<const char*> argv = {"veldorax"};
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    installDosServices(startHostPlatform(static_cast<int>(argv.size()), argv.data(), options));
    std::vector<std::string> words;
    for (uint16_t i = 0; const char* word = dos::commandWord(i); ++i) words.emplace_back(word);
    return words;
}

TEST(CommandWords, TheArgumentsAsTheHostGaveThem) {
    EXPECT_EQ(commandWordsOf({}), std::vector<std::string>{});
    EXPECT_EQ(commandWordsOf({"My Files", "", "-q"}), (std::vector<std::string>{"My Files", "", "-q"}));
    const std::string longWord(300, 'x');
    EXPECT_EQ(commandWordsOf({longWord}), std::vector<std::string>{longWord});
    EXPECT_EQ(dos::switchCharacter(), '-');
}

TEST(HostStart, AFreshStartLeavesNothingOfTheLastRun) {
    HostOptions options;
    options.programPath = "/some/where/SETUP.EXE";
    commandWordsOf({std::string(100, 'a'), "b"}, options);
    char path[PROGRAM_PATH_SIZE] = {};
    ASSERT_EQ(dos::programPath(path, PROGRAM_PATH_SIZE).error, DOS_OK);
    EXPECT_STREQ(path, "/some/where/SETUP.EXE");
    // Too small a buffer is no answer.
    EXPECT_NE(dos::programPath(path, 21).error, DOS_OK);
    ASSERT_EQ(dos::resizeMemory(dos::programSegment(), 0x400).error, DOS_OK);
    ASSERT_EQ(dos::allocateMemory(1).error, DOS_OK);

    EXPECT_EQ(commandWordsOf({"c"}), std::vector<std::string>{"c"});
    EXPECT_NE(dos::programPath(path, PROGRAM_PATH_SIZE).error, DOS_OK) << "no path given this time";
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
    test::writeFileBytes(dir / "A.TXT", {});
    const int status = inChild([&] {
        close(0);
        close(2);
        const char* argv[] = {"veldorax"};
        installDosServices(startHostPlatform(1, argv, HostOptions{}));
        const DosResult created = dos::openFile(path.c_str(), DOS_OPEN_READ_WRITE);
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
        const struct rlimit noCore = {0, 0};  // SIGQUIT would leave one
        setrlimit(RLIMIT_CORE, &noCore);
        const char* argv[] = {"veldorax"};
        installDosServices(startHostPlatform(1, argv, HostOptions{}));
        char path[UNIQUE_PATH_SIZE] = {};
        prefix.copy(path, prefix.size());
        const DosResult created = dos::createUniqueFile(path, UNIQUE_PATH_SIZE);
        if (created.error != DOS_OK || access(path, F_OK) != 0) _exit(90);
        if (deleteFirst) {
            dos::deleteFile(path);
            // A file of the user's under that name now is not ours to remove.
            const int again = open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (again < 0) _exit(91);
            close(again);
        }
        raise(number);
        _exit(92);
    });
}

TEST(HostSignals, InterruptsRemoveThePendingTemporaryFileAndDieOfTheSignal) {
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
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
