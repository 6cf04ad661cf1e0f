/*
 * Finds where the archive begins in a bare archive or a self-extracting file, then walks its
 * records, refusing the whole file when damage comes before any record. locateArchive accepts a
 * file whose first byte is a member or text marker. Otherwise it searches forward in overlapping
 * views for the configuration signature and reads the block behind it for the archive's start.
 * walkArchiveFile wraps the caller's visitor in FirstDamageHeld, which holds the first damage back
 * until a text or member record appears. The two report functions flush standard output before
 * writing to standard error, so their lines keep their place among the listing's lines.
 */
#include "packer/archive_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "packer/bounded_read.h"
#include "packer/command_error.h"
#include "packer/dos_text.h"

namespace vx::pack {

namespace {

// Bytes searched per view. Each view also takes CONFIG_SIGNATURE_SIZE - 1 extra bytes, so a
// signature that straddles two views is still found.
constexpr size_t SIGNATURE_PIECE = size_t{256} << 10;

// Every refusal names the input and ends with the reason in parentheses, and walkArchiveFile words
// its own refusals the same way.
[[noreturn]] void notAnArchive(const ArchiveInput& input, const std::string& why) {
    throw CommandError(inputName(input.path()) + " is neither an archive nor a self-extracting file (" +
                       why + ")");
}

// Holds back the first damage until a record shows that there is an
// archive at all; without one the file is refused instead.
class FirstDamageHeld : public ArchiveVisitor {
public:
    // inner must outlive this wrapper; nothing reaches it until a record or a second damage calls
    // reveal.
    explicit FirstDamageHeld(ArchiveVisitor& inner) : inner_(inner) {}

    // A text or member record proves there is an archive, so any held damage goes out first, in
    // the order the walk met them.
    void text(uint64_t offset, std::string_view text) override {
        reveal();
        inner_.text(offset, text);
    }
    void member(uint64_t offset, const MemberHeader& header) override {
        reveal();
        inner_.member(offset, header);
    }
    // Only the first damage seen before any record is held. A second one reveals the first and
    // then passes itself on, so at most one is ever held.
    void damage(const ArchiveDamage& damage) override {
        if (!recordSeen_ && !held_) {
            held_ = damage;
            return;
        }
        reveal();
        inner_.damage(damage);
    }

    bool recordSeen() const { return recordSeen_; }
    const std::optional<ArchiveDamage>& held() const { return held_; }
    // Setting recordSeen_ stops any later damage from being held. Clearing held_ keeps a second
    // call from passing the same damage twice.
    void reveal() {
        recordSeen_ = true;
        if (held_) inner_.damage(*held_);
        held_.reset();
    }

private:
    ArchiveVisitor& inner_;
    bool recordSeen_ = false;
    std::optional<ArchiveDamage> held_;
};

}  // namespace

// Either marker as the first byte means a bare archive, returned as a default location.
ArchiveLocation locateArchive(ArchiveInput& input) {
    const auto first = input.view(0, 1);
    if (!first.empty() && (first[0] == MEMBER_MARKER || first[0] == TEXT_MARKER)) return {};
    static constexpr char signature[] = VELDORAX_CONFIG_SIGNATURE;
    const auto* signatureBegin = reinterpret_cast<const uint8_t*>(signature);
    uint64_t at = 0;
    // A view shorter than the signature means the file ended without one.
    while (at < MAX_STUB_SIZE) {
        const auto piece = input.view(at, SIGNATURE_PIECE + CONFIG_SIGNATURE_SIZE - 1);
        if (piece.size() < CONFIG_SIGNATURE_SIZE) {
            notAnArchive(input, "no record at its start and no extractor's configuration block");
        }
        const auto found =
            std::search(piece.begin(), piece.end(), signatureBegin, signatureBegin + CONFIG_SIGNATURE_SIZE);
        if (found == piece.end()) {
            // Every byte but the last CONFIG_SIGNATURE_SIZE - 1 is consumed, and those are
            // searched again at the start of the next view. A full view of SIGNATURE_PIECE +
            // CONFIG_SIGNATURE_SIZE - 1 bytes therefore advances at by exactly SIGNATURE_PIECE.
            at += piece.size() - (CONFIG_SIGNATURE_SIZE - 1);
            continue;
        }
        // The block sits right after the signature; the match's position in the view plus at gives
        // its file offset.
        const uint64_t blockAt = at + static_cast<uint64_t>(found - piece.begin()) + CONFIG_SIGNATURE_SIZE;
        const auto bytes = input.view(blockAt, sizeof(ConfigBlock));
        if (bytes.size() < sizeof(ConfigBlock)) notAnArchive(input, "its extractor's configuration block is cut short");
        ConfigBlock block;
        // Copied rather than cast, since the view's bytes need not be aligned for ConfigBlock.
        std::memcpy(&block, bytes.data(), sizeof block);
        // Unpatched, or a signature that is not the extractor's: an archive
        // behind an extractor starts behind its image, so behind the block.
        if (block.archiveStart < blockAt + sizeof block) {
            notAnArchive(input, "its configuration block places no archive behind it");
        }
        return {true, block.archiveStart};
    }
    notAnArchive(input, "no record at its start and no extractor within its first 16 MiB");
}

// The file is refused only when the walk saw no record, found no end record and held a damage.
// That damage's problem becomes the reason, worded by whether the file was located as a
// self-extractor.
WalkEnd walkArchiveFile(ArchiveInput& input, const ArchiveLocation& location, ArchiveVisitor& visitor) {
    FirstDamageHeld held(visitor);
    const WalkEnd end = walkArchive(input, location.start, held);
    if (!held.recordSeen() && !end.endRecordFound && held.held()) {
        const std::string what = location.selfExtracting
                                     ? " is an extractor that carries no archive ("
                                     : " is neither an archive nor a self-extracting file (";
        throw CommandError(inputName(input.path()) + what + held.held()->problem + ")");
    }
    // Passes on any damage still held once the walk is accepted, for instance when an end record
    // follows damage with no record between them.
    held.reveal();
    return end;
}

void reportDamage(const ArchiveInput& input, const ArchiveDamage& damage) {
    std::string line = "vxpack: " + inputName(input.path()) + ": " + damage.problem;
    // The skipped count is added only when the walk found another header to resume at.
    if (damage.skipped != 0) {
        line += "; skipped " + std::to_string(damage.skipped) + " bytes to the next member header";
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
}

void reportCutShort(const ArchiveInput& input, const WalkEnd& end) {
    // Prints nothing unless the walk ended inside a member. The name goes through terminalSafe,
    // and the casts match the %llu and %u conversions.
    if (!end.memberCutShort) return;
    std::fflush(stdout);
    std::fprintf(stderr, "vxpack: %s: member %s cut short: %llu of its %u packed bytes present\n",
                 inputName(input.path()).c_str(), terminalSafe(end.cutMember.name).c_str(),
                 static_cast<unsigned long long>(end.cutPresent), unsigned{end.cutMember.packedSize});
}

}  // namespace vx::pack
