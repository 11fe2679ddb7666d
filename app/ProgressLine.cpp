// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "ProgressLine.h"

#include <ostream>
#include <string>
#include <utility>

#include "BatchOptions.h"

namespace kst {

// Writes the progress of a run as one terminal line. Update takes the rate as the mean since
// construction and calls Clear before writing; Clear blanks as many columns as width_ recorded for
// the line shown, so both must write to the same stream. The initialisers rely on the order of the
// fields: now_ is set before start_ calls it, and start_ before shownAt_ copies it.
ProgressLine::ProgressLine(std::ostream& err, std::size_t total, bool shown, std::function<Clock::time_point()> now)
    : err_(err),
      total_(total),
      shown_(shown && total > kLeastFiles),
      now_(std::move(now)),
      start_(now_()),
      shownAt_(start_) {}

void ProgressLine::Update(std::size_t done) {
    if (!shown_) return;
    const Clock::time_point now = now_();
    if (done > 1 && done < total_ && !cleared_ && now - shownAt_ < std::chrono::milliseconds(200)) return;
    cleared_ = false;
    shownAt_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    std::string line = std::string(kBatchProgram) + ": " + std::to_string(done) + "/" + std::to_string(total_) +
                       " files, " + std::to_string(static_cast<long long>(rate + 0.5)) + " files/s";
    if (rate > 0) {
        // Rounded to whole seconds: 40 of 100 files at 8 files/s leave 60 / 8 = 7.5, shown as
        // 0:08. `done` must not exceed total_, as the difference is unsigned.
        const auto left = static_cast<long long>(static_cast<double>(total_ - done) / rate + 0.5);
        const std::string secondsText = std::to_string(left % 60);
        line += ", " + std::to_string(left / 60) + ":" + (secondsText.size() < 2 ? "0" : "") + secondsText + " left";
    }
    Clear();
    err_ << line << std::flush;
    width_ = line.size();
}

void ProgressLine::Clear() {
    if (width_ == 0) return;
    err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
    width_ = 0;
    cleared_ = true;
}

}  // namespace kst
