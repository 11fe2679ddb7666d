// kst99-batch: the headless analysis of pile data files (see --help).
#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Batch.h"

#ifdef KST99_WITH_REPORT
#include <QGuiApplication>

#include "datafile/FileAccess.h"
#include "report/PrinterReport.h"

namespace {

// Made on the first report and ended before main returns, while Qt is still whole.
std::unique_ptr<QGuiApplication>* reportApplication = nullptr;

// The report needs a GUI application for its fonts; the batch shows nothing,
// so it always uses the offscreen platform (a platform named in the
// environment, such as xcb without a display, would end the program before a
// report is drawn), and makes the application only when a report is written.
// The PDF is drawn into a private temporary folder and read back, so that the
// batch puts its bytes wherever the output goes, as for every other kind.
bool WriteReport(const kst::BatchFileResult& result, const std::string&, std::string& bytes) {
    std::error_code ec;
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
    std::string folder = (std::filesystem::temp_directory_path(ec) / "kst99-report-XXXXXX").string();
    if (ec || ::mkdtemp(folder.data()) == nullptr) return false;
    const std::string path = folder + "/report.pdf";
    kst::FileError error;
    const bool good =
        kst::WriteReportPdf(result.problem, path) && kst::ReadWholeFile(path, std::string::npos, bytes, error);
    ::unlink(path.c_str());
    ::rmdir(folder.c_str());
    return good;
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
