// Placeholder until the report lands.
#include "PrinterReport.h"

#include <QPrinter>

namespace kst {
void ConfigureReportPrinter(QPrinter&) {}
bool PrintReportTo(QPrinter&, const Problem&) { return false; }
bool WriteReportPdf(const Problem&, const std::string&) { return false; }
}  // namespace kst
