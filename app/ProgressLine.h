// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The line on a terminal that tells how far a long batch run has come.

#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>

namespace kst {

// One line on `err`, rewritten in place with '\r': "kst99-batch: DONE/TOTAL
// files, R files/s, M:SS left". Shown only when asked for and when the run
// has more than kLeastFiles files; otherwise nothing is ever written.
class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kLeastFiles = 20;  // shorter runs need no progress

    // `now` gives the time (the steady clock unless a test sets it); the run starts at construction.
    ProgressLine(std::ostream& err, std::size_t total, bool shown, std::function<Clock::time_point()> now = Clock::now);

    // Shows `done` files of all: after the first file, then at most every
    // 200 ms, at once after Clear made way for other text, and at the end.
    void Update(std::size_t done);

    // Takes the line away (blanks over it, the cursor back at its start),
    // before other text is written to `err` or at the end; nothing when no line is shown.
    void Clear();

private:
    std::ostream& err_;
    std::size_t total_;
    bool shown_;
    std::function<Clock::time_point()> now_;
    Clock::time_point start_;
    Clock::time_point shownAt_;  // when the line was last shown
    std::size_t width_ = 0;      // of the line shown, 0 when none is
    bool cleared_ = false;       // taken away for other text, to be shown again
};

}  // namespace kst
