// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "InputList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "datafile/FileAccess.h"

namespace kst {
namespace {

// The piece of a list file read at a time.
constexpr std::size_t kPiece = 1 << 16;

}  // namespace

// The descriptor is open only for a list that is a regular file. Cursors read through it by
// pointer to this list, so none may be used after the list is gone.
InputList::~InputList() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

// Settles where the list's names come from, `text_` or `descriptor_`, then walks them all once to
// fix the count.
bool InputList::Open(std::span<const std::string> given, const std::string& list, bool nullSeparated,
                     std::string& error) {
    given_ = given;
    separator_ = nullSeparated ? '\0' : '\n';
    if (list.empty()) return true;
    FileError failure;
    if (list == "-") {
        if (!ReadWholeDescriptor(STDIN_FILENO, std::string::npos, text_, failure)) {
            error = failure.reason;
            return false;
        }
    } else {
        const int descriptor = ::open(list.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (descriptor < 0) {
            error = std::strerror(errno);
            return false;
        }
        struct stat status {};
        if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
            // `status` starts zeroed, so a failed fstat does not look like a directory and `errno`
            // is used. The text is taken before close, which may change `errno`.
            error = std::strerror(S_ISDIR(status.st_mode) ? EISDIR : errno);
            ::close(descriptor);
            return false;
        }
        if (S_ISREG(status.st_mode)) {
            descriptor_ = descriptor;
        } else {
            // A pipe or a device gives its names once: they are kept.
            const bool good = ReadWholeDescriptor(descriptor, std::string::npos, text_, failure);
            ::close(descriptor);
            if (!good) {
                error = failure.reason;
                return false;
            }
        }
    }
    // Counted with a cursor that knows no count yet.
    listed_ = static_cast<std::size_t>(-1) - given_.size();
    // Count() now gives the largest size_t, so Next stops only where the names end, not at its
    // position check.
    Cursor counter(*this);
    std::string name;
    std::size_t names = 0;
    while (counter.Next(name)) ++names;
    // The cursor also passed the given names: with 3 given and 5 listed, `names` is 8 and
    // `listed_` becomes 5.
    listed_ = names - given_.size();
    return true;
}

// Drops the names already taken, then appends one piece behind the unfinished rest. Pointers into
// `buffer_` are invalid afterwards.
bool InputList::Cursor::Refill() {
    if (list_->descriptor_ < 0) return false;
    if (start_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    const std::size_t kept = buffer_.size();
    buffer_.resize(kept + kPiece);
    ssize_t got;
    do {
        // pread leaves the descriptor's own position alone; each cursor goes by its `offset_`, so
        // several can share the descriptor.
        got = ::pread(list_->descriptor_, buffer_.data() + kept, kPiece, static_cast<off_t>(offset_));
    } while (got < 0 && errno == EINTR);
    // Cuts off the unfilled part: with 10 bytes kept and 100 read, 110 remain.
    buffer_.resize(kept + static_cast<std::size_t>(got > 0 ? got : 0));
    if (got <= 0) return false;
    offset_ += static_cast<std::size_t>(got);
    return true;
}

bool InputList::Cursor::Next(std::string& name) {
    const InputList& list = *list_;
    // Names added to the file after the count are not handed out.
    if (position_ >= list.Count()) return false;
    if (position_ < list.given_.size()) {
        name = list.given_[position_++];
        return true;
    }
    if (list.descriptor_ < 0) {
        const std::string& text = list.text_;
        while (offset_ < text.size()) {
            std::size_t end = text.find(list.separator_, offset_);
            if (end == std::string::npos) end = text.size();
            // Steps past the separator. In "a\n\nb" the starts are 0, 2 and 3; the empty piece at
            // 2 is skipped, and after "b" the offset is 5, beyond the size of 4, which ends the
            // loop.
            const std::size_t start = std::exchange(offset_, end + 1);
            if (end > start) {
                name.assign(text, start, end - start);
                ++position_;
                return true;
            }
        }
        return false;
    }
    bool more = true;  // the list file may hold more than `buffer_`
    for (;;) {
        const char* begin = buffer_.data() + start_;
        const char* end = buffer_.data() + buffer_.size();
        const void* found =
            begin == end ? nullptr : std::memchr(begin, list.separator_, static_cast<std::size_t>(end - begin));
        if (found == nullptr && more) {
            // The buffer moves as it is filled: look again either way.
            more = Refill();
            continue;
        }
        const char* stop = found != nullptr ? static_cast<const char*>(found) : end;
        // The last name of a list without a separator at its end ends with the file.
        if (stop == begin && found == nullptr) {
            shortened_ = position_ < list.Count();
            return false;
        }
        // With "ab\ncd" buffered, "ab" leaves `start_` at 3. "cd" has no separator, so a refill is
        // tried first and moves it to the front; at the end of the file it is taken whole.
        start_ = static_cast<std::size_t>(stop - buffer_.data()) + (found != nullptr ? 1 : 0);
        // An empty name leaves `position_` unchanged and the loop goes on.
        if (stop > begin) {
            name.assign(begin, stop);
            ++position_;
            return true;
        }
    }
}

std::string InputList::NameAt(std::size_t index) const {
    Cursor cursor(*this);
    std::string name;
    // The position is one past the last name read, so index 2 takes three reads; the cost grows
    // with the index.
    while (cursor.Position() <= index && cursor.Next(name)) {
    }
    return name;
}

}  // namespace kst
