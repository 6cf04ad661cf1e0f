// The files opened through the services and not yet closed through them. A
// fresh start closes them, as DOS closes a program's files when it ends, so
// that runs of the program within one host process do not leak descriptors.
#pragma once

namespace vx {

void noteOpenedFile(int descriptor);
void noteClosedFile(int descriptor);

// Closes every noted file that is still the file that was opened under its
// descriptor (the caller may have closed it behind the services' back).
void closeOpenedFiles();

}  // namespace vx
