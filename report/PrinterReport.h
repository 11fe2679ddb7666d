#pragma once
// The printed report on a real printer or a PDF file.

#include <string>

class QPrinter;

namespace kst {

struct Problem;

// Resolution and margins of every report, so that its page breaks do not
// depend on the machine: A4 portrait, 300 dots per inch, 10 mm margins on all
// sides (a printable area of 190 x 277 mm).
inline constexpr int kReportResolution = 300;
inline constexpr double kReportMarginMillimetres = 10.0;

// A4 portrait, one fixed resolution and margins, the same for the window's
// Print and for the batch report, so that page breaks do not depend on the machine.
// PrintReportTo applies these settings itself; call it also before a print
// dialog is shown, so that the dialog offers them.
void ConfigureReportPrinter(QPrinter& printer);

// Prints the report of `problem` on `printer`, without a dialog, after applying
// ConfigureReportPrinter to it (the printer chosen, copies and the like stay).
// Returns false when the printer could not begin a document, start a page or
// finish the document. Reads the record only.
// Precondition: a QGuiApplication exists (it returns false when none does).
bool PrintReportTo(QPrinter& printer, const Problem& problem);

// Writes the report of `problem` to a PDF file at `path` (a local 8-bit file
// name), without a dialog or a display; an existing file is replaced. Returns
// false when the file could not be written.
// Precondition: a QGuiApplication exists; without a display, create it with the
// offscreen platform (QT_QPA_PLATFORM=offscreen). Returns false when none exists.
bool WriteReportPdf(const Problem& problem, const std::string& path);

}  // namespace kst
