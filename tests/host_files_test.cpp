// The host layer's file services on real files in a temporary folder: DOS
// error codes, paths, the read-only rule, reads, writes, seeks, the
// existence test, attributes, time stamps, the unique temporary file and the
// replacing rename.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/dos_calls.h"
#include "platform/host_errors.h"
#include "platform/host_platform.h"
#include "platform/host_temporary_file.h"
#include "tests/support/test_files.h"

namespace vx {
namespace {

using test::bytesOf;
using test::readFileBytes;
using test::TempDir;
using test::writeFileBytes;

// Gives each test a fresh temporary folder and, in SetUp, starts the host layer with a single
// program word and installs it as the DOS services, so every dos:: call in a test goes through
// services started for that test. The helpers turn a name in the folder into either its DOS form
// or its host form.
class HostFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const char* argv[] = {"veldorax"};
        installDosServices(startHostPlatform(1, argv, HostOptions{}));
    }

    // The DOS form of a path in the folder: backslashes throughout.
    std::string dosPath(const std::string& name) const {
        // Joins the name onto the temporary folder and turns every forward slash into a backslash.
        // For a folder /t, "SUB\\NEW.TXT" becomes \t\SUB\NEW.TXT, and the services must map this
        // back to a host path. Names that already hold backslashes keep them.
        std::string path = (dir / name).string();
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }
    // Keeps the host's forward slashes, for the direct stat and chmod calls that check what the
    // services did.
    std::string hostPath(const std::string& name) const { return (dir / name).string(); }

    // Mode 0444 takes every write bit from owner, group and others, which is what the services are
    // expected to read as DOS read-only.
    void makeReadOnly(const std::string& name, const std::string& contents) {
        writeFileBytes(dir / name, bytesOf(contents));
        chmod(hostPath(name).c_str(), 0444);
    }

    TempDir dir;
};

