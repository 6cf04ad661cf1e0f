// Member names that no host may turn into a file.
#include <gtest/gtest.h>

#include "driver/unsafe_names.h"

namespace vx {
namespace {

// The refused names cover the empty name, a lone dot, device names in any case with or without an
// extension, COM1 to COM9 and LPT1 to LPT9, and each punctuation mark inside a name.
TEST(UnsafeNames, DevicesAnyCaseAnyExtensionAndCharactersDosRefuses) {
    for (const char* name : {"", ".", "CON", "con", "Con.txt", "NUL", "nul.", "AUX.C", "PRN.DAT", "CLOCK$",
                             "clock$.x", "COM1", "com9.log", "LPT1", "Lpt9.PRN", "A\"B", "A*B", "A+B.TXT",
                             "A,B", "A/B", "A:B", "A;B", "A<B", "A=B", "A>B", "A?B", "A[1]", "A\\B",
                             "A]B", "A|B"}) {
        EXPECT_EQ(isUnsafeName(name), 1) << name;
    }
    // Near misses must pass: device names with extra letters, COM0, COM10, a device as extension,
    // two dots and a leading dot.
    for (const char* name : {"CONSOLE.TXT", "CO", "NULL", "AUXI.C", "CLOCK", "CLOCK$$", "COM", "COM0",
                             "COM10.TXT", "LPT0", "LPT", "XCON", "A.CON", "README.TXT", "..", ".PROFILE",
                             "~$-_!.#@", "A'B", "A&B"}) {
        EXPECT_EQ(isUnsafeName(name), 0) << name;
    }
}

}  // namespace
}  // namespace vx
