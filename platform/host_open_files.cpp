#include "platform/host_open_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>

namespace vx {

namespace {

struct OpenedFile {
    int descriptor;
    dev_t device;
    ino_t inode;
};

// The program keeps two files open at a time; a run that leaves more than
// this open only loses the clean-up of the rest.
constexpr size_t MAX_NOTED = 64;
OpenedFile noted[MAX_NOTED];
size_t notedCount = 0;

}  // namespace

void noteOpenedFile(int descriptor) {
    struct stat status;
    if (notedCount == MAX_NOTED || fstat(descriptor, &status) != 0) return;
    noted[notedCount++] = {descriptor, status.st_dev, status.st_ino};
}

void noteClosedFile(int descriptor) {
    for (size_t i = 0; i < notedCount; ++i) {
        if (noted[i].descriptor == descriptor) {
            noted[i] = noted[--notedCount];
            return;
        }
    }
}

void closeOpenedFiles() {
    for (size_t i = 0; i < notedCount; ++i) {
        struct stat status;
        if (fstat(noted[i].descriptor, &status) == 0 && status.st_dev == noted[i].device &&
            status.st_ino == noted[i].inode) {
            close(noted[i].descriptor);
        }
    }
    notedCount = 0;
}

}  // namespace vx
