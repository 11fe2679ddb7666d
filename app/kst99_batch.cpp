// kst99-batch: the headless analysis of pile data files (see --help).
#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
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

// The paper of --report, chosen with --paper.
kst::ReportPaper reportPaper = kst::ReportPaper::A4;

// The date printed on the report: the day of SOURCE_DATE_EPOCH (UTC) when it is
// set, so that a report can be made again byte for byte, or else today.
std::string ReportDate() {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch == nullptr || *epoch == '\0') return kst::TodayIsoDate();
    if (const std::optional<std::string> date = kst::IsoDateOfEpoch(epoch)) return *date;
    std::cerr << "kst99-batch: SOURCE_DATE_EPOCH is not a number of seconds: '" << epoch
              << "'; the report carries today's date\n";
    return kst::TodayIsoDate();
}

// The setting of --paper a4|letter (also --paper=...).
bool TakePaper(const std::string& value, std::string& error) {
    if (value == "a4") {
        reportPaper = kst::ReportPaper::A4;
    } else if (value == "letter") {
        reportPaper = kst::ReportPaper::Letter;
    } else {
        error = "unknown paper '" + value + "' (a4 or letter)";
        return false;
    }
    return true;
}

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
    static const std::string date = ReportDate();
    std::string folder = (std::filesystem::temp_directory_path(ec) / "kst99-report-XXXXXX").string();
    if (ec || ::mkdtemp(folder.data()) == nullptr) return false;
    const std::string path = folder + "/report.pdf";
    kst::FileError error;
    const bool good =
        kst::WriteReportPdf(result.problem, path, kst::ReportExtras{&result.summary, date}, reportPaper) &&
        kst::ReadWholeFile(path, std::string::npos, bytes, error);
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
    kinds.push_back({"--report", ".pdf", "OUT.pdf",
                     "the printed report of the analysed problem, as PDF,\n"
                     "A4 portrait at 300 dpi; --paper a4|letter picks the\n"
                     "paper; the date printed is SOURCE_DATE_EPOCH's, if set",
                     WriteReport, true, "--paper", TakePaper});
#endif
    // A closed pipe is an output that could not be written, told and counted
    // as such (exit status 3), not a silent end of the program.
    std::signal(SIGPIPE, SIG_IGN);
    return kst::RunBatch(arguments, kinds, std::cout, std::cerr,
                         {::isatty(STDERR_FILENO) == 1, ::isatty(STDOUT_FILENO) == 1, true});
}
