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

// Made on the first report and ended before main returns, while Qt is still whole.
std::unique_ptr<QGuiApplication>* reportApplication = nullptr;

// The paper of --report, chosen with --paper.
kst::ReportPaper reportPaper = kst::ReportPaper::A4;

// The date printed on the report; a wrong SOURCE_DATE_EPOCH is told once.
std::string ReportDate(std::optional<std::int64_t>& createdAt) {
    std::string warning;
    std::string date = kst::ReportDateOfEnvironment(warning, createdAt);
    if (!warning.empty()) std::cerr << "kst99-batch: " << warning << '\n';
    return date;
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

// The PDF is made without a display and put wherever the output goes, as for every other kind.
bool WriteReport(const kst::BatchFileResult& result, const std::string&, std::string& bytes) {
    kst::EnsureReportApplication(*reportApplication, "kst99-batch");
    static std::optional<std::int64_t> createdAt;
    static const std::string date = ReportDate(createdAt);
    return kst::MakeReportPdf(result.problem, kst::ReportExtras{&result.summary, date, result.loadTransfer, createdAt},
                              reportPaper, bytes);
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
                     WriteReport, true, "--paper", TakePaper, kst::kNeedsLoadTransfer});
#endif
    // A closed pipe is an output that could not be written, told and counted
    // as such (exit status 3), not a silent end of the program.
    std::signal(SIGPIPE, SIG_IGN);
    return kst::RunBatch(arguments, kinds, std::cout, std::cerr,
                         {::isatty(STDERR_FILENO) == 1, ::isatty(STDOUT_FILENO) == 1, true});
}
