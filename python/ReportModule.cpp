// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The module kst99._report: the printed report as PDF. Kept apart from
// kst99._core because it needs Qt, loaded only when a report is asked for.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "analysis/RunAnalysis.h"
#include "datafile/FileAccess.h"
#include "model/Problem.h"
#include "report/HeadlessReport.h"
#include "report/LoadTransfer.h"

namespace py = pybind11;

namespace {

// The application of the reports; it lives as long as the process, since
// Python may still hold Qt objects of its own when the interpreter ends.
std::unique_ptr<QGuiApplication>* application = new std::unique_ptr<QGuiApplication>;

// Keeps the load transfer of an analysis made again for the report.
class KeepingObserver final : public kst::AnalysisObserver {
public:
    KeepingObserver(const kst::Problem& problem, const kst::AnalysisWork& work, kst::LoadTransferKeeper& keeper)
        : problem_(problem), work_(work), keeper_(keeper) {}
    void ShowAnalysisMessage(const char*) override {}
    void StepSolved(int step) override { keeper_.StepSolved(problem_, work_, step); }
    void AnalysisAbandoned() override {}
    void AnalysisCompleted() override {}

private:
    const kst::Problem& problem_;
    const kst::AnalysisWork& work_;
    kst::LoadTransferKeeper& keeper_;
};

// Writes the report of a result's problem and summary (the capsules of
// Result._report_input) to `path` on `paper`, replaced safely.
void WritePdf(py::capsule problemCapsule, py::capsule summaryCapsule, const std::string& path,
              const std::string& paper) {
    const auto* problem = static_cast<const kst::Problem*>(problemCapsule.get_pointer());
    const auto* summary = static_cast<const kst::AnalysisSummary*>(summaryCapsule.get_pointer());
    kst::ReportPaper chosen;
    if (paper == "a4") {
        chosen = kst::ReportPaper::A4;
    } else if (paper == "letter") {
        chosen = kst::ReportPaper::Letter;
    } else {
        throw py::value_error("unknown paper '" + paper + "' (a4 or letter)");
    }
    kst::EnsureReportApplication(*application, "kst99");
    std::string warning;
    std::optional<std::int64_t> createdAt;
    const std::string date = kst::ReportDateOfEnvironment(warning, createdAt);
    if (!warning.empty() && PyErr_WarnEx(PyExc_RuntimeWarning, warning.c_str(), 2) != 0) throw py::error_already_set();
    // The load-transfer page takes two steps' axial forces, which a Result
    // keeps only as arrays: the analysis is made again, with the same bits.
    auto again = std::make_unique<kst::Problem>(*problem);
    auto work = std::make_unique<kst::AnalysisWork>();
    auto keeper = std::make_unique<kst::LoadTransferKeeper>();
    {
        py::gil_scoped_release release;
        KeepingObserver observer(*again, *work, *keeper);
        keeper->Start();
        kst::RunAnalysis(*again, *work, observer);
    }
    std::string bytes;
    if (!kst::MakeReportPdf(*problem, kst::ReportExtras{summary, date, &keeper->Kept(), createdAt}, chosen, bytes))
        throw std::runtime_error("the report could not be made");
    kst::FileError error;
    bool written;
    {
        py::gil_scoped_release release;
        written = kst::ReplaceFile(path, bytes, error);
    }
    if (!written) {
        const std::string message = path + ": not written: " + error.reason;
        PyErr_SetString(PyExc_OSError, message.c_str());
        throw py::error_already_set();
    }
}

}  // namespace

PYBIND11_MODULE(_report, m) {
    m.doc() = "The printed report of kst99 as PDF (needs Qt; loaded by kst99.report).";
    m.def("write_pdf", &WritePdf, py::arg("problem"), py::arg("summary"), py::arg("path"), py::arg("paper"));
}
