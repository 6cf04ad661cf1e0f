// A self-extracting file run as a real process that the test talks to while
// it runs: its console read as it comes, keys typed when the test chooses,
// on pipes or on one pseudo-terminal (which is then also its controlling
// terminal).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"

namespace vx::test {

class RunningStub {
public:
    // Starts dir/VELDORAX.EXE from dir with arguments, under LC_ALL=C.
    RunningStub(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                bool onTerminal);
    ~RunningStub();  // kills the stub if it still runs
    RunningStub(const RunningStub&) = delete;
    RunningStub& operator=(const RunningStub&) = delete;

    // Reads the console until it holds text; false when the stub ended (or
    // ten seconds passed) first.
    bool waitFor(const std::string& text);
    void type(const std::string& keys);
    // Sends signal to the stub.
    void signal(int number);
    // Reads the console to its end and waits for the stub.
    ProcessResult finish();

    // The terminal's master side (-1 on pipes).
    int terminal() const { return terminal_; }
    const std::string& output() const { return output_; }

private:
    // 1 when something was read, 0 when nothing came in time, -1 at the end.
    int readSome(int timeoutMs);

    pid_t pid_ = -1;
    int console_ = -1;   // what the stub writes, read here
    int keyboard_ = -1;  // what the stub reads, written here
    int terminal_ = -1;
    std::string output_;
    bool ended_ = false;
};

}  // namespace vx::test
