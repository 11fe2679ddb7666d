// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The input files of one batch call on their way from the workers, which read
// and analyse them several at a time, to the one thread that writes them in
// input order.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kst {

// An input read from a stream (standard input "-", a pipe, a device) rather
// than a file: two of them may be the same stream, so they are read in input order.
bool IsStreamInput(const std::string& input);

// Hands the files of a call to the workers in input order and to the writer
// once each is ready. At most `window` files are taken and not yet written,
// so that what the call keeps does not grow with the number of files; file f
// has place f % window while it is in flight. Every member is safe to call
// from any thread.
class FileFlow {
public:
    // Takes file `file`: finds its name, plans its outputs and sets `stream`
    // when it is a stream input; false refuses the file and ends the flow
    // before it. Called in input order, one call at a time, under a lock of
    // its own that the writer never waits for.
    using TakeFile = std::function<bool(std::size_t file, bool& stream)>;

    // A flow of `count` files; `window` is at least 1.
    FileFlow(std::size_t count, std::size_t window, TakeFile take);

    // For a worker: the next file to analyse, once its place is free; nothing
    // when all are taken, after Stop, or when `take` refuses the next file
    // (which ends the flow there).
    std::optional<std::size_t> Take();

    // Ends the flow at the files taken: no file is taken any more; those taken
    // are still analysed and written.
    void Stop();

    // The files that are to be written: all of the call, or those taken
    // before Stop or a refusal ended the flow.
    std::size_t Count();

    // The files in flight at most.
    std::size_t Window() const { return window_; }

    // The place of file `file` among the files in flight: 0..window-1.
    std::size_t Place(std::size_t file) const { return file % window_; }

    // Runs `read` for file `file`, a file taken; when the file is a stream
    // input, only after `read` has run for every stream input before it.
    template <typename Read>
    void ReadInTurn(std::size_t file, Read read) {
        const std::size_t turn = AwaitTurn(file);
        read();
        if (turn != 0) EndTurn();
    }

    // For a worker: file `file` is ready to be written. The writer is woken
    // for several files at a time, not for each.
    void Done(std::size_t file);

    // For the writer: waits until file `file` is taken and ready (at most a
    // short pause longer than it must). False when the flow ended before the
    // file was taken: it will never be. The writer may wait for a file whose
    // place an earlier file still holds, when another thread frees the places.
    bool Await(std::size_t file);

    // For the writer, or a thread behind it: file `file`, the one after the
    // last written, is written and its place free for a worker.

    void Written(std::size_t file);

private:
    // The stream turn of file `file` (0: not a stream input), once every stream input before it is read.
    std::size_t AwaitTurn(std::size_t file);
    // A stream input is read: the next may be.
    void EndTurn();

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // Each wake of a sleeping thread costs as much as writing a file: the
    // writer is woken for several files, the workers for several places.
    static constexpr std::size_t kWriterBatch = 8;
    static constexpr std::size_t kTakerBatch = 8;
    static constexpr std::chrono::milliseconds kWriterPause{50};
    static constexpr int kTakeSpins = 256;  // pauses of a taker before it sleeps on the take lock
    std::size_t count_;
    std::size_t window_;
    TakeFile take_;
    std::vector<bool> ready_;               // by place: analysed, not yet written
    std::vector<std::size_t> streamTurn_;   // by place: 1, 2, ... for stream inputs in input order; 0 for files
    std::size_t streams_ = 0;               // stream inputs taken
    std::mutex takeMutex_;                  // held by the one worker that takes the next file
    std::mutex mutex_;                      // the counters and places below
    std::condition_variable free_;          // a place freed, or the last file taken
    std::condition_variable readyChanged_;  // the file the writer waits for is analysed
    std::condition_variable streamRead_;    // a stream input read
    std::size_t next_ = 0;                  // the next file to take
    std::size_t written_ = 0;               // files written
    std::size_t awaited_ = kNone;           // the file the writer waits for
    bool takerWaits_ = false;               // the taker waits for a place
    std::size_t streamsRead_ = 0;
};

}  // namespace kst
