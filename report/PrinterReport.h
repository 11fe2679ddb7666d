#pragma once
// The printed report on a real printer or a PDF file.

#include <string>

class QPrinter;

namespace kst {

struct Problem;

// A4 portrait, one fixed resolution and margins, the same for the window's
// Print and for the batch report, so that page breaks do not depend on the machine.
void ConfigureReportPrinter(QPrinter& printer);

// Prints the report of `problem` on a configured printer, without a dialog.
// Returns false when the printer could not begin a document. Reads the record only.
bool PrintReportTo(QPrinter& printer, const Problem& problem);

// Writes the report of `problem` to a PDF file, without a dialog or a display.
bool WriteReportPdf(const Problem& problem, const std::string& path);

}  // namespace kst
