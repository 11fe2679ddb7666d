// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The report's canvas on a QPainter that paints on a QPrinter (a real printer
// or a PDF file), with the report's two fonts.

#include <QFont>
#include <QString>
#include <functional>
#include <string_view>

#include "ReportCanvas.h"

class QPainter;
class QPrinter;

namespace kst {

// Windows-1252 bytes of the record as a QString. 0xA0..0xFF are Latin-1 (the
// superscripts 0xB2 and 0xB3 become ² and ³), 0x80..0x9F take their
// Windows-1252 characters; the five bytes the code page leaves undefined and the
// control characters print as '?'.
QString FromWindows1252(std::string_view text);

// titleFont (bold) and textFont of the report, in the installed sans face, sized
// in points so that their device height follows the printer's resolution.
QFont ReportTitleFont();
QFont ReportTextFont();

// Draws on `painter`, which must be active on `printer` for the canvas's whole
// life. NewPage failures are remembered, not reported at once.
//
// The report's pages are numbered from 1 in each run (StartRun); only those
// that the run's filter lets through reach the printer, one printer page each,
// so the printer's pages are the chosen ones in their order, across runs.
//
// Without a painter the canvas only measures: it draws nothing and takes no
// printer page, so that the report's pages can be counted before the printer
// is opened.
class PrinterCanvas final : public ReportCanvas {
public:
    // Begins the first run with `printed` (see StartRun).
    PrinterCanvas(QPrinter& printer, QPainter& painter, std::function<bool(int)> printed = {});
    // Measures on `printer` as it is set, which need not be open.
    explicit PrinterCanvas(QPrinter& printer);

    // Starts the report again at its page 1, printing only the pages for which
    // `printed` is true (all when it is empty).
    void StartRun(std::function<bool(int)> printed);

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

    // True when the printer refused to start a new page.
    bool NewPageFailed() const { return newPageFailed_; }
    // Printer pages used so far, across runs.
    int PrintedPages() const { return printedPages_; }

private:
    bool Printing() const { return painter_ != nullptr && (!printed_ || printed_(page_)); }
    // Gives the current report page a printer page when it is printed.
    void TakePrinterPage();

    QPrinter& printer_;
    QPainter* painter_;
    QFont titleFont_;
    QFont textFont_;
    QFont font_;  // the selected one
    int pageWidth_;
    int pageHeight_;
    int page_ = 1;
    int penX_ = 0;
    int penY_ = 0;
    bool newPageFailed_ = false;
    std::function<bool(int)> printed_;
    int printedPages_ = 0;
};

}  // namespace kst
