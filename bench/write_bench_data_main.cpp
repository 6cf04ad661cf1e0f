// vxbenchdata OUTDIR SIZE [KIND...]: writes the data sets of the benchmarks,
// SIZE bytes each, as OUTDIR/KIND.DAT, for bench/compare.sh.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/bench_data.h"

int main(int argc, char** argv) {
    using namespace vx::bench;
    // Without OUTDIR and SIZE it prints usage and exits with 2.
    if (argc < 3) {
        std::fprintf(stderr, "usage: vxbenchdata OUTDIR SIZE [text|source|binary|random|runs...]\n");
        return 2;
    }
    const std::string directory = argv[1];
    // Parsed with no check, so a SIZE that is not a number becomes 0 and empty files are written.
    const size_t size = std::strtoull(argv[2], nullptr, 10);
    std::vector<DataKind> kinds;
    for (int i = 3; i < argc; ++i) {
        const auto kind = dataKindNamed(argv[i]);
        // An unknown name stops the program with exit code 2 before any file is written.
        if (!kind) {
            std::fprintf(stderr, "vxbenchdata: no data set named %s\n", argv[i]);
            return 2;
        }
        kinds.push_back(*kind);
    }
    // Naming no kinds writes all five.
    if (kinds.empty()) kinds.assign(std::begin(ALL_DATA_KINDS), std::end(ALL_DATA_KINDS));
    for (const DataKind kind : kinds) {
        std::string name(nameOf(kind));
        // Shifts each letter of the lowercase name to uppercase, so "runs" becomes RUNS.DAT.
        for (char& c : name) c = static_cast<char>(c - 'a' + 'A');
        const std::string path = directory + "/" + name + ".DAT";
        const std::vector<uint8_t> data = makeBenchData(kind, size);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        // Checked after the write, so both a failed open and a failed write end with exit code 1.
        // Files already written stay in place.
        if (!out) {
            std::fprintf(stderr, "vxbenchdata: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
