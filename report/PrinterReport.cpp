// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "PrinterReport.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTimeZone>
#include <algorithm>
#include <charconv>
#include <functional>
#include <string_view>

#include "PrinterCanvas.h"
#include "ReportSections.h"
#include "model/Problem.h"

namespace kst {
namespace {

bool HaveGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// Why `printer` could not begin a document.
QString BeginFailure(const QPrinter& printer) {
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        const QString file = printer.outputFileName();
        if (file.isEmpty()) return QStringLiteral("No file was named for the PDF output.");
        const QFileInfo info(file);
        if (!info.absoluteDir().exists())
            return QStringLiteral("The folder %1 does not exist.").arg(info.absolutePath());
        return QStringLiteral("The file %1 could not be written.").arg(file);
    }
    const QString name = printer.printerName();
    if (name.isEmpty()) return QStringLiteral("No printer is available.");
    return QStringLiteral("The printer %1 did not accept the job.").arg(name);
}

// The pages of the report that go to the printer: its page range, or all.
std::function<bool(int)> ChosenPages(const QPrinter& printer) {
    if (printer.printRange() != QPrinter::PageRange) return {};
    const QPageRanges ranges = printer.pageRanges();
    if (ranges.isEmpty()) return {};
    return [ranges](int page) { return ranges.contains(page); };
}

}  // namespace

void ConfigureReportPrinter(QPrinter& printer, ReportPaper paper) {
    printer.setFullPage(false);
    printer.setResolution(kReportResolution);
    const QMarginsF margins(kReportMarginMillimetres, kReportMarginMillimetres, kReportMarginMillimetres,
                            kReportMarginMillimetres);
    const QPageSize size(paper == ReportPaper::Letter ? QPageSize::Letter : QPageSize::A4);
    printer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, margins, QPageLayout::Millimeter));
}

PrintResult PrintReportTo(QPrinter& printer, const Problem& problem, const ReportExtras& extras) {
    if (!HaveGuiApplication()) return {false, QStringLiteral("The program has no graphical session for printing.")};
    printer.setDocName(QStringLiteral("KST99 - ") + FromWindows1252(FieldText(problem.fileName)));
    printer.setCreator(QStringLiteral("KST99"));

    const std::function<bool(int)> chosen = ChosenPages(printer);
    // A printer that makes copies itself gets the report once.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    QPainter painter;
    if (!painter.begin(&printer)) return {false, BeginFailure(printer)};
    // Copies that are not collated print each page as often as asked before
    // the next: a first run that prints nothing counts the pages.
    const bool pageByPage = copies > 1 && !printer.collateCopies();
    const std::function<bool(int)> none = [](int) { return false; };
    PrinterCanvas canvas(printer, painter, pageByPage ? none : chosen);
    const auto print = [&] { PrintReport(canvas, problem, extras.summary, extras.date); };
    print();
    const int pages = canvas.PageNumber();
    if (pageByPage) {
        for (int page = 1; page <= pages; ++page) {
            if (chosen && !chosen(page)) continue;
            for (int copy = 0; copy < copies; ++copy) {
                canvas.StartRun([page](int p) { return p == page; });
                print();
            }
        }
    } else {
        for (int copy = 1; copy < copies; ++copy) {
            canvas.StartRun(chosen);
            print();
        }
    }
    if (canvas.PrintedPages() == 0) {
        // Nothing to print: a printer's job is dropped rather than sent as a
        // blank sheet (a PDF file keeps the empty page it has begun).
        printer.abort();
        painter.end();
        return {false, pages == 1
                           ? QStringLiteral("The report has 1 page, which is not in the chosen range.")
                           : QStringLiteral("The report has %1 pages, none of them in the chosen range.").arg(pages)};
    }
    const bool ended = painter.end();
    if (canvas.NewPageFailed()) return {false, QStringLiteral("The printer refused to start a new page.")};
    if (!ended) return {false, QStringLiteral("The printer could not finish the document.")};
    return {true, QString()};
}

bool WriteReportPdf(const Problem& problem, const std::string& path, const ReportExtras& extras, ReportPaper paper) {
    if (!HaveGuiApplication()) return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QFile::decodeName(QByteArray::fromStdString(path)));
    ConfigureReportPrinter(printer, paper);
    return PrintReportTo(printer, problem, extras).printed;
}

std::string TodayIsoDate() { return QDate::currentDate().toString(Qt::ISODate).toStdString(); }

std::optional<std::string> IsoDateOfEpoch(std::string_view seconds) {
    long long value = 0;
    const auto [end, error] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    if (seconds.empty() || error != std::errc() || end != seconds.data() + seconds.size() || value < 0)
        return std::nullopt;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(value, QTimeZone::utc());
    if (!at.isValid()) return std::nullopt;
    return at.date().toString(Qt::ISODate).toStdString();
}

}  // namespace kst
