// What may be written or replaced: a file whose owner-write bit is clear is
// never written or replaced, whoever runs the program (root included), nor
// one that this user may not write, nor a directory. A link is judged as a
// link: replacing it replaces the link, never what it leads to.
#pragma once

#include <sys/stat.h>

namespace vx {

enum WriteTarget {
    WRITE_TARGET_MISSING,    // nothing of that name
    WRITE_TARGET_OPEN,       // a file (or a link) this user may write or replace
    WRITE_TARGET_READ_ONLY,  // owner-write bit clear, or no write access for this user
    WRITE_TARGET_DIRECTORY,
};

// The entry at path in folder (a descriptor or AT_FDCWD), as lstat(2) found it.
WriteTarget classifyEntry(int folder, const char* path, const struct stat& entry);

// Looks the entry up first.
WriteTarget classifyWriteTarget(int folder, const char* path);

}  // namespace vx