// Changes the current folder for as long as it lives.
class CurrentFolder {
public:
    // The previous folder is saved before the change, so the destructor can restore it even when
    // an assertion ends the test early.
    explicit CurrentFolder(const std::filesystem::path& path)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~CurrentFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

// Sets the umask for as long as it lives.
class Umask {
public:
    // umask returns the mask it replaces, and that mask is kept so the destructor can put it back.
    explicit Umask(mode_t mask) : previous_(umask(mask)) {}
    ~Umask() { umask(previous_); }

private:
    mode_t previous_;
};

// Keeps only the nine permission bits and drops the file type and the set-ID and sticky bits. A
// failed stat records a non-fatal failure, and the zeroed status then yields 0.
mode_t permissionsOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

// Several errno values share one DOS code. EIO, EBADF and EINVAL stand in the table for the errors
// without a code of their own, and each expects 31.
TEST(DosErrorFromErrno, MapsEveryNamedErrorAndTheRestToGeneralFailure) {
    const struct {
        int error;
        uint16_t code;
    } cases[] = {
        {ENOENT, 2},  {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3},  {EMFILE, 4},
        {ENFILE, 4},  {EACCES, 5},  {EPERM, 5},        {EROFS, 5},  {EISDIR, 5},
        {ETXTBSY, 5}, {EIO, 31},    {EBADF, 31},       {EINVAL, 31}, {ENOSPC, 39},
        {EDQUOT, 39},
    };
    for (const auto& c : cases) EXPECT_EQ(dosErrorFromErrno(c.error), c.code) << c.error;
}

// Each case wraps one refused call in a lambda that returns only its error code, so a single loop
// can check them all. The checks afterwards confirm that no refusal touched the file, folder or
// link it named.
TEST_F(HostFiles, RefusalsCarryTheirDosCodes) {
    writeFileBytes(dir / "PLAIN.TXT", bytesOf("plain"));
    makeReadOnly("LOCKED.TXT", "keep me");
    std::filesystem::create_directory(dir / "FOLDER");
    std::filesystem::create_symlink(dir / "NOWHERE", dir / "DANGLING");
    const std::string plain = dosPath("PLAIN.TXT");
    const std::string locked = dosPath("LOCKED.TXT");
    const std::string folder = dosPath("FOLDER");
    const struct {
        const char* what;
        std::function<uint16_t()> call;
        uint16_t code;
    } cases[] = {
        {"open a missing file", [&] { return dos::openFile(dosPath("NONE.TXT").c_str(), 0).error; }, 2},
        {"open in a missing folder",
         [&] { return dos::openFile(dosPath("NODIR\\A.TXT").c_str(), 0).error; }, 3},
        {"open through a file", [&] { return dos::openFile((plain + "\\A.TXT").c_str(), 0).error; }, 3},
        {"open a read-only file for writing",
         [&] { return dos::openFile(locked.c_str(), DOS_OPEN_WRITE).error; }, 5},
        {"open a directory for reading", [&] { return dos::openFile(folder.c_str(), 0).error; }, 5},
        {"open a directory for both", [&] { return dos::openFile(folder.c_str(), 2).error; }, 5},
        {"replace a read-only file",
         [&] { return dos::replaceFile(plain.c_str(), locked.c_str()).error; }, 5},
        {"replace a directory", [&] { return dos::replaceFile(plain.c_str(), folder.c_str()).error; }, 5},
        {"replace from a missing file",
         [&] { return dos::replaceFile(dosPath("NONE.TXT").c_str(), plain.c_str()).error; }, 2},
        {"delete a missing file", [&] { return dos::deleteFile(dosPath("NONE.TXT").c_str()).error; }, 2},
        {"open with a drive", [&] { return dos::openFile("C:\\PLAIN.TXT", 0).error; }, 15},
        {"delete with a drive", [&] { return dos::deleteFile("A:\\X").error; }, 15},
        {"search with a drive", [&] { return dos::findFirstFile("Z:X", 7).error; }, 15},
        {"attributes with a drive", [&] { return dos::getFileAttributes("D:\\").error; }, 15},
        {"replace onto a drive", [&] { return dos::replaceFile(plain.c_str(), "C:\\X").error; }, 15},
        {"rename onto a file", [&] { return dos::renameFile(plain.c_str(), locked.c_str()).error; }, 80},
        {"rename onto a directory", [&] { return dos::renameFile(plain.c_str(), folder.c_str()).error; }, 80},
        {"rename onto a link to nothing",
         [&] { return dos::renameFile(plain.c_str(), dosPath("DANGLING").c_str()).error; }, 80},
        {"rename from a missing file",
         [&] { return dos::renameFile(dosPath("NONE.TXT").c_str(), dosPath("X.TXT").c_str()).error; }, 2},
        {"rename into a missing folder",
         [&] { return dos::renameFile(plain.c_str(), dosPath("NODIR\\X.TXT").c_str()).error; }, 3},
        {"rename onto a drive", [&] { return dos::renameFile(plain.c_str(), "C:\\X").error; }, 15},
    };
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.code) << c.what;

    // Root may write anything; the read-only rule must hold all the same.
    EXPECT_EQ(readFileBytes(dir / "LOCKED.TXT"), bytesOf("keep me"));
    // PLAIN.TXT was the source of every refused replace and rename, so it must still be there with
    // its old contents.
    EXPECT_EQ(readFileBytes(dir / "PLAIN.TXT"), bytesOf("plain"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "FOLDER"));
    // The rename onto the dangling link was refused, so the link must still exist and must not
    // have been replaced by PLAIN.TXT.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "DANGLING"));
}

// createUniqueFile takes the folder prefix in the buffer and writes the full generated path back
// into it. That returned path is then used as a DOS path for the rename, so backslash paths reach
// host folders both when a file is created and when one is renamed.
TEST_F(HostFiles, BackslashPathsReachHostFolders) {
    std::filesystem::create_directory(dir / "SUB");
    // The buffer is zeroed and copy writes at most UNIQUE_PATH_SIZE - 1 characters, so the prefix
    // is always NUL-terminated.
    char path[UNIQUE_PATH_SIZE] = {};
    dosPath("SUB\\").copy(path, UNIQUE_PATH_SIZE - 1);
    const DosResult created = dos::createUniqueFile(path, UNIQUE_PATH_SIZE);
    ASSERT_EQ(created.error, DOS_OK);
    const uint8_t text[] = {'a', 'b', 'c'};
    EXPECT_EQ(dos::writeFile(created.value, text, 3).value, 3);
    EXPECT_EQ(dos::closeFile(created.value).error, DOS_OK);
    EXPECT_EQ(dos::renameFile(path, dosPath("SUB\\NEW.TXT").c_str()).error, DOS_OK);
    EXPECT_EQ(readFileBytes(dir / "SUB" / "NEW.TXT"), bytesOf("abc"));
}

