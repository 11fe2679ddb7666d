/*
 * Keeps a page's drawing as lists of texts and lines instead of painting it, with sizes computed
 * from fixed metrics. Each entry copies the page, position and style current at the call, so later
 * state changes leave it alone. Texts and lines share one counter, which preserves their relative
 * drawing order across both lists.
 */
#include "RecordingCanvas.h"

namespace kst {

RecordingCanvas::RecordingCanvas(const RecordingMetrics& metrics) : metrics_(metrics) {}

int RecordingCanvas::PageWidth() const { return metrics_.pageWidth; }
int RecordingCanvas::PageHeight() const { return metrics_.pageHeight; }
int RecordingCanvas::PageNumber() const { return page_; }
// Font, colours and pen position carry over, as the canvas interface requires.
void RecordingCanvas::NewPage() { ++page_; }
void RecordingCanvas::SelectFont(ReportFont font) { font_ = font; }

int RecordingCanvas::TextWidth(std::string_view text) const {
    const int charWidth = font_ == ReportFont::Title ? metrics_.titleCharWidth : metrics_.textCharWidth;
    // One byte is one character in these single-byte texts, so 0xB2 counts once.
    return static_cast<int>(text.size()) * charWidth;
}

int RecordingCanvas::TextHeight(std::string_view) const {
    return font_ == ReportFont::Title ? metrics_.titleHeight : metrics_.textHeight;
}

void RecordingCanvas::TextOut(int x, int y, std::string_view text) {
    texts_.push_back(RecordedText{page_, x, y, font_, brush_, std::string(text), drawn_++});
}

void RecordingCanvas::SetPen(std::uint32_t colour, int width) {
    penColour_ = colour;
    penWidth_ = width;
}

void RecordingCanvas::SetBrush(std::uint32_t colour) { brush_ = colour; }

void RecordingCanvas::MoveTo(int x, int y) {
    penX_ = x;
    penY_ = y;
}

void RecordingCanvas::LineTo(int x, int y) {
    lines_.push_back(RecordedLine{page_, penX_, penY_, x, y, penWidth_, penColour_, drawn_++});
    penX_ = x;
    penY_ = y;
}

}  // namespace kst
