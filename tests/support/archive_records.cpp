/*
 * Collects, in the order the walker visits them, every text and member record of a file and each
 * piece of damage found. scanFile locates the archive within the file, which may follow a stub,
 * and walks it with a Collector that appends to one FoundRecords; the walk's end is stored last.
 */
#include "tests/support/archive_records.h"

#include "packer/archive_file.h"

namespace vx::test {

namespace {

class Collector : public pack::ArchiveVisitor {
public:
    explicit Collector(FoundRecords& found) : found_(found) {}
    void text(uint64_t offset, std::string_view text) override {
        found_.records.push_back({true, offset, {}, std::string(text)});
    }
    void member(uint64_t offset, const MemberHeader& header) override {
        found_.records.push_back({false, offset, header, {}});
    }
    void damage(const pack::ArchiveDamage& damage) override { found_.damage.push_back(damage); }

private:
    FoundRecords& found_;
};

}  // namespace

FoundRecords scanFile(const std::filesystem::path& path) {
    FoundRecords found;
    pack::ArchiveInput input(path);
    const pack::ArchiveLocation location = pack::locateArchive(input);
    Collector collector(found);
    found.end = pack::walkArchiveFile(input, location, collector);
    return found;
}

}  // namespace vx::test