TEST_F(HostFiles, HandlesAreNeverTheStandardDescriptors) {
    writeFileBytes(dir / "A.TXT", bytesOf("a"));
    const DosResult opened = dos::openFile(dosPath("A.TXT").c_str(), 0);
    ASSERT_EQ(opened.error, DOS_OK);
    // A value above 2 means the open file did not land on standard input, output or error.
    EXPECT_GT(opened.value, 2);
    dos::closeFile(opened.value);
}

// Each of the 300 bytes holds its offset masked to 8 bits, so the value of any byte shows where it
// came from.
TEST_F(HostFiles, ReadsStopAtTheEndAndSeeksAreUnsigned32Bit) {
    std::vector<uint8_t> contents(300);
    for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<uint8_t>(i);
    writeFileBytes(dir / "DATA.BIN", contents);
    const DosResult opened = dos::openFile(dosPath("DATA.BIN").c_str(), DOS_OPEN_READ_WRITE);
    ASSERT_EQ(opened.error, DOS_OK);
    const uint16_t handle = opened.value;

    std::vector<uint8_t> buffer(0xFFFF);
    // Asking for 0xFFFF bytes returns 300 because a read stops at the end of the file. A second
    // read at the end returns a count of 0 rather than an error.
    EXPECT_EQ(dos::readFile(handle, buffer.data(), 0xFFFF).value, 300);
    EXPECT_EQ(dos::readFile(handle, buffer.data(), 10).value, 0);

    // Each row is a seek followed by the error and position it should give; the position is
    // checked only on success. Traced from the start: START+10 gives 10, CURRENT+0 stays at 10,
    // END-1 gives 299, and CURRENT-1000 would fall before 0. 0xFFFFFFF0 cast to int32 is negative,
    // yet from the start it must read as the unsigned position 4294967280. CURRENT+32 from there
    // passes 2^32. Method 3 is not a known method and must fail with code 1.
    const struct {
        int32_t distance;
        uint8_t method;
        uint16_t error;
        uint32_t position;
    } seeks[] = {
        {10, DOS_SEEK_START, 0, 10},
        {0, DOS_SEEK_CURRENT, 0, 10},
        {-1, DOS_SEEK_END, 0, 299},
        {-1000, DOS_SEEK_CURRENT, 31, 0},                   // before the start
        {static_cast<int32_t>(0xFFFFFFF0u), DOS_SEEK_START, 0, 0xFFFFFFF0u},  // far past the end
        {32, DOS_SEEK_CURRENT, 31, 0},                      // beyond 32 bits
        {0, 3, 1, 0},
    };
    for (const auto& s : seeks) {
        const DosPosition moved = dos::moveFilePointer(handle, s.distance, s.method);
        EXPECT_EQ(moved.error, s.error) << s.distance << " from " << int{s.method};
        if (s.error == DOS_OK) {
            EXPECT_EQ(moved.position, s.position) << s.distance;
        }
    }
    // Far past the end reads as the end of the file.
    dos::moveFilePointer(handle, static_cast<int32_t>(0xFFFFFFF0u), DOS_SEEK_START);
    // Past the end, a read gives a count of 0, just as it does at the end.
    EXPECT_EQ(dos::readFile(handle, buffer.data(), 10).value, 0);

    // From 298 only two bytes remain, so the 10-byte read returns 2.
    dos::moveFilePointer(handle, 298, DOS_SEEK_START);
    EXPECT_EQ(dos::readFile(handle, buffer.data(), 10).value, 2);
    EXPECT_EQ(buffer[0], 42);  // 298 & 0xFF
    dos::closeFile(handle);
    // After closeFile the handle no longer names an open file, so any non-OK error passes.
    EXPECT_NE(dos::readFile(handle, buffer.data(), 1).error, DOS_OK);
}

