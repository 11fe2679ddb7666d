// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// kst99-batch: the headless analysis of pile data files (see --help).
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdint>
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

#include "report/HeadlessReport.h"

namespace {

// The state of --report for one call: the application that the PDF needs,
// made on the first report; the paper of --paper; and the date printed, read
// from SOURCE_DATE_EPOCH on the first report (a wrong value is told once).
class ReportOutput {
public:
    // `application` is ended by its owner before main returns, while Qt is still whole.
    explicit ReportOutput(std::unique_ptr<QGuiApplication>& application) : application_(application) {}

    // The setting of --paper a4|letter (also --paper=...).
    bool TakePaper(const std::string& value, std::string& error) {
        if (value == "a4") {
            paper_ = kst::ReportPaper::A4;
        } else if (value == "letter") {
            paper_ = kst::ReportPaper::Letter;
        } else {
            error = "unknown paper '" + value + "' (a4 or letter)";
            return false;
        }
        return true;
    }

    // The PDF is made without a display and put wherever the output goes, as for every other kind.
    bool Write(const kst::BatchFileResult& result, std::string& bytes) {
        kst::EnsureReportApplication(application_, "kst99-batch");
        if (!date_) {
            std::string warning;
            date_ = kst::ReportDateOfEnvironment(warning, createdAt_);
            if (!warning.empty()) std::cerr << "kst99-batch: " << warning << '\n';
        }
        return kst::MakeReportPdf(
            result.problem, kst::ReportExtras{&result.summary, *date_, result.loadTransfer, createdAt_}, paper_, bytes);
    }

private:
    std::unique_ptr<QGuiApplication>& application_;
    kst::ReportPaper paper_ = kst::ReportPaper::A4;
    std::optional<std::string> date_;  // once the first report is made
    std::optional<std::int64_t> createdAt_;
};

}  // namespace
#endif

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::vector<kst::BatchOutputKind> kinds = kst::StandardBatchOutputs();
#ifdef KST99_WITH_REPORT
    std::unique_ptr<QGuiApplication> application;
    ReportOutput report(application);
    kinds.push_back({"--report", ".pdf", "OUT.pdf",
                     "the printed report of the analysed problem, as PDF,\n"
                     "A4 portrait at 300 dpi; --paper a4|letter picks the\n"
                     "paper; the date printed is SOURCE_DATE_EPOCH's, if set",
                     [&report](const kst::BatchFileResult& result, const std::string&, std::string& bytes) {
                         return report.Write(result, bytes);
                     },
                     true, "--paper",
                     [&report](const std::string& value, std::string& error) { return report.TakePaper(value, error); },
                     kst::kNeedsLoadTransfer});
#endif
    // A closed pipe is an output that could not be written, told and counted
    // as such (exit status 3), not a silent end of the program.
    std::signal(SIGPIPE, SIG_IGN);
    return kst::RunBatch(arguments, kinds, std::cout, std::cerr,
                         {::isatty(STDERR_FILENO) == 1, ::isatty(STDOUT_FILENO) == 1, true});
}
