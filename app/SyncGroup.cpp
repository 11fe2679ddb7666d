// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "SyncGroup.h"

#include <algorithm>

namespace kst {

// Prepare writes each replacement and keeps a pointer to it, and Sync later sets the synced flag
// through those pointers. Nothing here empties the group's lists, so a second Sync would visit the
// same pointers again.
bool SyncGroup::Prepare(const std::filesystem::path& target, std::string_view bytes, PendingReplacement& pending,
                        FileError& error) {
    // The sync is made before the file is written, so that it reports the file's write-back errors.
    const std::string folder = target.parent_path().string();
    // A folder seen before skips the search, since its sync was found or made then.
    if (folders_.insert(folder).second) {
        const bool known = std::any_of(syncs_.begin(), syncs_.end(),
                                       [&](const auto& sync) { return sync->Holds(folder.empty() ? "." : folder); });
        if (!known) syncs_.push_back(std::make_unique<FileSystemSync>(folder));
    }
    if (!PrepareReplacement(target.string(), bytes, ReplacementSync::Later, pending, error)) return false;
    // Reached only on success, so Sync never visits a replacement that could not be written.
    pending_.push_back(&pending);
    return true;
}

void SyncGroup::Sync() {
    std::vector<const FileSystemSync*> good;
    for (const auto& sync : syncs_) {
        if (sync->Sync()) good.push_back(sync.get());
    }
    for (PendingReplacement* pending : pending_) {
        if (pending->temporary.empty()) continue;
        // If no sync worked, the list is empty and any_of yields false.
        pending->synced = std::any_of(good.begin(), good.end(),
                                      [&](const FileSystemSync* sync) { return sync->Holds(pending->folder); });
    }
}

void SyncRenamedFolders(std::set<std::string>& renamed) {
    for (const std::string& folder : renamed) SyncFolder(folder);
    renamed.clear();
}

}  // namespace kst
