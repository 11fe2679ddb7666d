// kst99-batch: the headless analysis of pile data files (see --help).
#include <clocale>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Batch.h"

#ifdef KST99_WITH_REPORT
#include <QGuiApplication>

#include "report/PrinterReport.h"

namespace {

// Made on the first report and ended before main returns, while Qt is still whole.
std::unique_ptr<QGuiApplication>* reportApplication = nullptr;

// The report needs a GUI application for its fonts; the batch shows nothing,
// so it always uses the offscreen platform (a platform named in the
// environment, such as xcb without a display, would end the program before a
// report is drawn), and makes the application only when a report is written.
bool WriteReport(const kst::BatchFileResult& result, const std::string& path, const std::string&) {
    static int argc = 1;
    static char name[] = "kst99-batch";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt's remark about a missing runtime folder is no concern of a batch user.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtDebugMsg || message.startsWith(QLatin1String("QStandardPaths:"))) return;
            std::cerr << message.toLocal8Bit().constData() << '\n';
        });
        *reportApplication = std::make_unique<QGuiApplication>(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
    }
    return kst::WriteReportPdf(result.problem, path);
}

}  // namespace
#endif

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::vector<kst::BatchOutputKind> kinds = kst::StandardBatchOutputs();
#ifdef KST99_WITH_REPORT
    std::unique_ptr<QGuiApplication> application;
    reportApplication = &application;
    kinds.push_back({"--report", ".pdf", "OUT.pdf", "the printed report of the analysed problem, as PDF", WriteReport});
#endif
    return kst::RunBatch(arguments, kinds, std::cout, std::cerr);
}
