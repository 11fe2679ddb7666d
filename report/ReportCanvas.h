// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The drawing surface of the printed report: a page of device pixels with x to
// the right and y downward, origin at the top-left corner of the printable area.
// The report sections draw only through this interface, so the same code prints
// on paper, writes a PDF file and records its drawing for tests.

#include <cstdint>
#include <string_view>

namespace kst {

// The two fonts of the report: titleFont (bold, 10 pt) and textFont (8 pt).
enum class ReportFont { Title, Text };

// Sizes of the two fonts in points, and the smallest size a text may be shrunk to.
inline constexpr double kTitleFontPoints = 10.0;
inline constexpr double kTextFontPoints = 8.0;
inline constexpr double kSmallestFontPoints = 6.0;

// Colours as 0xRRGGBB.
inline constexpr std::uint32_t kReportBlack = 0x000000;
inline constexpr std::uint32_t kReportWhite = 0xFFFFFF;

// Texts are single-byte Windows-1252 texts, as the problem record holds them
// (0xB2 and 0xB3 are the superscripts two and three).
class ReportCanvas {
public:
    virtual ~ReportCanvas() = default;

    // Printable width and height of a page in device pixels; the same on every page.
    virtual int PageWidth() const = 0;
    virtual int PageHeight() const = 0;
    // 1 for the first page, counting up with each NewPage.
    virtual int PageNumber() const = 0;
    // Ends the current page and starts the next; the drawing state is kept.
    virtual void NewPage() = 0;
    // Device pixels per inch of the page, the same across and down.
    virtual int DotsPerInch() const = 0;

    // Selects the font for the texts and measurements that follow.
    virtual void SelectFont(ReportFont font) = 0;
    // Selects `font` at `points` instead of its own size (the face and weight stay).
    virtual void SelectScaledFont(ReportFont font, double points) = 0;
    // Printed width of `text` in the selected font, device pixels.
    virtual int TextWidth(std::string_view text) const = 0;
    // Cell height of a line of `text` in the selected font (ascent plus descent,
    // not the ink's tight bounds), device pixels.
    virtual int TextHeight(std::string_view text) const = 0;
    // Prints `text` with its top-left corner at (x, y), on the brush's background.
    virtual void TextOut(int x, int y, std::string_view text) = 0;

    // Solid pen of `colour`, `width` device pixels wide, for the lines that follow.
    virtual void SetPen(std::uint32_t colour, int width) = 0;
    // Solid brush: every text that follows stands on an opaque background of `colour`.
    virtual void SetBrush(std::uint32_t colour) = 0;
    // The pen's position; LineTo draws from it to (x, y) and moves it there.
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
};

}  // namespace kst
