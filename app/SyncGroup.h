// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The syncs that the replaced outputs of a group of input files share.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/FileAccess.h"

namespace kst {

// Files whose replaced outputs share one sync of their file system before
// their renames, and one sync of each folder after.
inline constexpr std::size_t kSyncGroup = 32;

// Replaced outputs prepared as a group: each is written into its temporary
// file at once, and the group forces them all to disk with one sync of each
// file system they lie on, instead of one sync per file.
class SyncGroup {
public:
    // Writes the replacement of `target` up to its rename (PrepareReplacement
    // with ReplacementSync::Later), after making the sync of its folder's file
    // system unless the group holds one. `pending` must stay in place until
    // Sync. False, with the reason in `error`, when it could not be written.
    bool Prepare(const std::filesystem::path& target, std::string_view bytes, PendingReplacement& pending,
                 FileError& error);

    // Syncs each file system of the group once, then marks every replacement
    // prepared through the group synced when the sync of its folder worked.
    // The others are left in doubt: CompleteReplacement syncs them on their own.
    void Sync();

    // The file systems the group syncs.
    std::size_t FileSystems() const { return syncs_.size(); }

private:
    std::set<std::string> folders_;  // of the targets so far
    std::vector<std::unique_ptr<FileSystemSync>> syncs_;
    std::vector<PendingReplacement*> pending_;
};

// Makes the renames into the folders of `renamed` durable, one sync per
// folder, and empties it.
void SyncRenamedFolders(std::set<std::string>& renamed);

}  // namespace kst
