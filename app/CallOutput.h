// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// An output of a whole batch call rather than of one input (--summary, --table).

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

#include "BatchOutputs.h"
#include "datafile/FileAccess.h"

namespace kst {

// The rows of a call output come from the writing thread in input order. A
// file it replaces gets them in its temporary file as they come, which
// replaces the file at the end; an output written into (standard output, a
// descriptor, a pipe) gets them all at the end. Destroyed without Finish, it
// leaves the target as it was.
class CallOutput {
public:
    // Starts the output of `request` with `header`; a temporary file next to a
    // file target is made at once (a failure is told by Finish).
    CallOutput(const CallOutputRequest& request, std::string header);
    ~CallOutput();
    CallOutput(const CallOutput&) = delete;
    CallOutput& operator=(const CallOutput&) = delete;

    // Adds `row` (whole lines) after what came before; nothing once the output failed.
    void Append(std::string_view row);

    // Puts the output in place: into `out` for "-", otherwise into the target
    // or over it. False, told on `err`, when it could not be written.
    bool Finish(std::ostream& out, std::ostream& err);

    // Removes the temporary file: the target keeps its old text.
    void Discard();

private:
    static constexpr std::size_t kFlushBytes = 1 << 16;
    // The disk is set writing every this many bytes written, so that the
    // sync at the end finds little left to write.
    static constexpr std::size_t kWriteBackBytes = 1 << 20;

    // Writes the rows kept into the temporary file.
    void Flush();

    const char* option_;
    std::filesystem::path target_;
    std::string bytes_;            // the rows not yet in the temporary file; all of them for a shared target
    PendingReplacement pending_;   // the temporary file that replaces a file target
    int descriptor_ = -1;          // open on the temporary file
    std::size_t written_ = 0;      // bytes in the temporary file
    std::size_t writingFrom_ = 0;  // the bytes before are on their way to the disk
    std::string error_;            // not empty: it cannot be written
};

}  // namespace kst