// The pipe's read end is used directly as a DOS handle. The writer sends 3 bytes, waits, then
// sends 5 and closes. readFile must keep reading past the short first piece until it has all 8
// bytes. The second read finds the pipe closed and reports 0 bytes with no error.
TEST_F(HostFiles, ReadsFromAPipeGoOnUntilTheCount) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&] {
        // An ASSERT inside the thread's lambda returns only from the lambda, so a failed write
        // leaves the pipe open.
        ASSERT_EQ(write(ends[1], "abc", 3), 3);
        usleep(50000);  // let the reader see the first piece alone
        ASSERT_EQ(write(ends[1], "defgh", 5), 5);
        close(ends[1]);
    });
    uint8_t buffer[16] = {};
    const DosResult first = dos::readFile(static_cast<uint16_t>(ends[0]), buffer, 8);
    const DosResult rest = dos::readFile(static_cast<uint16_t>(ends[0]), buffer + 8, 8);
    writer.join();
    close(ends[0]);
    EXPECT_EQ(first.value, 8);
    EXPECT_EQ(std::string(buffer, buffer + 8), "abcdefgh");
    EXPECT_EQ(rest.error, DOS_OK);
    EXPECT_EQ(rest.value, 0);
}

// On Linux, every write to /dev/full fails with ENOSPC. The path is opened as it stands, without
// going through dosPath.
TEST_F(HostFiles, AFullDiskIsAShortWriteNotAnError) {
    const DosResult full = dos::openFile("/dev/full", DOS_OPEN_WRITE);
    ASSERT_EQ(full.error, DOS_OK);
    const uint8_t text[4] = {1, 2, 3, 4};
    const DosResult written = dos::writeFile(full.value, text, 4);
    EXPECT_EQ(written.error, DOS_OK);
    EXPECT_EQ(written.value, 0);
    dos::closeFile(full.value);
}

