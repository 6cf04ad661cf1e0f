// The fault injector in front of the real host layer: the planned call
// fails (and only that one), short writes store fewer bytes, and every other
// call goes through unchanged.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/dos_calls.h"
#include "platform/fault_injection.h"
#include "platform/host_platform.h"
#include "tests/support/test_files.h"

namespace vx {
namespace {

using test::bytesOf;
using test::readFileBytes;
using test::TempDir;
using test::writeFileBytes;

// Every test starts from the same setup: a temporary directory holding DATA.TXT with the ten
// digits, a console file that receives displayed characters, and a fault injector over a freshly
// started host platform. The injector's own service table is the one installed, so each dos:: call
// in a test meets the injector first, which counts it and either fails it or hands it on to the
// host.
class FaultInjection : public ::testing::Test {
protected:
    void SetUp() override {
        writeFileBytes(dir / "DATA.TXT", bytesOf("0123456789"));
        console_ = (dir / "console").string();
        // Truncated on open, so console() later returns only what this test displayed; the
        // descriptor stays open until TearDown closes it.
        consoleFd_ = open(console_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        HostOptions options;
        options.consoleFd = consoleFd_;
        // A keyboard descriptor of -1 gives readKey no input, so it answers KEY_INPUT_ENDED at
        // once.
        options.keyboardFd = -1;
        const char* argv[] = {"veldorax"};
        // The host table returned by startHostPlatform becomes the layer under the injector, and
        // the next line installs injector.services as the table behind every dos:: call.
        initFaultInjector(&injector, startHostPlatform(1, argv, options));
        installDosServices(&injector.services);
    }
    void TearDown() override { close(consoleFd_); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    // A fresh empty file, open for reading and writing.
    DosResult freshFile(const std::string& name) const {
        // Writing an empty byte list creates the file, or cuts an existing one to zero length,
        // before it is opened.
        writeFileBytes(dir / name, {});
        return dos::openFile(path(name).c_str(), DOS_OPEN_READ_WRITE);
    }
    // Returns the console file's contents as a string, for comparing with what displayChar was
    // given.
    std::string console() const {
        const auto bytes = readFileBytes(console_);
        return {bytes.begin(), bytes.end()};
    }

    TempDir dir;
    // Value-initialised here and filled in by SetUp; tests read its counters and fired fields
    // directly.
    FaultInjector injector{};

private:
    std::string console_;
    int consoleFd_ = -1;
};

TEST_F(FaultInjection, TheNthCallOfOneServiceFailsOnce) {
    // The plan covers only SERVICE_OPEN with a count of 2. The first open succeeds, and the read
    // in between is outside the mask. The second open fails with DOS_ACCESS_DENIED. The third
    // passes again because the plan fires once.
    planFault(&injector, serviceBit(SERVICE_OPEN), 2, DOS_ACCESS_DENIED);
    const std::string data = path("DATA.TXT");
    const DosResult first = dos::openFile(data.c_str(), 0);
    EXPECT_EQ(first.error, DOS_OK);
    EXPECT_FALSE(injector.faultFired);
    uint8_t byte;
    dos::readFile(first.value, &byte, 1);  // not counted against the plan

    // The faulted open hands back no handle: value is 0 alongside the planned error.
    const DosResult second = dos::openFile(data.c_str(), 0);
    EXPECT_EQ(second.error, DOS_ACCESS_DENIED);
    EXPECT_EQ(second.value, 0);
    EXPECT_TRUE(injector.faultFired);
    EXPECT_EQ(injector.firedService, SERVICE_OPEN);

    const DosResult third = dos::openFile(data.c_str(), 0);
    EXPECT_EQ(third.error, DOS_OK);
    // calls counts every call of each service, faulted or not. maskedCalls counts only calls whose
    // service is in the plan's mask: the three opens, not the read.
    EXPECT_EQ(injector.calls[SERVICE_OPEN], 3u);
    EXPECT_EQ(injector.calls[SERVICE_READ], 1u);
    EXPECT_EQ(injector.maskedCalls, 3u);
    dos::closeFile(first.value);
    dos::closeFile(third.value);
}

TEST_F(FaultInjection, TheNthAmongFileServicesSkipsTheConsole) {
    // The count runs over file services only. The numbered comments mark the first, second and
    // third of them, and the two displayChar calls in between are not counted.
    planFault(&injector, FILE_SERVICES, 3, DOS_GENERAL_FAILURE);
    const DosResult opened = dos::openFile(path("DATA.TXT").c_str(), 0);  // 1
    ASSERT_EQ(opened.error, DOS_OK);
    dos::displayChar('a');
    uint8_t buffer[4];
    EXPECT_EQ(dos::readFile(opened.value, buffer, 4).value, 4);  // 2
    dos::displayChar('b');
    const DosPosition seek = dos::moveFilePointer(opened.value, 0, DOS_SEEK_CURRENT);  // 3
    EXPECT_EQ(seek.error, DOS_GENERAL_FAILURE);
    // The faulted seek reports position 0, not the file's real position of 4.
    EXPECT_EQ(seek.position, 0u);
    EXPECT_EQ(injector.firedService, SERVICE_SEEK);
    // The failed seek never reached the file: reading goes on where it was.
    EXPECT_EQ(dos::readFile(opened.value, buffer, 1).value, 1);
    // The first read took "0123", so the next byte is '4'.
    EXPECT_EQ(buffer[0], '4');
    dos::closeFile(opened.value);
    // Both console writes passed through untouched by the plan.
    EXPECT_EQ(console(), "ab");
}

TEST_F(FaultInjection, EveryServiceCanBeMadeToFail) {
    const std::string data = path("DATA.TXT");
    char unique[UNIQUE_PATH_SIZE] = {};
    const uint8_t byte = 'x';
    uint8_t buffer[4];
    const struct {
        ServiceId id;
        // Each lambda returns whatever shows the failure for its call: the error field for most,
        // the value for allocateMemory and the key for readKey.
        std::function<uint16_t()> call;
    } cases[] = {
        {SERVICE_OPEN, [&] { return dos::openFile(data.c_str(), 0).error; }},
        {SERVICE_CREATE_UNIQUE, [&] { return dos::createUniqueFile(unique, UNIQUE_PATH_SIZE).error; }},
        {SERVICE_READ, [&] { return dos::readFile(0, buffer, 4).error; }},
        {SERVICE_WRITE, [&] { return dos::writeFile(1, &byte, 1).error; }},
        {SERVICE_SEEK, [&] { return dos::moveFilePointer(0, 0, 0).error; }},
        {SERVICE_CLOSE, [&] { return dos::closeFile(0).error; }},
        {SERVICE_DELETE, [&] { return dos::deleteFile(data.c_str()).error; }},
        {SERVICE_RENAME, [&] { return dos::renameFile(data.c_str(), path("B.TXT").c_str()).error; }},
        {SERVICE_REPLACE, [&] { return dos::replaceFile(data.c_str(), path("B.TXT").c_str()).error; }},
        {SERVICE_SET_DATE_TIME, [&] { return dos::setFileDateTime(0, 0x21, 0).error; }},
        {SERVICE_FIND_FIRST, [&] { return dos::findFirstFile(data.c_str(), 7).error; }},
        {SERVICE_GET_ATTRIBUTES, [&] { return dos::getFileAttributes(data.c_str()).error; }},
        {SERVICE_ALLOCATE, [&] { return dos::allocateMemory(0xFFFF).value; }},
        {SERVICE_RESIZE, [&] { return dos::resizeMemory(dos::programSegment(), 1).error; }},
        {SERVICE_READ_KEY, [&] { return dos::readKey(); }},
        {SERVICE_PROGRAM_PATH, [&] { return dos::programPath(unique, UNIQUE_PATH_SIZE).error; }},
    };
    for (const auto& c : cases) {
        // Each round plans a fault on the first call of one service with code 77, so each case's
        // own call is the one that fails.
        planFault(&injector, serviceBit(c.id), 1, 77);
        const uint16_t expected =
            c.id == SERVICE_ALLOCATE ? 0 : c.id == SERVICE_READ_KEY ? KEY_INPUT_ENDED : 77;
        EXPECT_EQ(c.call(), expected) << c.id;
        EXPECT_TRUE(injector.faultFired) << c.id;
        EXPECT_EQ(injector.firedService, c.id);
    }
    // None of them reached the host: every file is as it was.
    EXPECT_EQ(readFileBytes(dir / "DATA.TXT"), bytesOf("0123456789"));
    // Neither the faulted rename nor the faulted replace produced B.TXT.
    EXPECT_FALSE(std::filesystem::exists(dir / "B.TXT"));
    // createUniqueFile and programPath both left the buffer's first byte at zero.
    EXPECT_EQ(unique[0], '\0');
    // The no-plan test shows a refused 0xFFFF request. A request of 1 is refused here too, so the
    // faulted resizeMemory left the program's segment as it was.
    EXPECT_EQ(dos::allocateMemory(1).error, DOS_INSUFFICIENT_MEMORY);  // still one block

    // The second displayChar is dropped, so of "abc" only 'a' and 'c' reach the console.
    planFault(&injector, serviceBit(SERVICE_DISPLAY_CHAR), 2, 77);
    for (const char c : std::string("abc")) dos::displayChar(static_cast<uint8_t>(c));
    EXPECT_EQ(console(), "ac");
}

TEST_F(FaultInjection, AShortWriteStoresWhatFitsAndReportsIt) {
    planShortWrite(&injector, 2, 3);
    const DosResult created = freshFile("OUT.BIN");
    ASSERT_EQ(created.error, DOS_OK);
    const uint8_t text[] = "abcdefghij";
    EXPECT_EQ(dos::writeFile(created.value, text, 10).value, 10);
    // The trace runs: the first write stores all ten bytes, this second one stores "abc" and
    // reports 3 with no error, and the third stores "ab". That gives the fifteen bytes checked
    // below.
    const DosResult shortened = dos::writeFile(created.value, text, 10);
    EXPECT_EQ(shortened.error, DOS_OK);
    EXPECT_EQ(shortened.value, 3);
    EXPECT_TRUE(injector.faultFired);
    EXPECT_EQ(injector.firedService, SERVICE_WRITE);
    EXPECT_EQ(dos::writeFile(created.value, text, 2).value, 2);
    dos::closeFile(created.value);
    EXPECT_EQ(readFileBytes(dir / "OUT.BIN"), bytesOf("abcdefghijabcab"));

    // A write that asks for no more than fits is not cut.
    planShortWrite(&injector, 1, 3);
    const DosResult again = freshFile("SMALL.BIN");
    // The cap is 3 and only 2 bytes are asked for, so nothing is cut and 2 is reported.
    EXPECT_EQ(dos::writeFile(again.value, text, 2).value, 2);
    dos::closeFile(again.value);
    EXPECT_EQ(readFileBytes(dir / "SMALL.BIN"), bytesOf("ab"));
}

TEST_F(FaultInjection, APersistentFaultHitsEveryCallFromTheNthOn) {
    // From the second file-service call on, every such call fails with DOS_GENERAL_FAILURE, not
    // just one of them.
    planPersistentFault(&injector, FILE_SERVICES, 2, DOS_GENERAL_FAILURE);
    const std::string data = path("DATA.TXT");
    const DosResult opened = dos::openFile(data.c_str(), 0);  // 1
    ASSERT_EQ(opened.error, DOS_OK);
    uint8_t buffer[4];
    EXPECT_EQ(dos::readFile(opened.value, buffer, 4).error, DOS_GENERAL_FAILURE);  // 2
    EXPECT_EQ(injector.firedService, SERVICE_READ);
    // A new open now fails too, though the first open succeeded.
    EXPECT_EQ(dos::openFile(data.c_str(), 0).error, DOS_GENERAL_FAILURE);
    EXPECT_EQ(dos::readFile(opened.value, buffer, 4).error, DOS_GENERAL_FAILURE);
    // firedService keeps the first faulted service; the later failed open and read do not
    // overwrite it.
    EXPECT_EQ(injector.firedService, SERVICE_READ) << "the first one hit";
    // An empty mask with a count of 0 replaces the persistent plan, and no call matches it.
    planFault(&injector, 0, 0, DOS_OK);
    // The failed reads never reached the file, so four bytes are still there to read.
    EXPECT_EQ(dos::readFile(opened.value, buffer, 4).value, 4) << "a new plan ends it";
    dos::closeFile(opened.value);
}

TEST_F(FaultInjection, WithoutAPlanEverythingPassesThrough) {
    const DosResult created = freshFile("OUT.TXT");
    ASSERT_EQ(created.error, DOS_OK);
    const uint8_t text[] = "hello";
    EXPECT_EQ(dos::writeFile(created.value, text, 5).value, 5);
    EXPECT_EQ(dos::moveFilePointer(created.value, 0, DOS_SEEK_CURRENT).position, 5u);
    EXPECT_EQ(dos::closeFile(created.value).error, DOS_OK);
    // The missing file's error comes from the host, not from the injector.
    EXPECT_EQ(dos::openFile(path("NONE.TXT").c_str(), 0).error, DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos::findFirstFile(path("OUT.TXT").c_str(), 7).error, DOS_OK);
    EXPECT_EQ(dos::readKey(), KEY_INPUT_ENDED);  // no keyboard
    // The largest request cannot be met, and the refused allocation reports a value of 0.
    const DosResult largest = dos::allocateMemory(0xFFFF);
    EXPECT_EQ(largest.error, DOS_INSUFFICIENT_MEMORY);
    EXPECT_EQ(largest.value, 0);
    EXPECT_NE(dos::segmentAddress(dos::programSegment()), nullptr);
    EXPECT_EQ(readFileBytes(dir / "OUT.TXT"), bytesOf("hello"));
    EXPECT_FALSE(injector.faultFired);
    // Counting goes on without a plan; freshFile's open and close are neither writes nor seeks, so
    // each count is one.
    EXPECT_EQ(injector.calls[SERVICE_WRITE], 1u);
    EXPECT_EQ(injector.calls[SERVICE_SEEK], 1u);
}

}  // namespace
}  // namespace vx
