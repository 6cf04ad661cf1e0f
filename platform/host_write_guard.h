// The read-only rule: a file whose owner-write bit is clear is never written
// or created over, whoever runs the program (root included), and neither is
// a directory.
#pragma once

namespace vx {

enum WriteTarget {
    WRITE_TARGET_OPEN,       // missing, or a writable file: the host decides
    WRITE_TARGET_READ_ONLY,  // owner-write bit clear
    WRITE_TARGET_DIRECTORY,
};

WriteTarget classifyWriteTarget(const char* hostPath);

}  // namespace vx
