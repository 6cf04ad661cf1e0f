// vxpack extract: expands an archive or self-extracting file of any layout
// with the extractor's own core and the Linux host layer, as the Linux
// self-extracting file would expand it.
#pragma once

#include <string>
#include <vector>

namespace vx::pack {

extern const char EXTRACT_HELP[];

// Returns only for the help or a refusal (status 1, thrown as CommandError);
// otherwise the extractor ends the process with its exit code.
int runExtract(const std::vector<std::string>& arguments);

}  // namespace vx::pack
