// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "FileFlow.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "BatchOutputs.h"
#include "datafile/FileAccess.h"

namespace kst {
namespace {

// A short pause in a spin: tells the processor that this is a wait.
void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

bool IsStreamInput(const std::string& input) { return input == kStandardStream || IsStream(input); }

FileFlow::FileFlow(std::size_t count, std::size_t window, TakeFile take)
    : count_(count), window_(window), take_(std::move(take)), ready_(window, false), streamTurn_(window, 0) {}

// One taker at a time names and plans the next file, under a lock of its
// own: the flow's lock is held only around the counters, so that the writer
// and the thread behind it never wait while a file is named and planned.
std::optional<std::size_t> FileFlow::Take() {
    // The take lock is held for a few microseconds at a time: a taker that
    // finds it held spins a little before it sleeps, since a sleep and a wake
    // cost more than the wait.
    std::unique_lock taking(takeMutex_, std::try_to_lock);
    for (int spin = 0; !taking.owns_lock() && spin < kTakeSpins; ++spin) {
        Pause();
        taking.try_lock();
    }
    if (!taking.owns_lock()) taking.lock();
    std::size_t file = 0;
    {
        std::unique_lock lock(mutex_);
        takerWaits_ = true;
        free_.wait(lock, [&] { return next_ >= count_ || next_ < written_ + window_; });
        takerWaits_ = false;
        if (next_ >= count_) return std::nullopt;
        file = next_;
    }
    bool stream = false;
    const bool taken = take_(file, stream);
    {
        std::lock_guard lock(mutex_);
        // Stopped while the file was named: it is not taken.
        if (file >= count_) return std::nullopt;
        if (taken) {
            streamTurn_[Place(file)] = stream ? ++streams_ : 0;
            ++next_;
            return file;
        }
        count_ = file;
    }
    // A refusal ends the flow before the file: the writer may wait for it.
    // (The other workers wait for the take lock, and find the flow ended.)
    readyChanged_.notify_all();
    return std::nullopt;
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
    // Waiting for a file not taken yet: the taker takes it once one place is
    // free, not a few (the places may be freed one at a time behind the writer).
    if (file >= next_ && takerWaits_ && next_ < written_ + window_) free_.notify_one();
    // A file not taken yet may share its place with an earlier file that is
    // ready but not yet written (its place is freed by another thread).
    const auto arrived = [&] { return file >= count_ || (file < next_ && ready_[Place(file)]); };
    while (!arrived()) readyChanged_.wait_for(lock, kWriterPause);
    awaited_ = kNone;
    return file < count_;
}

// The waiting taker is woken once a few places are free, or one when the
// writer waits for the next file to be taken.
void FileFlow::Written(std::size_t file) {
    bool wake;
    {
        std::lock_guard lock(mutex_);
        ready_[Place(file)] = false;
        written_ = file + 1;
        wake = takerWaits_ && (written_ + window_ - next_ >= std::min(kTakerBatch, window_) ||
                               (awaited_ != kNone && awaited_ >= next_));
    }
    // Only the taker holding the take lock waits here; the others wait for that lock.
    if (wake) free_.notify_one();
}

}  // namespace kst
