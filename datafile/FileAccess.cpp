// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "FileAccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace kst {
namespace {

// How many links a path may pass through before it is taken for a loop.
constexpr int kMaxLinks = 40;

// Bytes taken by one read of a whole file or stream.
constexpr std::size_t kReadChunk = 64 * 1024;

FileFault FaultOf(int number) {
    switch (number) {
        case ENOENT:
        case ENOTDIR:
            return FileFault::NoFolder;
        case EACCES:
        case EPERM:
        case EROFS:
            return FileFault::FolderNotWritable;
        case ENOSPC:
        case EDQUOT:
            return FileFault::DiskFull;
        default:
            return FileFault::Other;
    }
}

// A write, a sync or a rename fails for want of room, or for a reason told in words.
FileFault WriteFaultOf(int number) {
    return number == ENOSPC || number == EDQUOT ? FileFault::DiskFull : FileFault::Other;
}

bool Fail(FileError& error, FileFault fault, int number) {
    error.fault = fault;
    error.reason = std::strerror(number);
    return false;
}

std::string FolderOf(const std::string& path) {
    const std::size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return ".";
    if (cut == 0) return "/";
    return path.substr(0, cut);
}

std::string NameOf(const std::string& path) {
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The text of the link at `path`, or nothing when it is none.
std::optional<std::string> LinkText(const std::string& path) {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string RealFolder(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string result(real);
    std::free(real);
    return result;
}

// Where the link at `path` whose text is `text` leads.
std::string LinkDestination(const std::string& path, const std::string& text) {
    return !text.empty() && text.front() == '/' ? text : FolderOf(path) + "/" + text;
}

// Follows the links of `path` itself (not of its folders) to the path they
// finally name, which need not exist. Nothing on a loop.
std::optional<std::string> FinalTarget(std::string path) {
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        const std::optional<std::string> text = LinkText(path);
        if (!text) return std::nullopt;
        path = LinkDestination(path, *text);
    }
    return std::nullopt;
}

bool WriteAll(int descriptor, std::string_view bytes, FileError& error) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            const int number = errno;
            return Fail(error, WriteFaultOf(number), number);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// umask can only be read by setting it, which would race with another thread
// doing the same; read once, it holds for the whole run.
mode_t NewFileMode() {
    static const mode_t mask = [] {
        const mode_t value = ::umask(0);
        ::umask(value);
        return value;
    }();
    return 0666 & ~mask;
}

// syncfs reports write-back errors from Linux 5.8 on; before, it says nothing.
bool SyncFileSystemReportsErrors() {
    struct utsname name {};
    if (::uname(&name) != 0) return false;
    int major = 0;
    int minor = 0;
    if (std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return false;
    return major > 5 || (major == 5 && minor >= 8);
}

}  // namespace

FileSystemSync::FileSystemSync(const std::string& folder)
    : descriptor_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    struct stat status {};
    if (descriptor_ >= 0 && ::fstat(descriptor_, &status) == 0) device_ = status.st_dev;
}

FileSystemSync::~FileSystemSync() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool FileSystemSync::Sync() {
    static const bool reportsErrors = SyncFileSystemReportsErrors();
    if (descriptor_ < 0) return false;
    return ::syncfs(descriptor_) == 0 && reportsErrors;
}

bool FileSystemSync::Holds(const std::string& folder) const {
    struct stat status {};
    return descriptor_ >= 0 && ::stat(folder.c_str(), &status) == 0 && status.st_dev == device_;
}

void SyncFolder(const std::string& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

namespace {

// Whether a KST99 program (kst99, kst99-batch) runs as process `pid`: another
// program that took up the number since cannot have made our temporaries.
bool ProgramRuns(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!comm || !std::getline(comm, name)) return ::kill(pid, 0) == 0 || errno == EPERM;
    return name.starts_with("kst99");
}

// Removes the temporary files in `folder` whose process has ended: a name
// .kst99-PID-XXXXXX whose PID is no running kst99 program.
void RemoveStaleTemporaries(const std::string& folder) {
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return;
    const int folderDescriptor = ::dirfd(directory);
    while (const dirent* entry = ::readdir(directory)) {
        // .kst99-PID-XXXXXX
        const std::string_view name(entry->d_name);
        constexpr std::string_view kPrefix = ".kst99-";
        if (!name.starts_with(kPrefix)) continue;
        const std::string_view rest = name.substr(kPrefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string_view::npos || rest.size() - dash - 1 != 6) continue;
        long pid = 0;
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + dash, pid);
        if (ec != std::errc() || end != rest.data() + dash || pid <= 0) continue;
        if (pid == ::getpid() || ProgramRuns(static_cast<pid_t>(pid))) continue;
        struct stat status {};
        if (::fstatat(folderDescriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        ::unlinkat(folderDescriptor, entry->d_name, 0);
    }
    ::closedir(directory);
}

// RemoveStaleTemporaries, once per folder in each process.
void RemoveStaleTemporariesOnce(const std::string& folder) {
    static std::mutex mutex;
    static std::set<std::string> done;
    {
        std::lock_guard lock(mutex);
        if (!done.insert(folder).second) return;
    }
    RemoveStaleTemporaries(folder);
}

}  // namespace

bool ReadWholeDescriptor(int descriptor, std::size_t limit, std::string& bytes, FileError& error) {
    bytes.clear();
    error = {};
    // Not value-initialised: only what read() wrote is ever taken.
    const std::unique_ptr<char[]> buffer(new char[kReadChunk]);
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer.get(), kReadChunk);
        if (count < 0) {
            if (errno == EINTR) continue;
            return Fail(error, FileFault::Other, errno);
        }
        if (count == 0) return true;
        if (bytes.size() + static_cast<std::size_t>(count) > limit) {
            bytes.clear();
            error.fault = FileFault::TooLarge;
            error.reason = "larger than " + std::to_string(limit) + " bytes";
            return false;
        }
        bytes.append(buffer.get(), static_cast<std::size_t>(count));
    }
}

