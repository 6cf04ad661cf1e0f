// Build step: makes a freshly linked stub a working self-extractor when an
// archive is appended to it, by writing its own length and name into its
// configuration block (and, in a Windows program, the checksum).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "packer/pe_image.h"
#include "packer/stub_config.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: stubconfig STUB OWN-FILE-NAME\n");
        return 1;
    }
    std::vector<uint8_t> image;
    {
        std::ifstream in(argv[1], std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.eof() && in.fail()) {
            std::fprintf(stderr, "stubconfig: cannot read %s\n", argv[1]);
            return 1;
        }
    }
    const std::string error =
        vx::pack::patchStubConfig(image, static_cast<uint32_t>(image.size()), argv[2]);
    if (!error.empty()) {
        std::fprintf(stderr, "stubconfig: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // A Windows program's checksum covers the block too.
    if (vx::pack::isPeImage(image)) vx::pack::updatePeChecksum(image);
    std::fstream out(argv[1], std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) {
        std::fprintf(stderr, "stubconfig: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
