// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "PrinterReport.h"

#include <cups/cups.h>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHashSeed>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <charconv>
#include <functional>
#include <string_view>

#include "PrinterCanvas.h"
#include "ReportSections.h"
#include "datafile/FileAccess.h"
#include "model/Problem.h"

namespace kst {
namespace {

bool HaveGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// Why `printer` could not begin a document.
QString BeginFailure(const QPrinter& printer) {
    if (printer.outputFormat() == QPrinter::PdfFormat) return QStringLiteral("The PDF file could not be begun.");
    const QString name = printer.printerName();
    if (name.isEmpty()) return QStringLiteral("No printer is available.");
    return QStringLiteral("The printer %1 did not accept the job.").arg(name);
}

// Raises the printer's margins to at least kReportMarginMillimetres on every
// side, whatever its printable area allows.
void KeepReportMargins(QPrinter& printer) {
    printer.setFullPage(false);
    const QMarginsF now = printer.pageLayout().margins(QPageLayout::Millimeter);
    const double m = kReportMarginMillimetres;
    const QMarginsF kept(std::max(now.left(), m), std::max(now.top(), m), std::max(now.right(), m),
                         std::max(now.bottom(), m));
    if (kept != now) printer.setPageMargins(kept, QPageLayout::Millimeter);
}

// A print queue that says it takes no jobs, with the reason it gives; empty
// when it takes them or cannot be asked.
QString QueueRefusal(const QPrinter& printer) {
    const QByteArray name = printer.printerName().toLocal8Bit();
    if (name.isEmpty()) return {};
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (dest == nullptr) return {};
    QString refusal;
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    if (accepting != nullptr && (std::string_view(accepting) == "false" || std::string_view(accepting) == "0")) {
        const char* message = cupsGetOption("printer-state-message", dest->num_options, dest->options);
        refusal = QStringLiteral("The printer %1 does not accept jobs").arg(printer.printerName());
        refusal += message != nullptr && *message != '\0' ? QStringLiteral(": %1.").arg(QString::fromUtf8(message))
                                                          : QStringLiteral(".");
    }
    cupsFreeDests(1, dest);
    return refusal;
}

// The print server's answer to the job just sent, when it refused it; empty
// otherwise. Only meaningful right after a request of this thread.
QString ServerRefusal(const QPrinter& printer) {
    if (cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) return {};
    return QStringLiteral("The printer %1 refused the job: %2.")
        .arg(printer.printerName(), QString::fromUtf8(cupsLastErrorString()));
}

// Prints the report's pages of `sequence`, in that order, on the open `painter`.
PrintResult PrintPages(QPrinter& printer, QPainter& painter, const Problem& problem, const ReportExtras& extras,
                       const std::vector<int>& sequence) {
    std::size_t next = 0;
    const auto only = [&sequence](std::size_t i) {
        const int page = sequence[i];
        return std::function<bool(int)>([page](int p) { return p == page; });
    };
    PrinterCanvas canvas(printer, painter, only(next));
    for (;;) {
        PrintReport(canvas, problem, extras.summary, extras.date, extras.loadTransfer);
        if (++next == sequence.size()) break;
        canvas.StartRun(only(next));
    }
    const bool ended = painter.end();
    if (canvas.NewPageFailed()) return {false, QStringLiteral("The printer refused to start a new page.")};
    if (!ended) return {false, QStringLiteral("The printer could not finish the document.")};
    return {true, QString()};
}

// The report into a PDF file in a private folder, then put at the printer's
// output file by ReplaceFile: the old file stays as it was until the new one
// is complete, and stays as it was when anything fails.
PrintResult PrintToFile(QPrinter& printer, const Problem& problem, const ReportExtras& extras,
                        const std::vector<int>& sequence) {
    const QString target = printer.outputFileName();
    if (target.isEmpty()) return {false, QStringLiteral("No file was named for the PDF output.")};
    const QTemporaryDir scratch;
    if (!scratch.isValid())
        return {false, QStringLiteral("No temporary folder for the report: %1.").arg(scratch.errorString())};
    const QString drawn = scratch.filePath(QStringLiteral("report.pdf"));
    printer.setOutputFileName(drawn);
    PrintResult result{false, QString()};
    {
        QPainter painter;
        if (painter.begin(&printer)) {
            result = PrintPages(printer, painter, problem, extras, sequence);
        } else {
            result = {false, BeginFailure(printer)};
        }
    }
    printer.setOutputFileName(target);
    if (!result.printed) return result;
    std::string bytes;
    FileError error;
    if (!ReadWholeFile(QFile::encodeName(drawn).toStdString(), std::string::npos, bytes, error))
        return {false, QStringLiteral("The drawn report could not be read back: %1.")
                           .arg(QString::fromLocal8Bit(error.reason.c_str()))};
    if (extras.createdAt && !SetPdfCreationTime(bytes, *extras.createdAt))
        return {false, QStringLiteral("The creation time of the PDF file could not be set.")};
    if (!ReplaceFile(QFile::encodeName(target).toStdString(), bytes, error))
        return {false, QStringLiteral("The file %1 could not be written: %2.")
                           .arg(target, QString::fromLocal8Bit(error.reason.c_str()))};
    return {true, QString()};
}

// Replaces the fourteen digits of every "/CreationDate (D:20261224093000Z)"
// by `digits`; returns how many it replaced.
int ReplaceCreationDates(std::string& pdf, const std::string& digits) {
    constexpr std::string_view kHead = "/CreationDate (D:";
    int replaced = 0;
    for (std::size_t at = pdf.find(kHead); at != std::string::npos; at = pdf.find(kHead, at + 1)) {
        const std::size_t value = at + kHead.size();
        if (value + digits.size() + 2 > pdf.size() || pdf.compare(value + digits.size(), 2, "Z)") != 0) continue;
        if (!std::all_of(pdf.begin() + static_cast<std::ptrdiff_t>(value),
                         pdf.begin() + static_cast<std::ptrdiff_t>(value + digits.size()),
                         [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        pdf.replace(value, digits.size(), digits);
        ++replaced;
    }
    return replaced;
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

std::vector<int> PrintedPageSequence(int pages, const QPageRanges& ranges, bool lastPageFirst, int copies,
                                     bool collate) {
    std::vector<int> chosen;
    for (int page = 1; page <= pages; ++page)
        if (ranges.isEmpty() || ranges.contains(page)) chosen.push_back(page);
    if (lastPageFirst) std::reverse(chosen.begin(), chosen.end());
    std::vector<int> sequence;
    copies = std::max(1, copies);
    if (collate) {
        for (int copy = 0; copy < copies; ++copy) sequence.insert(sequence.end(), chosen.begin(), chosen.end());
    } else {
        for (const int page : chosen) sequence.insert(sequence.end(), static_cast<std::size_t>(copies), page);
    }
    return sequence;
}

PrintResult PrintReportTo(QPrinter& printer, const Problem& problem, const ReportExtras& extras) {
    if (!HaveGuiApplication()) return {false, QStringLiteral("The program has no graphical session for printing.")};
    printer.setDocName(QStringLiteral("KST99 - ") + FromWindows1252(FieldText(problem.fileName)));
    printer.setCreator(QStringLiteral("KST99"));
    KeepReportMargins(printer);

    // The pages are counted on the printer as it is set, before it is opened.
    int pages = 0;
    {
        PrinterCanvas measure(printer);
        PrintReport(measure, problem, extras.summary, extras.date, extras.loadTransfer);
        pages = measure.PageNumber();
    }
    const QPageRanges ranges = printer.printRange() == QPrinter::PageRange ? printer.pageRanges() : QPageRanges();
    // A printer that makes copies itself gets the report once.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    const std::vector<int> sequence = PrintedPageSequence(pages, ranges, printer.pageOrder() == QPrinter::LastPageFirst,
                                                          copies, printer.collateCopies());
    if (sequence.empty()) {
        return {false, pages == 1
                           ? QStringLiteral("The report has 1 page, which is not in the chosen range.")
                           : QStringLiteral("The report has %1 pages, none of them in the chosen range.").arg(pages)};
    }
    if (printer.outputFormat() == QPrinter::PdfFormat) return PrintToFile(printer, problem, extras, sequence);

    if (const QString refusal = QueueRefusal(printer); !refusal.isEmpty()) return {false, refusal};
    QPainter painter;
    if (!painter.begin(&printer)) return {false, BeginFailure(printer)};
    PrintResult result = PrintPages(printer, painter, problem, extras, sequence);
    // The job goes to the server when the document ends; a queue that began
    // to refuse jobs since it was asked answers here.
    if (const QString refusal = ServerRefusal(printer); result.printed && !refusal.isEmpty()) result = {false, refusal};
    return result;
}

bool WriteReportPdf(const Problem& problem, const std::string& path, const ReportExtras& extras, ReportPaper paper) {
    if (!HaveGuiApplication()) return false;
    // Qt writes the fonts of a PDF file in the order of a hash table: with the
    // process's random seed they would come in a new order on every run.
    QHashSeed::setDeterministicGlobalSeed();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QFile::decodeName(QByteArray::fromStdString(path)));
    ConfigureReportPrinter(printer, paper);
    return PrintReportTo(printer, problem, extras).printed;
}

std::string TodayIsoDate() { return QDate::currentDate().toString(Qt::ISODate).toStdString(); }

std::optional<std::int64_t> EpochSeconds(std::string_view seconds) {
    // 9999-12-31T23:59:59Z.
    constexpr std::int64_t kLastSecond = 253402300799;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    if (seconds.empty() || error != std::errc() || end != seconds.data() + seconds.size() || value < 0 ||
        value > kLastSecond)
        return std::nullopt;
    return value;
}

std::optional<std::string> IsoDateOfEpoch(std::string_view seconds) {
    const std::optional<std::int64_t> value = EpochSeconds(seconds);
    if (!value) return std::nullopt;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(*value, QTimeZone::utc());
    if (!at.isValid()) return std::nullopt;
    return at.date().toString(Qt::ISODate).toStdString();
}

bool SetPdfCreationTime(std::string& pdf, std::int64_t seconds) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    if (!at.isValid() || at.date().year() > 9999) return false;
    return ReplaceCreationDates(pdf, at.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString()) > 0;
}

}  // namespace kst
