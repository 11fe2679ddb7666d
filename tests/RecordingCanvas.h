// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// A canvas that draws nothing and records every text and line, for checking a
// report's layout without a printer. Its font metrics are simple and exact:
// every character of a font has the same width, and a line of either font its
// fixed cell height; a font selected at another size scales both in proportion.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/ReportCanvas.h"

namespace kst {

// The background of a text printed before any brush was set (transparent).
inline constexpr std::uint32_t kNoRecordedBrush = 0xFF000000;

struct RecordingMetrics {
    int pageWidth = 2000;
    int pageHeight = 2800;
    int titleCharWidth = 12;
    int titleHeight = 24;
    int textCharWidth = 10;
    int textHeight = 20;
    int dotsPerInch = 300;
};

struct RecordedText {
    int page;
    int x;
    int y;
    ReportFont font;
    std::uint32_t background;  // colour of the brush behind the text, or kNoRecordedBrush
    std::string text;
    int order;      // place among all texts and lines drawn, from 0
    double points;  // size of the font, points
};

struct RecordedLine {
    int page;
    int x0;
    int y0;
    int x1;
    int y1;
    int width;
    std::uint32_t colour;
    int order;  // place among all texts and lines drawn, from 0
};

class RecordingCanvas final : public ReportCanvas {
public:
    explicit RecordingCanvas(const RecordingMetrics& metrics = RecordingMetrics{});

    int PageWidth() const override;
    int PageHeight() const override;
    int PageNumber() const override;
    void NewPage() override;
    int DotsPerInch() const override;
    void SelectFont(ReportFont font) override;
    void SelectScaledFont(ReportFont font, double points) override;
    int TextWidth(std::string_view text) const override;
    int TextHeight(std::string_view text) const override;
    void TextOut(int x, int y, std::string_view text) override;
    void SetPen(std::uint32_t colour, int width) override;
    void SetBrush(std::uint32_t colour) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;

    // Line heights of the two fonts (the cell height of "W").
    int TitleLineHeight() const { return metrics_.titleHeight; }
    int TextLineHeight() const { return metrics_.textHeight; }

    const std::vector<RecordedText>& Texts() const { return texts_; }
    const std::vector<RecordedLine>& Lines() const { return lines_; }

private:
    RecordingMetrics metrics_;
    int page_ = 1;
    ReportFont font_ = ReportFont::Text;
    double points_ = kTextFontPoints;
    std::uint32_t penColour_ = kReportBlack;
    int penWidth_ = 1;
    std::uint32_t brush_ = kNoRecordedBrush;
    int penX_ = 0;
    int penY_ = 0;
    int drawn_ = 0;
    std::vector<RecordedText> texts_;
    std::vector<RecordedLine> lines_;
};

}  // namespace kst
