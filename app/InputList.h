// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The inputs of one kst99-batch call, in order: the names given as
// arguments, then those of the --files-from list. A list that is a file is
// read as the run goes, a piece at a time, so that a study of a million piles
// keeps no list of names in memory; it is counted once when opened, so that
// the run can tell "N of M". A list that is a stream (standard input, a pipe)
// can be read only once and is kept as its text.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace kst {

class InputList {
public:
    InputList() = default;
    ~InputList();
    InputList(const InputList&) = delete;
    InputList& operator=(const InputList&) = delete;

    // The names `given` (which must outlive the list), then those of the list
    // at `list` ("-": standard input; empty: none), one per line, or separated
    // by NUL bytes when `nullSeparated`; empty names are skipped. False, with
    // the reason in `error`, when the list cannot be read.
    bool Open(std::span<const std::string> given, const std::string& list, bool nullSeparated, std::string& error);

    // The number of inputs, as counted when the list was opened.
    std::size_t Count() const { return given_.size() + listed_; }

    // Reads the names one after another from the first, on its own: several
    // cursors of one list do not disturb each other.
    class Cursor {
    public:
        explicit Cursor(const InputList& list) : list_(&list) {}
        // The next name. False after the last one, or when the list file no
        // longer holds as many names as it was counted with (Shortened()).
        bool Next(std::string& name);
        // Names read so far.
        std::size_t Position() const { return position_; }
        // The list file came to an end before its counted names.
        bool Shortened() const { return shortened_; }

    private:
        // Fills `buffer_` from the list file; false at its end.
        bool Refill();
        const InputList* list_;
        std::size_t position_ = 0;
        std::size_t offset_ = 0;  // in the list's text, or in the list file
        std::vector<char> buffer_;
        std::size_t start_ = 0;  // of what is not yet taken in `buffer_`
        bool shortened_ = false;
    };
    Cursor Begin() const { return Cursor(*this); }

    // The name of input `index` (< Count()), read anew from the first: for
    // the rare message that names an earlier input.
    std::string NameAt(std::size_t index) const;

private:
    std::span<const std::string> given_;
    std::size_t listed_ = 0;  // names in the list
    char separator_ = '\n';
    int descriptor_ = -1;  // open on a list that is a file; read with pread by each cursor
    std::string text_;     // a list that is a stream
};

}  // namespace kst
