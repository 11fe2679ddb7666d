// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The printed report on a real printer or a PDF file.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPageRanges;
class QPrinter;

namespace kst {

struct Problem;
struct AnalysisSummary;
struct LoadTransfer;

// Resolution and margins of a report written without a print dialog (the
// batch's PDF), so that its page breaks do not depend on the machine: 300 dots
// per inch and 10 mm margins on all sides of a portrait page. Every report
// keeps at least these margins, whatever a printer's printable area allows.
inline constexpr int kReportResolution = 300;
inline constexpr double kReportMarginMillimetres = 10.0;

// The paper of a report written without a print dialog.
enum class ReportPaper { A4, Letter };

// `paper` in portrait, kReportResolution and kReportMarginMillimetres: the
// pages of the batch report, and what the window offers in its print dialog.
void ConfigureReportPrinter(QPrinter& printer, ReportPaper paper = ReportPaper::A4);

// What the report needs beside the record: the summary of the analysis whose
// results the record holds (null for none), the date of printing, the axial
// forces kept during that analysis (null for none: no load-transfer page),
// and the creation time a PDF file states (seconds since 1970 UTC; when unset,
// the time it is written).
struct ReportExtras {
    const AnalysisSummary* summary = nullptr;
    std::string date;  // "2026-12-24"; empty for none
    const LoadTransfer* loadTransfer = nullptr;
    std::optional<std::int64_t> createdAt = {};
};

// Whether a print run reached the printer, and if not, why (one sentence).
struct PrintResult {
    bool printed;
    QString reason;
};

// Prints the report of `problem` on `printer` as it is set, without a dialog:
// on its paper, orientation and resolution, within its printable area but at
// least kReportMarginMillimetres from every edge (the printer's margins are
// raised to that); only the pages of its page range when it has one (print
// range PageRange), last page first when its page order says so, and its
// number of copies (printed here, collated or not as it is set, when the
// printer cannot make copies itself). The pages are counted before the
// printer is opened: a range without a page of the report sends nothing.
// A PDF file (output format PdfFormat) is drawn into a private temporary
// folder and then put in place by ReplaceFile, so that a failed print leaves
// an old file as it was. Fails, with the reason in one sentence, when the
// printer could not begin the document, start a page or finish it, when a
// print queue refuses the job, and when the file could not be written.
// Reads the record only.
// Precondition: a QGuiApplication exists (it fails when none does).
PrintResult PrintReportTo(QPrinter& printer, const Problem& problem, const ReportExtras& extras = {});

// The report's pages in the order they go to the printer, for a report of
// `pages` pages: those of `ranges` (all when it is empty), last first when
// `lastPageFirst`, each `copies` times, page by page unless `collate`.
std::vector<int> PrintedPageSequence(int pages, const QPageRanges& ranges, bool lastPageFirst, int copies,
                                     bool collate);

// Replaces the creation date that Qt's PDF writer puts into the information
// dictionary of `pdf` ("/CreationDate (D:20261224093000Z)") by the UTC time
// `seconds` since 1970, keeping every byte offset. False when no such date
// was found.
bool SetPdfCreationTime(std::string& pdf, std::int64_t seconds);

// Writes the report of `problem` to a PDF file at `path` (a local 8-bit file
// name) on `paper` as ConfigureReportPrinter sets it, without a dialog or a
// display; an existing file is replaced. Returns false when the file could not
// be written.
// Precondition: a QGuiApplication exists; without a display, create it with the
// offscreen platform (QT_QPA_PLATFORM=offscreen). Returns false when none exists.
bool WriteReportPdf(const Problem& problem, const std::string& path, const ReportExtras& extras = {},
                    ReportPaper paper = ReportPaper::A4);

// Today's local date, "2026-12-24".
std::string TodayIsoDate();

// The seconds since 1970-01-01 UTC given as decimal digits (the form of
// SOURCE_DATE_EPOCH); nothing when the text is not such a number or names a
// time after the year 9999.
std::optional<std::int64_t> EpochSeconds(std::string_view seconds);

// The UTC date of EpochSeconds(seconds), "2026-12-24"; nothing when that has none.
std::optional<std::string> IsoDateOfEpoch(std::string_view seconds);

}  // namespace kst
