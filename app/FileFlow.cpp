// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "FileFlow.h"

#include <algorithm>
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

// Wakes the writer when it waits for a file that is ready now and has enough
// to write: a few files in a row, the last ones, or a full window.
void FileFlow::Done(std::size_t file) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        ready_[Place(file)] = true;
        if (awaited_ != kNone && awaited_ < next_ && ready_[Place(awaited_)]) {
            std::size_t inRow = 0;
            while (inRow < kWriterBatch && awaited_ + inRow < next_ && ready_[Place(awaited_ + inRow)]) ++inRow;
            wake =
                inRow == kWriterBatch || (next_ == count_ && awaited_ + inRow == next_) || next_ == written_ + window_;
        }
    }
    if (wake) readyChanged_.notify_one();
}

// A file that is ready waits for the wake of Done at most kWriterPause.
bool FileFlow::Await(std::size_t file) {
    std::unique_lock lock(mutex_);
    awaited_ = file;
    // A file not taken yet may share its place with an earlier file that is
    // ready but not yet written (its place is freed by another thread).
    const auto arrived = [&] { return file >= count_ || (file < next_ && ready_[Place(file)]); };
    while (!arrived()) readyChanged_.wait_for(lock, kWriterPause);
    awaited_ = kNone;
    return file < count_;
}

// Waiting workers are woken once a few places are free.
void FileFlow::Written(std::size_t file) {
    bool wake;
    {
        std::lock_guard lock(mutex_);
        ready_[Place(file)] = false;
        written_ = file + 1;
        wake = takersWaiting_ > 0 && written_ + window_ - next_ >= std::min(kTakerBatch, window_);
    }
    if (wake) free_.notify_all();
}

}  // namespace kst
