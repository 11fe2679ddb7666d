// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// Reading a whole file and replacing a file safely, for the window's Open and
// Save and for the batch alike. No exceptions: every call says whether it
// worked and, when not, why, in words fit for the user.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace kst {

// What kind of failure a file operation met, for the messages that tell it apart.
enum class FileFault {
    None,
    NoFolder,           // the folder of the file does not exist
    FolderNotWritable,  // no new file may be made in the folder
    DiskFull,           // no room left on the disk (or over the quota)
    TooLarge,           // a read input larger than the limit it was read with
    Other,              // anything else; the reason says what
};

struct FileError {
    FileFault fault = FileFault::None;
    std::string reason;  // the system's own words, such as "Permission denied"
    // Set by a replacement that worked but the user should hear of: the file
    // replaced had other names (hard links), which keep the old text.
    std::string warning;
};

// Reads all of the file at `path` into `bytes` (replacing what it held).
// Refuses a folder, and stops with FileFault::TooLarge once more than `limit`
// bytes have come, so that an endless input (/dev/zero) ends too. Returns
// false on any error, with `error` set.
bool ReadWholeFile(const std::string& path, std::size_t limit, std::string& bytes, FileError& error);

// The same for an open descriptor, such as standard input; it stays open.
bool ReadWholeDescriptor(int descriptor, std::size_t limit, std::string& bytes, FileError& error);

// Writes all of `bytes` to an open descriptor, waiting out interruptions and
// short writes. It stays open.
bool WriteAllToDescriptor(int descriptor, std::string_view bytes, FileError& error);

// Whether `path` names, through links, something that is neither a regular
// file nor a folder: a pipe, a terminal, a device or a socket.
bool IsStream(const std::string& path);
// The same for a file of mode `mode` (stat's st_mode).
bool IsStreamMode(mode_t mode);

// Where and how ReplaceFile would write `path`.
enum class OutputPlace {
    Descriptor,  // written through a descriptor the process already holds (/dev/stdout,
                 // /dev/fd/N, /proc/self/fd/N, a link to one of them)
    InPlace,     // a pipe, a terminal, a device or a socket: opened and written into
    Replaced,    // a regular file (or none yet): replaced through a temporary file
};
OutputPlace PlaceOfOutput(const std::string& path);

// Puts `bytes` into the file at `path`:
// - through the descriptor itself when the path reaches one of this process
//   (/dev/stdout, /dev/fd/1), so that it follows what was written there before;
// - into the file in place when it is not a regular file (a pipe, a terminal,
//   /dev/null), never renaming anything over it;
// - otherwise through a temporary file in the folder of the file the path
//   finally names (a link stays a link, its target is replaced), written in
//   full, checked, forced to disk and then renamed over the old file, which
//   keeps its permission bits and, where the process may set them, its owner
//   and group. A new file gets the usual permissions of the process.
// A file that the process may not write is refused (EACCES), as a shell's '>'
// refuses it, although the folder would allow the rename. A file with other
// names (hard links) is replaced, and `error.warning` says that they keep the
// old text. The temporary file's name holds the process id
// (.kst99-PID-XXXXXX); temporaries left in the folder by processes that have
// ended (killed, or a power loss) are removed the first time the process
// writes into that folder.
// On failure the old file is unchanged and no temporary file is left.
bool ReplaceFile(const std::string& path, std::string_view bytes, FileError& error);

// ReplaceFile in two halves, for a caller that replaces many files and syncs
// them as a group: a replacement written and checked in a temporary file next
// to its target, waiting for its rename.
struct PendingReplacement {
    std::string temporary;  // empty: nothing waits (the bytes went in place, or it is done)
    std::string target;     // the regular file it replaces, links followed
    std::string folder;     // the folder of both, to sync once renamed
    bool synced = false;    // the temporary file is on disk already
    std::string warning;    // as FileError::warning
};

// When the temporary file of a replacement is forced to disk: at once, or by
// CompleteReplacement, or by a FileSystemSync of its folder (which then sets `synced`).
enum class ReplacementSync { Now, Later };

// Everything ReplaceFile does before the rename, the sync only with
// ReplacementSync::Now. A descriptor or a file that is not a regular one is
// written in place at once and leaves `pending` empty. On failure nothing is
// left on disk and the old file is unchanged.
bool PrepareReplacement(const std::string& path, std::string_view bytes, ReplacementSync sync,
                        PendingReplacement& pending, FileError& error);

// Forces the temporary file to disk unless it is there already (a write-back
// error shows here), then renames it over its target; on failure removes it
// and leaves the target unchanged. The folder is not synced:
// SyncFolder(pending.folder) makes the new name durable.
bool CompleteReplacement(PendingReplacement& pending, FileError& error);

// One sync of a whole file system (syncfs) for many files prepared there with
// ReplacementSync::Later. Made before the files are written, so that Sync
// reports a write-back error of any of them.
class FileSystemSync {
public:
    // The file system that holds `folder` ("" is the working folder).
    explicit FileSystemSync(const std::string& folder);
    ~FileSystemSync();
    FileSystemSync(const FileSystemSync&) = delete;
    FileSystemSync& operator=(const FileSystemSync&) = delete;

    // Forces everything of the file system to disk. True when every file
    // written there since construction is on disk: the sync worked and the
    // system reports write-back errors through it (Linux 5.8 and later).
    // False: each file must still be synced on its own.
    bool Sync();

    // Whether `folder` lies on this file system.
    bool Holds(const std::string& folder) const;

private:
    int descriptor_;
    unsigned long device_ = 0;
};

// Removes a prepared file that is not to be renamed.
void DiscardReplacement(PendingReplacement& pending);

// Forces the entries of `folder` to disk. A folder that cannot be synced (some
// file systems) is no failure.
void SyncFolder(const std::string& folder);

}  // namespace kst
