// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "FileFlow.h"

#include <utility>

#include "BatchOutputs.h"
#include "datafile/FileAccess.h"

namespace kst {

bool IsStreamInput(const std::string& input) { return input == kStandardStream || IsStream(input); }

FileFlow::FileFlow(std::size_t count, std::size_t window, TakeFile take)
    : count_(count), window_(window), take_(std::move(take)), ready_(window, false), streamTurn_(window, 0) {}

std::optional<std::size_t> FileFlow::Take() {
    std::unique_lock lock(mutex_);
    ++takersWaiting_;
    free_.wait(lock, [&] { return next_ >= count_ || next_ < written_ + window_; });
    --takersWaiting_;
    if (next_ >= count_) return std::nullopt;
    const std::size_t file = next_;
    bool stream = false;
    if (!take_(file, stream)) {
        count_ = next_;
        lock.unlock();
        free_.notify_all();
        readyChanged_.notify_all();
        return std::nullopt;
    }
    streamTurn_[Place(file)] = stream ? ++streams_ : 0;
    ++next_;
    // The last file is taken: the workers still waiting for a place end.
    if (next_ == count_) free_.notify_all();
    return file;
}

void FileFlow::Stop() {
    {
        std::lock_guard lock(mutex_);
        count_ = next_;
    }
    free_.notify_all();
    readyChanged_.notify_all();
}

std::size_t FileFlow::Count() {
    std::lock_guard lock(mutex_);
    return count_;
}

std::size_t FileFlow::AwaitTurn(std::size_t file) {
    std::unique_lock lock(mutex_);
    const std::size_t turn = streamTurn_[Place(file)];
    if (turn != 0) streamRead_.wait(lock, [&] { return streamsRead_ + 1 == turn; });
    return turn;
}

void FileFlow::EndTurn() {
    {
        std::lock_guard lock(mutex_);
        ++streamsRead_;
    }
    streamRead_.notify_all();
}

// Wakes the writer only when it waits for this very file.
void FileFlow::Done(std::size_t file) {
    bool wake;
    {
        std::lock_guard lock(mutex_);
        ready_[Place(file)] = true;
        wake = awaited_ == file;
    }
    if (wake) readyChanged_.notify_one();
}

bool FileFlow::Await(std::size_t file) {
    std::unique_lock lock(mutex_);
    awaited_ = file;
    readyChanged_.wait(lock, [&] { return file >= count_ || ready_[Place(file)]; });
    awaited_ = kNone;
    return file < count_;
}

void FileFlow::Written(std::size_t file) {
    bool wake;
    {
        std::lock_guard lock(mutex_);
        ready_[Place(file)] = false;
        written_ = file + 1;
        wake = takersWaiting_ > 0;
    }
    if (wake) free_.notify_one();
}

}  // namespace kst
