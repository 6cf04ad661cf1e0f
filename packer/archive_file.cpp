#include "packer/archive_file.h"

#include <cstdio>
#include <string>

#include "packer/bounded_read.h"
#include "packer/command_error.h"

namespace vx::pack {

ArchiveFile openArchiveFile(const std::filesystem::path& path) {
    ArchiveFile archive;
    archive.path = path;
    archive.bytes = readArchiveInput(path);
    archive.location = locateArchive(archive.bytes);
    archive.scan = scanArchive(archive.bytes, archive.location.start);
    if (archive.scan.records.empty() && !archive.scan.endRecordFound) {
        const std::string what = archive.location.selfExtracting
                                     ? " is an extractor that carries no archive ("
                                     : " is neither an archive nor a self-extracting file (";
        throw CommandError(quotedName(path) + what + archive.scan.damage.front().problem + ")");
    }
    return archive;
}

bool reportDamage(const ArchiveFile& archive) {
    const std::string name = quotedName(archive.path);
    for (const ArchiveDamage& damage : archive.scan.damage) {
        std::string line = "vxpack: " + name + ": " + damage.problem;
        if (damage.skipped != 0) {
            line += "; skipped " + std::to_string(damage.skipped) + " bytes to the next member header";
        }
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (archive.scan.memberCutShort) {
        const ArchiveRecord& last = archive.scan.records.back();
        std::fprintf(stderr, "vxpack: %s: member %s cut short: %zu of its %u packed bytes present\n",
                     name.c_str(), last.header.name, last.packed.size(),
                     unsigned{last.header.packedSize});
    }
    return !archive.scan.clean();
}

}  // namespace vx::pack
