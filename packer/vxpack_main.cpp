// vxpack: makes, attaches, lists, tests and expands self-extracting archives.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "driver/version.h"
#include "packer/command_attach.h"
#include "packer/command_create.h"
#include "packer/command_error.h"
#include "packer/command_extract.h"
#include "packer/command_line.h"
#include "packer/command_list.h"
#include "packer/command_test.h"
#include "packer/dos_text.h"

namespace {

// Printed to standard error with status 1 when no command is given, and to standard output with
// status 0 on help.
constexpr char TOP_HELP[] =
    "Usage: vxpack COMMAND [ARGUMENTS]\n"
    "\n"
    "Makes, lists, tests and expands self-extracting archives.\n"
    "\n"
    "Commands:\n"
    "  create OUTPUT FILE...    pack files into a self-extracting program (--dos:\n"
    "                           one for MS-DOS, --windows: for Windows, both:\n"
    "                           one file for either)\n"
    "  attach ARCHIVE OUTPUT    put an existing archive behind the extractor\n"
    "  list FILE                list the members of an archive\n"
    "  test FILE                expand every member into nothing and check it\n"
    "  extract FILE [FOLDER]    expand the members into files, as the extractor\n"
    "                           does (also: x)\n"
    "\n"
    "'vxpack COMMAND --help' describes each command; 'vxpack --version' tells\n"
    "the release. The exit status is 0 on success and 1 on any error (extract:\n"
    "the extractor's exit codes).\n";

// Maps the command name to its handler, whose return value becomes the exit status.
int dispatch(std::string_view command, const std::vector<std::string>& arguments) {
    using namespace vx::pack;
    // The stub paths come from build-time macros; only create and attach use them.
    const BuiltInStubs stubs{VELDORAX_STUB_PATH, VELDORAX_DOS_STUB_PATH, VELDORAX_WINDOWS_STUB_PATH};
    if (command == "create") return runCreate(arguments, stubs);
    if (command == "attach") return runAttach(arguments, stubs);
    if (command == "list") return runList(arguments);
    if (command == "test") return runTest(arguments);
    if (command == "extract" || command == "x") return runExtract(arguments);
    // An unknown command is a CommandError, so main reports it like any other error.
    throw CommandError("unknown command '" + std::string(command) + "' (see 'vxpack --help')");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(TOP_HELP, stderr);
        return 1;
    }
    const std::string_view command = argv[1];
    // Help and --version are handled before dispatch and need no stubs or arguments.
    if (vx::pack::isHelpOption(command) || command == "help") {
        std::fputs(TOP_HELP, stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("vxpack %s\n", vx::VELDORAX_VERSION);
        return 0;
    }
    try {
        // Everything after the command is handed on as strings.
        return dispatch(command, std::vector<std::string>(argv + 2, argv + argc));
    } catch (const vx::pack::CommandError& error) {
        // Output already printed comes first, so where both streams share a destination the
        // message follows it.
        std::fflush(stdout);
        // Messages carry names and words from the command line.
        std::fprintf(stderr, "vxpack: %s\n", vx::pack::terminalSafe(error.what()).c_str());
    } catch (const std::bad_alloc&) {
        // Caught before std::exception, which it derives from, so it gets its own message.
        std::fprintf(stderr, "vxpack: out of memory\n");
    } catch (const std::exception& error) {
        // Any other exception counts as an internal error and is reported with its what() text as
        // it stands.
        std::fprintf(stderr, "vxpack: internal error: %s\n", error.what());
    }
    // Every caught error ends with status 1.
    return 1;
}
