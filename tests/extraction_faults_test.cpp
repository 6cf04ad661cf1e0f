// Every file-service call of a reference extraction made to fail in turn:
// whatever fails, no member file is wrong, no existing file is lost, no
// temporary file is left behind, and the exit code tells the truth.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "driver/archive_format.h"
#include "packer/adaptive_encoder.h"
#include "packer/archive_writer.h"
#include "packer/lzw_encoder.h"
#include "packer/rle_encoder.h"
#include "tests/support/host_session.h"

namespace vx {
namespace {

using namespace vx::test;

const std::vector<uint8_t> OLD_CONTENTS = bytesOf("the user's file, which must survive");

struct Reference {
    std::vector<uint8_t> archive;
    std::map<std::string, std::vector<uint8_t>> members;  // what each good member expands to
};

std::vector<uint8_t> sampleText(size_t size) {
    const std::string words = "alpha beta gamma delta epsilon alpha beta gamma ";
    std::vector<uint8_t> text;
    for (size_t i = 0; text.size() < size; ++i) {
        text.push_back(static_cast<uint8_t>(words[i % words.size()]));
        if (i % 97 == 0) text.insert(text.end(), 30, 'z');
    }
    text.resize(size);
    return text;
}

Reference makeReference(bool withDamagedMember) {
    Reference reference;
    pack::ArchiveWriter archive;
    archive.addText("fault run");
    const auto addPacked = [&](const std::string& name, uint8_t method, const std::vector<uint8_t>& data,
                               const std::vector<uint8_t>& packed) {
        archive.addMember(pack::makeMemberHeader(name, method, data, packed, 0x5821, 0x6000), packed);
        reference.members[name] = data;
    };
    const auto text = sampleText(70000);  // more than one input buffer
    addPacked("STORED.TXT", METHOD_STORED, text, text);
    addPacked("OLD.TXT", METHOD_STORED, bytesOf("replacement"), bytesOf("replacement"));
    if (withDamagedMember) {
        MemberHeader bad = pack::makeMemberHeader("BAD.TXT", METHOD_STORED, text, text, 0, 0);
        bad.crc ^= 1;
        archive.addMember(bad, text);
    }
    addPacked("RUNS.TXT", METHOD_RUN_LENGTH, text, pack::encodeRunLength(text));
    addPacked("LZW8.TXT", METHOD_LZW_RLE, text, pack::packMethod8(text));
    addPacked("LZW9.TXT", METHOD_LZW, text, pack::packMethod9(text));
    addPacked("ADAPT.TXT", METHOD_ADAPTIVE, text, pack::packMethod10(text));
    archive.addEnd();
    reference.archive = archive.bytes();
    return reference;
}

struct Outcome {
    uint8_t exitCode;
    std::string console;
    bool fired;
    ServiceId firedService;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    uint32_t fileCalls;
};

Outcome runWithFault(const Reference& reference, uint32_t failAt, uint16_t code, bool persistent = false) {
    SessionOptions options;
    options.keys = "Y";
    HostSession session(options);
    writeFileBytes(session.dir() / "OLD.TXT", OLD_CONTENTS);
    session.writeOwnFile(reference.archive);
    // The clean run counts the calls with a fault that never comes.
    if (persistent) {
        planPersistentFault(&session.faults(), FILE_SERVICES, failAt, code);
    } else {
        planFault(&session.faults(), FILE_SERVICES, failAt == 0 ? UINT32_MAX : failAt, code);
    }
    Outcome outcome;
    outcome.exitCode = session.run();
    outcome.console = session.console();
    outcome.fired = session.faults().faultFired;
    outcome.firedService = session.faults().firedService;
    outcome.files = listFiles(session.dir());
    outcome.fileCalls = session.faults().maskedCalls;
    return outcome;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void checkFaultRuns(bool withDamagedMember) {
    const Reference reference = makeReference(withDamagedMember);
    const Outcome clean = runWithFault(reference, 0, 0);
    ASSERT_EQ(clean.exitCode, withDamagedMember ? 1 : 0) << clean.console;
    ASSERT_EQ(clean.files.size(), reference.members.size());
    ASSERT_GT(clean.fileCalls, 20u);

    for (uint32_t failAt = 1; failAt <= clean.fileCalls; ++failAt) {
        for (const uint16_t code : {DOS_ACCESS_DENIED, DOS_GENERAL_FAILURE}) {
            const Outcome run = runWithFault(reference, failAt, code);
            const std::string where = "call " + std::to_string(failAt) + " (service " +
                                      std::to_string(run.firedService) + ") failing with " +
                                      std::to_string(code) + "\n" + run.console;
            ASSERT_TRUE(run.fired) << where;

            size_t temporaries = 0;
            size_t membersInPlace = 0;
            for (const auto& [name, contents] : run.files) {
                if (name.rfind(".vx", 0) == 0) {
                    ++temporaries;
                } else if (name == "OLD.TXT" && contents == OLD_CONTENTS) {
                    // untouched
                } else {
                    ASSERT_TRUE(reference.members.count(name)) << name << " " << where;
                    EXPECT_EQ(contents, reference.members.at(name)) << name << " " << where;
                    ++membersInPlace;
                }
            }
            const bool allInPlace = membersInPlace == reference.members.size();
            // Only a failed removal of the temporary file may leave it behind.
            EXPECT_EQ(temporaries, run.firedService == SERVICE_DELETE ? 1u : 0u) << where;
            if (run.exitCode == 0) {
                EXPECT_TRUE(allInPlace) << where;
            }

            // A member's line says "Finished." only when its file stands in place.
            size_t finishedLines = 0;
            for (size_t at = run.console.find("Finished. "); at != std::string::npos;
                 at = run.console.find("Finished. ", at + 1)) {
                ++finishedLines;
            }
            EXPECT_EQ(finishedLines, membersInPlace) << where;

            switch (run.firedService) {
                case SERVICE_CLOSE:
                    // A failed close of a complete member may have lost what
                    // was written; that of a damaged member's file, which
                    // goes anyway, changes nothing.
                    if (run.exitCode == 7) {
                        EXPECT_TRUE(contains(run.console, "Disk Error\r\n")) << where;
                        EXPECT_FALSE(allInPlace) << where;
                    } else {
                        EXPECT_TRUE(withDamagedMember) << where;
                        EXPECT_EQ(run.exitCode, clean.exitCode) << where;
                        EXPECT_TRUE(allInPlace) << where;
                    }
                    break;
                case SERVICE_SET_DATE_TIME:
                    EXPECT_EQ(run.exitCode, 1) << where;
                    EXPECT_TRUE(contains(run.console, "Could not set the date of ")) << where;
                    EXPECT_FALSE(allInPlace) << where;
                    break;
                case SERVICE_DELETE:
                    EXPECT_EQ(run.exitCode, clean.exitCode) << where;
                    break;
                case SERVICE_READ:
                case SERVICE_WRITE:
                    EXPECT_EQ(run.exitCode, 7) << where;
                    EXPECT_TRUE(contains(run.console, "Disk Error\r\n")) << where;
                    break;
                case SERVICE_SEEK:
                    break;  // shows, if at all, in the reads that follow
                default:
                    // Opening, creating, replacing, the existence and target checks.
                    if (code == DOS_GENERAL_FAILURE) {
                        EXPECT_EQ(run.exitCode, 7) << where;
                        EXPECT_TRUE(contains(run.console, "Disk Error\r\n")) << where;
                    } else {
                        EXPECT_GE(run.exitCode, 1) << where;
                        EXPECT_TRUE(contains(run.console, "Could not open ")) << where;
                    }
                    break;
            }
        }
    }
}

TEST(ExtractionFaults, EveryFileCallFailsInTurn) { checkFaultRuns(false); }

TEST(ExtractionFaults, EveryFileCallFailsInTurnWithADamagedMember) { checkFaultRuns(true); }

// The disk goes away at some call and stays away: the run ends as a disk
// error, and what stands is either the old file or a complete member; only
// the temporary file that could not be removed any more may be left.
TEST(ExtractionFaults, TheDiskGoesAwayAtEveryCallInTurn) {
    const Reference reference = makeReference(false);
    const Outcome clean = runWithFault(reference, 0, 0);
    for (uint32_t failAt = 1; failAt <= clean.fileCalls; ++failAt) {
        const Outcome run = runWithFault(reference, failAt, DOS_GENERAL_FAILURE, true);
        const std::string where = "from call " + std::to_string(failAt) + "\n" + run.console;
        size_t temporaries = 0;
        for (const auto& [name, contents] : run.files) {
            if (name.rfind(".vx", 0) == 0) {
                ++temporaries;
            } else if (!(name == "OLD.TXT" && contents == OLD_CONTENTS)) {
                EXPECT_EQ(contents, reference.members.at(name)) << name << " " << where;
            }
        }
        EXPECT_LE(temporaries, 1u) << where;
        // Only a removal nobody examines can fail without the run saying so;
        // a date not set is no disk error, but it is said and counted.
        if (run.exitCode != 7) {
            EXPECT_TRUE(run.firedService == SERVICE_SET_DATE_TIME || run.firedService == SERVICE_DELETE)
                << where;
            if (run.firedService == SERVICE_DELETE) {
                EXPECT_EQ(run.exitCode, clean.exitCode) << where;
            }
        }
    }
}

TEST(ExtractionFaults, FullDiskOnEveryWrite) {
    const Reference reference = makeReference(false);
    const Outcome clean = runWithFault(reference, 0, 0);
    for (uint32_t write = 1;; ++write) {
        SessionOptions options;
        options.keys = "Y";
        HostSession session(options);
        writeFileBytes(session.dir() / "OLD.TXT", OLD_CONTENTS);
        session.writeOwnFile(reference.archive);
        planShortWrite(&session.faults(), write, 7);
        const uint8_t exitCode = session.run();
        if (!session.faults().faultFired) break;
        EXPECT_EQ(exitCode, 7) << write;
        EXPECT_TRUE(contains(session.console(), "Disk full or write error\r\n")) << write;
        for (const auto& [name, contents] : listFiles(session.dir())) {
            EXPECT_NE(name.rfind(".vx", 0), 0u) << write;
            if (name == "OLD.TXT" && contents == OLD_CONTENTS) continue;
            EXPECT_EQ(contents, reference.members.at(name)) << name << " " << write;
        }
    }
    (void)clean;
}

}  // namespace
}  // namespace vx