// Each row gives a name, a search mask, the error findFirstFile should return, and the error or
// attribute bits getFileAttributes should return. A directory is not found under the plain file
// mask and is found once DOS_ATTR_DIRECTORY is added. Every link, whether dangling, to a folder or
// to a read-only file, is expected to be found and to show no attribute bits, regardless of its
// target.
TEST_F(HostFiles, ExistenceTestFindsFilesAndLinksNotDirectories) {
    writeFileBytes(dir / "PLAIN.TXT", bytesOf("x"));
    makeReadOnly("LOCKED.TXT", "x");
    std::filesystem::create_directory(dir / "FOLDER");
    // Links are entries of their own: replacing one replaces the link.
    std::filesystem::create_symlink(dir / "NOWHERE", dir / "DANGLING");
    std::filesystem::create_symlink(dir / "FOLDER", dir / "TOFOLDER");
    std::filesystem::create_symlink(dir / "LOCKED.TXT", dir / "TOLOCKED");
    // The mask lets read-only, hidden and system files match as well as plain ones, but it leaves
    // out directories.
    const uint16_t files = DOS_ATTR_READ_ONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM;
    const struct {
        const char* name;
        uint16_t mask;
        uint16_t found;       // findFirstFile's error
        uint16_t attributes;  // getFileAttributes' error or, when 0, its value
        uint16_t bits;
    } cases[] = {
        {"PLAIN.TXT", files, 0, 0, 0},
        {"LOCKED.TXT", files, 0, 0, DOS_ATTR_READ_ONLY},
        {"FOLDER", files, 18, 0, DOS_ATTR_DIRECTORY},
        {"FOLDER", files | DOS_ATTR_DIRECTORY, 0, 0, DOS_ATTR_DIRECTORY},
        {"NONE.TXT", files, 2, 2, 0},
        {"NODIR\\NONE.TXT", files, 3, 3, 0},
        {"DANGLING", files, 0, 0, 0},
        {"TOFOLDER", files, 0, 0, 0},
        {"TOLOCKED", files, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string path = dosPath(c.name);
        EXPECT_EQ(dos::findFirstFile(path.c_str(), c.mask).error, c.found) << c.name;
        const DosResult attributes = dos::getFileAttributes(path.c_str());
        EXPECT_EQ(attributes.error, c.attributes) << c.name;
        if (attributes.error == DOS_OK) {
            EXPECT_EQ(attributes.value, c.bits) << c.name;
        }
    }
}

// Sets TZ for as long as it lives.
class TimeZone {
public:
    // An unset TZ leaves previous_ empty, so the destructor can unset it again instead of setting
    // it to some value. tzset makes the C library's local-time conversions use the new zone.
    explicit TimeZone(const char* zone) {
        if (const char* previous = std::getenv("TZ")) previous_ = previous;
        setenv("TZ", zone, 1);
        tzset();
    }
    // tzset runs after the restore so that later tests convert local time under the original zone.
    ~TimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> previous_;
};

// Packs the date with the years since 1980 in bits 9 and up, the month in bits 5 to 8 and the day
// in bits 0 to 4. For example, dosDate(2021, 3, 4) = (41 << 9) | (3 << 5) | 4 = 21092.
constexpr uint16_t dosDate(int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
// Packs the hour in bits 11 and up, the minute in bits 5 to 10 and half the seconds in bits 0 to
// 4, so an odd second is lost. For example, dosTime(5, 6, 8) = 10240 + 192 + 4 = 10436.
constexpr uint16_t dosTime(int hour, int minute, int second) {
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// The stamp is set through an open handle, and both the modification time and the access time must
// come out as the UTC instant for that local time in the zone. In January the same zone is on
// standard time, so 12:00 EST is 17:00 UTC: 1577836800 + 61200 = 1577898000.
TEST_F(HostFiles, DateAndTimeAreStampedAsLocalTime) {
    const struct {
        const char* zone;
        uint16_t date;
        uint16_t time;
        time_t utc;
    } cases[] = {
        // 2021-03-04 05:06:08 UTC
        {"UTC0", dosDate(2021, 3, 4), dosTime(5, 6, 8), 1614834368},
        // Summer time applies by the date's own rules: 12:00 EDT is 16:00 UTC.
        {"EST5EDT,M3.2.0,M11.1.0", dosDate(2020, 7, 1), dosTime(12, 0, 0), 1593619200},
        {"EST5EDT,M3.2.0,M11.1.0", dosDate(2020, 1, 1), dosTime(12, 0, 0), 1577898000},
        // The first and the last moments DOS can hold, two seconds a step.
        {"UTC0", dosDate(1980, 1, 1), dosTime(0, 0, 0), 315532800},
        {"UTC0", dosDate(2107, 12, 31), dosTime(23, 59, 58), 4354819198},
    };
    for (const auto& c : cases) {
        const TimeZone zone(c.zone);
        // The file is rewritten empty on each pass, so the stamp that is checked is the one this
        // case set.
        writeFileBytes(dir / "STAMPED.TXT", {});
        const DosResult created = dos::openFile(dosPath("STAMPED.TXT").c_str(), DOS_OPEN_READ_WRITE);
        ASSERT_EQ(created.error, DOS_OK);
        EXPECT_EQ(dos::setFileDateTime(created.value, c.date, c.time).error, DOS_OK);
        dos::closeFile(created.value);
        struct stat status {};
        ASSERT_EQ(stat(hostPath("STAMPED.TXT").c_str(), &status), 0);
        EXPECT_EQ(status.st_mtime, c.utc) << c.zone << " " << c.date << " " << c.time;
        EXPECT_EQ(status.st_atime, c.utc) << c.zone;
    }
}

// A valid name is exactly TEMPORARY_NAME_START followed by TEMPORARY_RANDOM_LENGTH letters or
// digits. rfind(start, 0) only matches at position 0, so it serves as the prefix test.
bool hasTemporaryShape(const std::string& name) {
    const std::string start = TEMPORARY_NAME_START;
    if (name.size() != start.size() + TEMPORARY_RANDOM_LENGTH || name.rfind(start, 0) != 0) {
        return false;
    }
    // The character is cast to unsigned char before isalnum, because a negative char value is
    // undefined behaviour for that function.
    return std::all_of(name.begin() + static_cast<ptrdiff_t>(start.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Creates two files under the same prefix. Each must have the temporary shape, differ from the one
// before, hold what was written and end up with mode 0644 under a umask of 022.
TEST_F(HostFiles, UniqueFileIsNewAndNamedUnlikeAnyMember) {
    const Umask mask(022);
    std::filesystem::create_directory(dir / "OUT");
    const std::string prefix = dosPath("OUT\\");
    std::string seen;
    for (int i = 0; i < 2; ++i) {
        char path[UNIQUE_PATH_SIZE] = {};
        prefix.copy(path, prefix.size());
        const DosResult created = dos::createUniqueFile(path, UNIQUE_PATH_SIZE);
        ASSERT_EQ(created.error, DOS_OK);
        const std::string full = path;
        ASSERT_EQ(full.rfind(prefix, 0), 0u) << full;
        const std::string name = full.substr(prefix.size());
        EXPECT_TRUE(hasTemporaryShape(name)) << name;
        // seen is empty on the first pass, so this check only constrains the second name.
        EXPECT_NE(name, seen);
        seen = name;

        const uint8_t text[] = {'t', 'm', 'p'};
        EXPECT_EQ(dos::writeFile(created.value, text, 3).value, 3);
        dos::closeFile(created.value);
        EXPECT_EQ(readFileBytes(dir / "OUT" / name), bytesOf("tmp"));
        EXPECT_EQ(permissionsOf(hostPath("OUT/" + name)), 0644u);
    }
}

// An empty buffer means no prefix, so the bare generated name is written back and the file lands
// in the current folder. CurrentFolder puts the current folder back at the end of the test.
TEST_F(HostFiles, UniqueFileWithoutPrefixLandsInTheCurrentFolder) {
    const CurrentFolder here(dir.path());
    char path[UNIQUE_PATH_SIZE] = {};
    const DosResult created = dos::createUniqueFile(path, UNIQUE_PATH_SIZE);
    ASSERT_EQ(created.error, DOS_OK);
    dos::closeFile(created.value);
    EXPECT_TRUE(hasTemporaryShape(path)) << path;
    EXPECT_TRUE(std::filesystem::exists(dir / path));
}

// Every refused call must leave the prefix in the buffer as it was and create no file. A buffer
// exactly needed bytes long must succeed.
TEST_F(HostFiles, UniqueFileRefusalsLeaveNoFile) {
    const std::string prefix = dosPath("");  // ends in a backslash
    // Counts the prefix, the fixed start (sizeof minus its NUL), the random part and one byte for
    // the terminating NUL. For a 10-character prefix, a 3-character start and 8 random characters,
    // needed is 22.
    const size_t needed = prefix.size() + sizeof TEMPORARY_NAME_START - 1 + TEMPORARY_RANDOM_LENGTH + 1;
    const struct {
        std::string prefix;
        uint16_t size;
        uint16_t error;
    } cases[] = {
        {prefix, static_cast<uint16_t>(needed - 1), DOS_PATH_NOT_FOUND},  // one short
        {dosPath("NODIR\\"), UNIQUE_PATH_SIZE, DOS_PATH_NOT_FOUND},
        {"C:", UNIQUE_PATH_SIZE, DOS_INVALID_DRIVE},
        {"C:\\TEMP\\", UNIQUE_PATH_SIZE, DOS_INVALID_DRIVE},
        {dosPath("NAME"), UNIQUE_PATH_SIZE, DOS_PATH_NOT_FOUND},  // no folder prefix
    };
    for (const auto& c : cases) {
        char path[UNIQUE_PATH_SIZE] = {};
        c.prefix.copy(path, c.prefix.size());
        EXPECT_EQ(dos::createUniqueFile(path, c.size).error, c.error) << c.prefix << " " << c.size;
        EXPECT_EQ(std::string(path), c.prefix) << "the prefix must stay as it was";
    }
    // The folder is still empty, so none of the refused calls left a file behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    // Exactly enough room works.
    char path[UNIQUE_PATH_SIZE] = {};
    prefix.copy(path, prefix.size());
    const DosResult fits = dos::createUniqueFile(path, static_cast<uint16_t>(needed));
    ASSERT_EQ(fits.error, DOS_OK);
    dos::closeFile(fits.value);
    // The path is needed - 1 characters long because needed also counts the NUL.
    EXPECT_EQ(std::string(path).size(), needed - 1);
}

TEST_F(HostFiles, ReplaceSwapsTheTargetInOneStepAndKeepsItsPermissions) {
    writeFileBytes(dir / "OLD.TXT", bytesOf("old"));
    chmod(hostPath("OLD.TXT").c_str(), 04750);
    writeFileBytes(dir / "NEW.TXT", bytesOf("new"));
    EXPECT_EQ(dos::replaceFile(dosPath("NEW.TXT").c_str(), dosPath("OLD.TXT").c_str()).error, DOS_OK);
    EXPECT_EQ(readFileBytes(dir / "OLD.TXT"), bytesOf("new"));
    EXPECT_FALSE(std::filesystem::exists(dir / "NEW.TXT"));
    // The old file's bits, but new contents never inherit set-user-ID.
    struct stat status {};
    ASSERT_EQ(stat(hostPath("OLD.TXT").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0750u);

    EXPECT_EQ(dos::replaceFile(dosPath("OLD.TXT").c_str(), dosPath("NODIR\\X.TXT").c_str()).error,
              DOS_PATH_NOT_FOUND);
    EXPECT_EQ(readFileBytes(dir / "OLD.TXT"), bytesOf("new"));
}

// The link entry itself is replaced by a regular file with the new contents, and the file it
// pointed to keeps its old data.
TEST_F(HostFiles, ALinkIsReplacedNeverWrittenThrough) {
    writeFileBytes(dir / "TARGET.TXT", bytesOf("target"));
    std::filesystem::create_symlink(dir / "TARGET.TXT", dir / "LINK.TXT");
    writeFileBytes(dir / "NEW.TXT", bytesOf("new"));
    EXPECT_EQ(dos::replaceFile(dosPath("NEW.TXT").c_str(), dosPath("LINK.TXT").c_str()).error, DOS_OK);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "LINK.TXT"));
    EXPECT_EQ(readFileBytes(dir / "LINK.TXT"), bytesOf("new"));
    EXPECT_EQ(readFileBytes(dir / "TARGET.TXT"), bytesOf("target"));
}

// A rename onto an existing name is refused and both files keep their contents. A rename onto a
// free name moves the file, and the old name no longer exists.
TEST_F(HostFiles, RenameNeverReplaces) {
    writeFileBytes(dir / "THEIRS.TXT", bytesOf("theirs"));
    writeFileBytes(dir / "MINE.TXT", bytesOf("mine"));
    EXPECT_EQ(dos::renameFile(dosPath("MINE.TXT").c_str(), dosPath("THEIRS.TXT").c_str()).error,
              DOS_FILE_EXISTS);
    EXPECT_EQ(readFileBytes(dir / "THEIRS.TXT"), bytesOf("theirs"));
    EXPECT_EQ(dos::renameFile(dosPath("MINE.TXT").c_str(), dosPath("FREE.TXT").c_str()).error, DOS_OK);
    EXPECT_EQ(readFileBytes(dir / "FREE.TXT"), bytesOf("mine"));
    EXPECT_FALSE(std::filesystem::exists(dir / "MINE.TXT"));
}

// Runs body in a child process as the unprivileged user nobody; returns the
// child's exit status.
template <typename Body>
int asNobody(Body body) {
    // The group is dropped before the user because, once setuid has given up root, setgid is no
    // longer allowed. Exit code 98 means the switch failed. _exit skips the atexit handlers and
    // stream flushing that the child shares with the test runner.
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(98);
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal maps to 99, and the body's own _exit codes pass through
    // unchanged.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// The folder's 0777 mode would let anyone rename files within it, so refusing to replace root's
// 0644 file has to come from the services' read-only rule. The file holds "root's" and must still
// hold it after the child runs.
TEST_F(HostFiles, AnotherUsersFileIsReadOnlyToThisUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // A folder everyone may write, a file only root may.
    chmod(dir.path().c_str(), 0777);
    writeFileBytes(dir / "ROOTS.TXT", bytesOf("root's"));
    chmod(hostPath("ROOTS.TXT").c_str(), 0644);
    writeFileBytes(dir / "NEW.TXT", bytesOf("new"));
    chmod(hostPath("NEW.TXT").c_str(), 0666);
    // Exit code 1 means the attributes were wrong and 2 means the replace was not denied.
    const int status = asNobody([&] {
        const DosResult attributes = dos::getFileAttributes(dosPath("ROOTS.TXT").c_str());
        if (attributes.error != DOS_OK || attributes.value != DOS_ATTR_READ_ONLY) _exit(1);
        if (dos::replaceFile(dosPath("NEW.TXT").c_str(), dosPath("ROOTS.TXT").c_str()).error !=
            DOS_ACCESS_DENIED) {
            _exit(2);
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFileBytes(dir / "ROOTS.TXT"), bytesOf("root's"));
}

}  // namespace
}  // namespace vx
