// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "CallOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <utility>

#include "BatchOptions.h"

namespace kst {

// Gathers the rows of one call-wide output and puts them in place in one go at the end. A shared
// target keeps its header and rows in `bytes_` until Finish; a file target gets a temporary file
// that already holds the header, and `descriptor_` appends rows to it. The first failure stays in
// `error_`, which turns later Append and Flush calls into no-ops until Finish reports it.
CallOutput::CallOutput(const CallOutputRequest& request, std::string header)
    : option_(request.option), target_(CallOutputPath(request)), bytes_(std::move(header)) {
    if (IsSharedTarget(target_)) return;
    FileError failure;
    if (!PrepareReplacement(target_.string(), bytes_, ReplacementSync::Later, pending_, failure)) {
        error_ = failure.reason;
    } else if (!pending_.temporary.empty()) {
        descriptor_ = ::open(pending_.temporary.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (descriptor_ < 0) error_ = std::strerror(errno);
        written_ = writingFrom_ = bytes_.size();  // the header is in the temporary file
    }
    bytes_.clear();
}

CallOutput::~CallOutput() { Discard(); }

void CallOutput::Append(std::string_view row) {
    if (!error_.empty()) return;
    bytes_ += row;
    // Rows for a shared target have no descriptor, so they pile up here whatever their size.
    if (descriptor_ >= 0 && bytes_.size() >= kFlushBytes) Flush();
}

bool CallOutput::Finish(std::ostream& out, std::ostream& err) {
    std::string warning;
    if (error_.empty()) {
        if (descriptor_ < 0 && pending_.temporary.empty()) {
            PutBatchOutput(target_, bytes_, out, error_, warning);
        } else {
            Flush();
            // The descriptor is given up before the result is known, so that Discard cannot close
            // it twice. A write error may show only at close, so it must stop the replacement.
            if (error_.empty() && ::close(std::exchange(descriptor_, -1)) != 0) error_ = std::strerror(errno);
            FileError failure;
            if (error_.empty()) {
                // What went to standard output before must stand before this.
                out.flush();
                if (CompleteReplacement(pending_, failure)) {
                    warning = pending_.warning;
                    SyncFolder(pending_.folder);
                } else {
                    error_ = failure.reason;
                }
            }
        }
    }
    // Reached after failures too, when the descriptor may still be open and the temporary file
    // still there.
    Discard();
    if (error_.empty()) {
        if (!warning.empty()) err << kBatchProgram << ": " << target_.string() << ": warning: " << warning << '\n';
        return true;
    }
    err << kBatchProgram << ": " << option_ << " output '" << target_.string() << "' not written: " << error_ << '\n';
    return false;
}

void CallOutput::Discard() {
    if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
    if (!pending_.temporary.empty()) DiscardReplacement(pending_);
}

void CallOutput::Flush() {
    if (descriptor_ < 0 || !error_.empty()) return;
    FileError failure;
    if (!WriteAllToDescriptor(descriptor_, bytes_, failure)) error_ = failure.reason;
    // Must come before the clear, which would make the size 0.
    written_ += bytes_.size();
    bytes_.clear();
#ifdef SYNC_FILE_RANGE_WRITE
    // Starts the writing without waiting for it; the sync at the end waits.
    if (written_ - writingFrom_ >= kWriteBackBytes) {
        ::sync_file_range(descriptor_, static_cast<off_t>(writingFrom_), static_cast<off_t>(written_ - writingFrom_),
                          SYNC_FILE_RANGE_WRITE);
        // The next range starts where this one ended. With flushes of exactly 65536 bytes, every
        // 16th gets here (16 * 65536 = 1048576).
        writingFrom_ = written_;
    }
#endif
}

}  // namespace kst
