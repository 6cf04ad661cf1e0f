#include "packer/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "packer/command_error.h"

namespace vx::pack {

namespace {

// The one temporary file that a signal handler may have to remove; a plain
// buffer, since the handler may only call async-signal-safe functions.
char pendingPath[4096];
volatile std::sig_atomic_t pendingSet = 0;

extern "C" void removePendingAndDie(int signal) {
    if (pendingSet) ::unlink(pendingPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void watchForSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction action {};
        action.sa_handler = removePendingAndDie;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

void setPending(const std::string& path) {
    pendingSet = 0;
    if (path.size() >= sizeof pendingPath) return;
    std::memcpy(pendingPath, path.c_str(), path.size() + 1);
    pendingSet = 1;
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path target, mode_t mode)
    : target_(std::move(target)), mode_(mode & ~currentUmask()) {
    std::error_code ignored;
    if (std::filesystem::is_directory(target_, ignored)) {
        throw CommandError("cannot write " + quotedName(target_) + ": it is a folder");
    }
    std::filesystem::path folder = target_.parent_path();
    if (folder.empty()) folder = ".";
    std::string pattern = (folder / ("." + target_.filename().string() + ".vxpack-XXXXXX")).string();
    watchForSignals();
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
        throw CommandError("cannot write " + quotedName(target_) + ": " + systemReason(errno));
    }
    temporary_ = pattern;
    setPending(temporary_);
}

OutputFile::~OutputFile() {
    if (!committed_) discard();
}

void OutputFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    pendingSet = 0;
}

void OutputFile::write(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw CommandError("cannot write " + quotedName(target_) + ": " + systemReason(errno));
        }
        bytes = bytes.subspan(static_cast<size_t>(n));
        size_ += static_cast<uint64_t>(n);
    }
}

void OutputFile::commit() {
    if (::fchmod(fd_, mode_) != 0 || ::fsync(fd_) != 0) {
        throw CommandError("cannot write " + quotedName(target_) + ": " + systemReason(errno));
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        throw CommandError("cannot write " + quotedName(target_) + ": " + systemReason(errno));
    }
    committed_ = true;
    pendingSet = 0;
}

}  // namespace vx::pack
