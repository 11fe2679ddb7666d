// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The printed report on a real printer or a PDF file.

#include <QString>
#include <optional>
#include <string>
#include <string_view>

class QPrinter;

namespace kst {

struct Problem;
struct AnalysisSummary;

// Resolution and margins of a report written without a print dialog (the
// batch's PDF), so that its page breaks do not depend on the machine: 300 dots
// per inch and 10 mm margins on all sides of a portrait page.
inline constexpr int kReportResolution = 300;
inline constexpr double kReportMarginMillimetres = 10.0;

// The paper of a report written without a print dialog.
enum class ReportPaper { A4, Letter };

// `paper` in portrait, kReportResolution and kReportMarginMillimetres: the
// pages of the batch report, and what the window offers in its print dialog.
void ConfigureReportPrinter(QPrinter& printer, ReportPaper paper = ReportPaper::A4);

// What the report needs beside the record: the summary of the analysis whose
// results the record holds (null for none), and the date of printing.
struct ReportExtras {
    const AnalysisSummary* summary = nullptr;
    std::string date;  // "2026-12-24"; empty for none
};

// Whether a print run reached the printer, and if not, why (one sentence).
struct PrintResult {
    bool printed;
    QString reason;
};

// Prints the report of `problem` on `printer` as it is set, without a dialog:
// on its paper, orientation, resolution and printable area; only the pages of
// its page range when it has one (print range PageRange), and its number of
// copies (printed here, collated or not as it is set, when the printer cannot
// make copies itself). Fails, with the reason, when the printer could not begin
// the document, start a page or finish the document. Reads the record only.
// Precondition: a QGuiApplication exists (it fails when none does).
PrintResult PrintReportTo(QPrinter& printer, const Problem& problem, const ReportExtras& extras = {});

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

// The UTC date of `seconds` since 1970-01-01, given as decimal digits (the
// form of SOURCE_DATE_EPOCH); nothing when the text is not such a number.
std::optional<std::string> IsoDateOfEpoch(std::string_view seconds);

}  // namespace kst
