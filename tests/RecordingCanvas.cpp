// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "RecordingCanvas.h"

namespace kst {

// The metrics are copied into the canvas, so the default argument's temporary need not outlive the
// call.
RecordingCanvas::RecordingCanvas(const RecordingMetrics& metrics) : metrics_(metrics) {}

int RecordingCanvas::PageWidth() const { return metrics_.pageWidth; }
int RecordingCanvas::PageHeight() const { return metrics_.pageHeight; }
int RecordingCanvas::PageNumber() const { return page_; }
// Only the count moves on: font, brush, pen and current point carry over to the new page.
void RecordingCanvas::NewPage() { ++page_; }
int RecordingCanvas::DotsPerInch() const { return metrics_.dotsPerInch; }

void RecordingCanvas::SelectFont(ReportFont font) {
    // Passing the font's own size undoes an earlier scaled selection.
    SelectScaledFont(font, font == ReportFont::Title ? kTitleFontPoints : kTextFontPoints);
}

void RecordingCanvas::SelectScaledFont(ReportFont font, double points) {
    font_ = font;
    points_ = points;
}

namespace {

// A length of the font's own size scaled to the selected size, truncated.
int Scaled(int length, double points, double ownPoints) { return static_cast<int>(length * points / ownPoints); }

}  // namespace

int RecordingCanvas::TextWidth(std::string_view text) const {
    const bool title = font_ == ReportFont::Title;
    const int charWidth = title ? metrics_.titleCharWidth : metrics_.textCharWidth;
    // The whole text is scaled before truncating, so fractions do not add up per character: three
    // characters of width 10 at a quarter of the font's size give 30 / 4 = 7, not 3 * 2 = 6.
    return Scaled(static_cast<int>(text.size()) * charWidth, points_, title ? kTitleFontPoints : kTextFontPoints);
}

int RecordingCanvas::TextHeight(std::string_view) const {
    const bool title = font_ == ReportFont::Title;
    return Scaled(title ? metrics_.titleHeight : metrics_.textHeight, points_,
                  title ? kTitleFontPoints : kTextFontPoints);
}

void RecordingCanvas::TextOut(int x, int y, std::string_view text) {
    // The counter is shared with LineTo, so comparing `order` tells whether a text was drawn
    // before or after a line.
    texts_.push_back(RecordedText{page_, x, y, font_, brush_, std::string(text), drawn_++, points_});
}

void RecordingCanvas::SetPen(std::uint32_t colour, int width) {
    penColour_ = colour;
    penWidth_ = width;
}

void RecordingCanvas::SetBrush(std::uint32_t colour) { brush_ = colour; }

// Records nothing and uses up no order number.
void RecordingCanvas::MoveTo(int x, int y) {
    penX_ = x;
    penY_ = y;
}

void RecordingCanvas::LineTo(int x, int y) {
    lines_.push_back(RecordedLine{page_, penX_, penY_, x, y, penWidth_, penColour_, drawn_++});
    // The end becomes the next start, so successive calls record a connected polyline, one entry
    // per segment.
    penX_ = x;
    penY_ = y;
}

}  // namespace kst
