#include "PrinterReport.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <string_view>

#include "PrinterCanvas.h"
#include "ReportSections.h"
#include "model/Problem.h"

namespace kst {
namespace {

bool HaveGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

void ConfigureReportPrinter(QPrinter& printer) {
    printer.setFullPage(false);
    printer.setResolution(kReportResolution);
    const QMarginsF margins(kReportMarginMillimetres, kReportMarginMillimetres, kReportMarginMillimetres,
                            kReportMarginMillimetres);
    printer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, margins, QPageLayout::Millimeter));
}

bool PrintReportTo(QPrinter& printer, const Problem& problem) {
    if (!HaveGuiApplication()) return false;
    // The same pages whatever a print dialog chose for paper and resolution.
    ConfigureReportPrinter(printer);
    printer.setDocName(QStringLiteral("KST99 - ") + FromWindows1252(FieldText(problem.fileName)));
    printer.setCreator(QStringLiteral("KST99"));
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    PrinterCanvas canvas(printer, painter);
    PrintReport(canvas, problem);
    const bool ended = painter.end();
    return ended && !canvas.NewPageFailed();
}

bool WriteReportPdf(const Problem& problem, const std::string& path) {
    if (!HaveGuiApplication()) return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QFile::decodeName(QByteArray::fromStdString(path)));
    return PrintReportTo(printer, problem);
}

}  // namespace kst
