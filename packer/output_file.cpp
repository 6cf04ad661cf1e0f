/*
 * Writes one output either directly or through a temporary file beside the target that commit()
 * renames over it. The constructor sorts the target: "-" becomes standard output (refused on a
 * terminal), a missing or regular file or a link leading to one gets a temporary file, and
 * anything else is opened and truncated. A handler installed once per process removes the single
 * pending temporary file on an ending signal and then re-raises that signal; pendingPath and
 * pendingSet are the state it shares with the objects. An object destroyed before commit() removes
 * its temporary file.
 */
#include "packer/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "packer/command_error.h"
#include "platform/ending_signals.h"

namespace vx::pack {

namespace {

// The one temporary file that a signal handler may have to remove; a plain
// buffer, since the handler may only call async-signal-safe functions.
char pendingPath[4096];
// Cleared before pendingPath changes and set only after the copy, so the handler never unlinks a
// half-copied path.
volatile std::sig_atomic_t pendingSet = 0;

// The default action is restored and the signal unblocked before it is raised again, so the
// process ends with that signal's usual status.
extern "C" void removePendingAndDie(int signal) {
    if (pendingSet) ::unlink(pendingPath);
    pendingSet = 0;
    std::signal(signal, SIG_DFL);
    sigset_t self;
    sigemptyset(&self);
    sigaddset(&self, signal);
    ::sigprocmask(SIG_UNBLOCK, &self, nullptr);
    std::raise(signal);
}

// Every signal that would end the tool; one ignored from the start (nohup)
// stays ignored.
void watchForSignals() {
    // Later objects reuse this handler and the one pending slot, so only the most recent temporary
    // file is removed on a signal.
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = removePendingAndDie;
    action.sa_mask = endingSignalSet();  // one clean-up at a time
    for (int signal = 1; signal < NSIG; ++signal) {
        if (!sigismember(&action.sa_mask, signal)) continue;
        struct sigaction previous {};
        ::sigaction(signal, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
    // A file-size limit fails the write instead of killing the tool with
    // its temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
}

void setPending(const std::string& path) {
    pendingSet = 0;
    // A path that does not fit leaves nothing pending: a signal then leaves the file behind, but
    // the destructor still removes it.
    if (path.size() >= sizeof pendingPath) return;
    std::memcpy(pendingPath, path.c_str(), path.size() + 1);
    pendingSet = 1;
}

mode_t currentUmask() {
    // umask can only be read by setting it, so the old mask is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path target, mode_t mode)
    : target_(std::move(target)), mode_(mode & ~currentUmask()) {
    watchForSignals();
    if (target_ == "-") {
        if (::isatty(STDOUT_FILENO) == 1) {
            throw CommandError("will not write an archive to a terminal; redirect standard output");
        }
        standardOutput_ = true;
        fd_ = STDOUT_FILENO;
        return;
    }
    struct stat entry {};
    // lstat sees a link as a link, not as what it leads to; ENOENT means a new file, which also
    // goes through a temporary file.
    if (::lstat(target_.c_str(), &entry) != 0) {
        if (errno != ENOENT) fail(errno);
        openTemporary(target_);
        return;
    }
    if (S_ISDIR(entry.st_mode)) {
        throw CommandError("cannot write " + quotedName(target_) + ": it is a folder");
    }
    if (S_ISREG(entry.st_mode)) {
        openTemporary(target_);
        return;
    }
    struct stat led {};
    // Resolving the link makes the rename replace the file it leads to, while the link stays.
    if (S_ISLNK(entry.st_mode) && ::stat(target_.c_str(), &led) == 0 && S_ISREG(led.st_mode)) {
        std::error_code unresolved;
        const std::filesystem::path real = std::filesystem::canonical(target_, unresolved);
        if (!unresolved) {
            openTemporary(real);
            return;
        }
    }
    // Devices, FIFOs, and links that cannot be resolved to a regular file are written in place.
    openDirect(target_);
}

void OutputFile::openDirect(const std::filesystem::path& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, mode_);
    if (fd_ < 0) fail(errno);
}

void OutputFile::openTemporary(const std::filesystem::path& path) {
    replaced_ = path;
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::string pattern(1, '.');
    pattern += path.filename().string();
    pattern += ".vxpack-XXXXXX";
    pattern = (folder / pattern).string();
    // No signal between the file's making and its note for the handler.
    const sigset_t ending = endingSignalSet();
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &ending, &previous);
    fd_ = ::mkstemp(pattern.data());
    // Kept before sigprocmask runs, since that call may change errno.
    const int error = errno;
    if (fd_ >= 0) setPending(pattern);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (fd_ < 0) fail(error);
    temporary_ = pattern;
}

OutputFile::~OutputFile() {
    if (!committed_) discard();
}

void OutputFile::fail(int error) const {
    throw CommandError("cannot write " + quotedName(target_) + ": " + systemReason(error));
}

void OutputFile::discard() {
    if (standardOutput_) return;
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
            fail(errno);
        }
        // A short write is not an error; the loop goes on from the first unwritten byte.
        bytes = bytes.subspan(static_cast<size_t>(n));
        size_ += static_cast<uint64_t>(n);
    }
}

void OutputFile::overwriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
    // Written as a subtraction so that offset plus length cannot overflow: with size_ 100 and
    // offset 90, 20 bytes fail because 20 > 10.
    if (writesDirectly() || offset > size_ || bytes.size() > size_ - offset) {
        throw std::logic_error("OutputFile::overwriteAt outside what the temporary file holds");
    }
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        bytes = bytes.subspan(static_cast<size_t>(n));
        offset += static_cast<uint64_t>(n);
    }
}

void OutputFile::commit() {
    if (temporary_.empty()) {
        // Written straight through: whatever the device says at the end counts.
        if (!standardOutput_) {
            const int closed = ::close(fd_);
            fd_ = -1;
            if (closed != 0) fail(errno);
        }
        committed_ = true;
        return;
    }
    // mkstemp makes the file readable by its owner only, so fchmod gives it mode_; fsync puts the
    // data on disk before the rename makes it visible.
    if (::fchmod(fd_, mode_) != 0 || ::fsync(fd_) != 0) fail(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 || ::rename(temporary_.c_str(), replaced_.c_str()) != 0) fail(errno);
    committed_ = true;
    // After the rename the path names the target itself, so the handler must no longer remove it.
    pendingSet = 0;
}

}  // namespace vx::pack
