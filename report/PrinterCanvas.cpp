// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "PrinterCanvas.h"

#include <QBrush>
#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <utility>

#include "model/CodePage.h"
#include "model/Fonts.h"

namespace kst {
namespace {

// Draws the report through Qt on a printer, or only measures it when there is no painter. StartRun
// and NewPage move the report's page number, and TakePrinterPage takes a printer page only when
// the run's filter lets that number through. TextOut and LineTo ask the same filter, so a skipped
// page leaves no mark while its layout still runs. Fonts and metrics are bound to the printer, so
// measuring and printing use the same sizes.
QColor ToQColor(std::uint32_t colour) {
    return QColor(static_cast<int>((colour >> 16) & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>(colour & 0xFF));
}

}  // namespace

QString FromWindows1252(std::string_view text) {
    std::u16string characters = FromCodePage(text);
    // Control characters and the bytes the code page leaves undefined print as '?'.
    for (char16_t& c : characters) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) c = u'?';
    }
    return QString::fromStdU16String(characters);
}

QFont ReportTitleFont() {
    QFont font(QString::fromLatin1(kSansFamily));
    font.setPointSize(10);
    font.setBold(true);
    return font;
}

QFont ReportTextFont() {
    QFont font(QString::fromLatin1(kSansFamily));
    font.setPointSize(8);
    return font;
}

PrinterCanvas::PrinterCanvas(QPrinter& printer, QPainter& painter, std::function<bool(int)> printed)
    : PrinterCanvas(printer) {
    // The delegated constructor leaves painter_ null. It must be set before StartRun, or
    // Printing() would be false and page 1 would take no printer page.
    painter_ = &painter;
    painter_->setFont(font_);
    StartRun(std::move(printed));
}

// font_ starts as a copy of textFont_, which is declared before it and so is already built. The
// page size is read once here; later layout changes of the printer are not seen.
PrinterCanvas::PrinterCanvas(QPrinter& printer)
    : printer_(printer),
      painter_(nullptr),
      titleFont_(ReportTitleFont(), &printer),
      textFont_(ReportTextFont(), &printer),
      font_(textFont_),
      pageWidth_(printer.width()),
      pageHeight_(printer.height()) {}

void PrinterCanvas::StartRun(std::function<bool(int)> printed) {
    // Filter and page number must stand before TakePrinterPage, which reads both through
    // Printing(). printedPages_ runs on: if a first run printed only page 3 on the printer's
    // initial page, a second run printing page 1 asks for a new one.
    printed_ = std::move(printed);
    page_ = 1;
    TakePrinterPage();
}

void PrinterCanvas::TakePrinterPage() {
    if (!Printing()) return;
    // The printer begins with one page; every further one must be asked for.
    if (printedPages_ > 0 && !printer_.newPage()) newPageFailed_ = true;
    ++printedPages_;
}

int PrinterCanvas::PageWidth() const { return pageWidth_; }
int PrinterCanvas::PageHeight() const { return pageHeight_; }
int PrinterCanvas::PageNumber() const { return page_; }

void PrinterCanvas::NewPage() {
    ++page_;
    TakePrinterPage();
}

int PrinterCanvas::DotsPerInch() const { return printer_.resolution(); }

void PrinterCanvas::SelectFont(ReportFont font) {
    font_ = font == ReportFont::Title ? titleFont_ : textFont_;
    if (painter_ != nullptr) painter_->setFont(font_);
}

void PrinterCanvas::SelectScaledFont(ReportFont font, double points) {
    QFont scaled = font == ReportFont::Title ? ReportTitleFont() : ReportTextFont();
    scaled.setPointSizeF(points);
    // Replaces only the selected font; the next SelectFont brings back the normal size.
    font_ = QFont(scaled, &printer_);
    if (painter_ != nullptr) painter_->setFont(font_);
}

int PrinterCanvas::TextWidth(std::string_view text) const {
    return QFontMetrics(font_, &printer_).horizontalAdvance(FromWindows1252(text));
}

// The height belongs to the font, so the text does not matter.
int PrinterCanvas::TextHeight(std::string_view) const { return QFontMetrics(font_, &printer_).height(); }

void PrinterCanvas::TextOut(int x, int y, std::string_view text) {
    if (!Printing()) return;
    // With an ascent of 30, a text placed at y = 100 gets its baseline at 130.
    const QFontMetrics metrics(font_, &printer_);
    // Qt places a text by its baseline; the report places it by its top-left corner.
    painter_->drawText(QPoint(x, y + metrics.ascent()), FromWindows1252(text));
}

void PrinterCanvas::SetPen(std::uint32_t colour, int width) {
    QPen pen(ToQColor(colour));
    pen.setWidth(width);
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::RoundCap);
    // Set on skipped pages too, so that a pen chosen there still holds on the next printed page.
    if (painter_ != nullptr) painter_->setPen(pen);
}

void PrinterCanvas::SetBrush(std::uint32_t colour) {
    // A solid brush stands behind every text: Qt fills a text's background only
    // in opaque background mode, with the background brush.
    if (painter_ == nullptr) return;
    const QBrush brush(ToQColor(colour));
    painter_->setBrush(brush);
    painter_->setBackground(brush);
    painter_->setBackgroundMode(Qt::OpaqueMode);
}

void PrinterCanvas::MoveTo(int x, int y) {
    penX_ = x;
    penY_ = y;
}

void PrinterCanvas::LineTo(int x, int y) {
    // The position moves on even when nothing is drawn, so a line continued on a printed page
    // starts at the right point.
    if (Printing()) painter_->drawLine(penX_, penY_, x, y);
    penX_ = x;
    penY_ = y;
}

}  // namespace kst