bool ReadWholeFile(const std::string& path, std::size_t limit, std::string& bytes, FileError& error) {
    bytes.clear();
    error = {};
    if (path.empty()) return Fail(error, FileFault::Other, ENOENT);
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return Fail(error, FileFault::Other, errno);
    struct stat status {};
    bool good;
    if (::fstat(descriptor, &status) != 0) {
        good = Fail(error, FileFault::Other, errno);
    } else if (S_ISDIR(status.st_mode)) {
        good = Fail(error, FileFault::Other, EISDIR);
    } else {
        good = ReadWholeDescriptor(descriptor, limit, bytes, error);
    }
    ::close(descriptor);
    return good;
}

namespace {

// The descriptor of this process that `path` reaches, directly or through
// links: /dev/stdout, /dev/fd/N, /proc/self/fd/N, a link to one of them.
std::optional<int> DescriptorOfPath(const std::string& path) {
    const std::string ownDescriptors = RealFolder("/proc/self/fd");
    if (ownDescriptors.empty()) return std::nullopt;
    std::string current = path;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return std::nullopt;
        // A link that stands in this process's own descriptor folder is a descriptor.
        if (RealFolder(FolderOf(current)) == ownDescriptors) {
            const std::string name = NameOf(current);
            if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            return std::atoi(name.c_str());
        }
        const std::optional<std::string> text = LinkText(current);
        if (!text) return std::nullopt;
        current = LinkDestination(current, *text);
    }
    return std::nullopt;
}

}  // namespace

bool WriteAllToDescriptor(int descriptor, std::string_view bytes, FileError& error) {
    return WriteAll(descriptor, bytes, error);
}

bool IsStreamMode(mode_t mode) { return !S_ISREG(mode) && !S_ISDIR(mode); }

bool IsStream(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && IsStreamMode(status.st_mode);
}

OutputPlace PlaceOfOutput(const std::string& path) {
    if (DescriptorOfPath(path)) return OutputPlace::Descriptor;
    return IsStream(path) ? OutputPlace::InPlace : OutputPlace::Replaced;
}

