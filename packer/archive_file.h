// An archive or self-extracting file walked for list, test and attach: where
// its archive begins, its records in order, and what damage the walk finds,
// reported the same way by each.
#pragma once

#include "packer/archive_input.h"
#include "packer/archive_walk.h"
#include "packer/self_extractor.h"

namespace vx::pack {

// A file that begins with a record is a bare archive; otherwise its first
// configuration block, within the first 16 MiB, says where the archive
// starts. Throws CommandError for a file with neither.
ArchiveLocation locateArchive(ArchiveInput& input);

// Walks the archive from location on. Throws CommandError, before the
// visitor has seen anything, when nothing in it reads as a record.
WalkEnd walkArchiveFile(ArchiveInput& input, const ArchiveLocation& location, ArchiveVisitor& visitor);

// One line on standard error for the damage.
void reportDamage(const ArchiveInput& input, const ArchiveDamage& damage);
// One line on standard error when the last member is cut short.
void reportCutShort(const ArchiveInput& input, const WalkEnd& end);

}  // namespace vx::pack