bool PrepareReplacement(const std::string& path, std::string_view bytes, ReplacementSync sync,
                        PendingReplacement& pending, FileError& error) {
    error = {};
    pending = {};
    if (path.empty()) return Fail(error, FileFault::Other, ENOENT);
    if (const std::optional<int> descriptor = DescriptorOfPath(path)) return WriteAll(*descriptor, bytes, error);

    const std::optional<std::string> target = FinalTarget(path);
    if (!target) return Fail(error, FileFault::Other, ELOOP);
    struct stat old {};
    const bool exists = ::stat(target->c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) return Fail(error, FileFault::Other, EISDIR);
    if (exists && !S_ISREG(old.st_mode)) {
        // A pipe, a terminal or a device is written into; a rename would put a
        // plain file in its place.
        const int descriptor = ::open(target->c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0) return Fail(error, FileFault::Other, errno);
        const bool good = WriteAll(descriptor, bytes, error);
        if (::close(descriptor) != 0 && good) return Fail(error, FileFault::Other, errno);
        return good;
    }

    // As a shell's '>': a file the user may not write is not replaced, even
    // where the folder would allow the rename.
    // (A read-only file system is told by the temporary file's folder below.)
    if (exists && ::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
        return Fail(error, FileFault::Other, EACCES);

    // A short temporary name, so that any name the folder allows also works
    // here; the process id tells a later run whether its maker has ended.
    const std::string folder = FolderOf(*target);
    RemoveStaleTemporariesOnce(folder);
    std::string temporary = folder + "/.kst99-" + std::to_string(::getpid()) + "-XXXXXX";
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) {
        const int number = errno;
        struct stat folderStatus {};
        // A folder that is there but refuses the name is no missing folder.
        if (FaultOf(number) == FileFault::NoFolder && ::stat(folder.c_str(), &folderStatus) == 0 &&
            S_ISDIR(folderStatus.st_mode))
            return Fail(error, FileFault::Other, number);
        return Fail(error, FaultOf(number), number);
    }
    bool good = true;
    if (exists) {
        // Owner and group first: a change of owner clears the set-id bits.
        // Where the group cannot be kept either, the new file is the writer's
        // group's, and the old group's rights are not handed to it.
        mode_t mode = old.st_mode & 07777;
        if (::fchown(descriptor, old.st_uid, old.st_gid) != 0 &&
            ::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) != 0)
            mode &= ~static_cast<mode_t>(S_ISGID | S_IRWXG);
        ::fchmod(descriptor, mode);
    } else {
        ::fchmod(descriptor, NewFileMode());
    }
    good = WriteAll(descriptor, bytes, error);
    if (good && sync == ReplacementSync::Now && ::fsync(descriptor) != 0)
        good = Fail(error, WriteFaultOf(errno), errno);
    if (::close(descriptor) != 0 && good) good = Fail(error, WriteFaultOf(errno), errno);
    if (!good) {
        ::unlink(temporary.c_str());
        return false;
    }
    pending = {std::move(temporary), *target, folder, sync == ReplacementSync::Now, {}};
    if (exists && old.st_nlink > 1) {
        pending.warning = "it has " + std::to_string(old.st_nlink - 1) + " other name" + (old.st_nlink > 2 ? "s" : "") +
                          " (hard links), which keep the old text";
    }
    error.warning = pending.warning;
    return true;
}

bool CompleteReplacement(PendingReplacement& pending, FileError& error) {
    error = {};
    if (pending.temporary.empty()) return true;
    bool good = true;
    if (!pending.synced) {
        // Opened anew, the file still reports a write-back error that no one has seen yet.
        const int descriptor = ::open(pending.temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (descriptor < 0) {
            good = Fail(error, FileFault::Other, errno);
        } else {
            if (::fsync(descriptor) != 0) {
                const int number = errno;
                good = Fail(error, WriteFaultOf(number), number);
            }
            ::close(descriptor);
        }
    }
    if (good && ::rename(pending.temporary.c_str(), pending.target.c_str()) != 0) {
        const int number = errno;
        good = Fail(error, WriteFaultOf(number), number);
    }
    if (!good) ::unlink(pending.temporary.c_str());
    pending.temporary.clear();
    return good;
}

void DiscardReplacement(PendingReplacement& pending) {
    if (!pending.temporary.empty()) ::unlink(pending.temporary.c_str());
    pending.temporary.clear();
}

bool ReplaceFile(const std::string& path, std::string_view bytes, FileError& error) {
    PendingReplacement pending;
    if (!PrepareReplacement(path, bytes, ReplacementSync::Now, pending, error)) return false;
    if (pending.temporary.empty()) return true;
    if (!CompleteReplacement(pending, error)) return false;
    error.warning = pending.warning;
    SyncFolder(pending.folder);
    return true;
}

}  // namespace kst
