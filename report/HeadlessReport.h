// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The printed report made without a window or a display, as PDF bytes: for
// the batch's --report and the Python module's report().

#include <QGuiApplication>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "PrinterReport.h"

namespace kst {

// Makes the application the report needs for its fonts into `holder`, unless
// one exists already. It always uses the offscreen platform, since a program
// without a window has no display to rely on (a platform named in the
// environment, such as xcb without a display, would end the process), sets
// LC_NUMERIC back to "C" and passes on only Qt's warnings that concern the
// user, on standard error. `program` is the application's name (argv[0]).
// `holder` must end before the program does.
void EnsureReportApplication(std::unique_ptr<QGuiApplication>& holder, const char* program);

// The date printed on such a report: the day of SOURCE_DATE_EPOCH (UTC) when
// it is set, so that a report can be made again byte for byte, or else today.
// When the variable is set but is no number of seconds up to the year 9999,
// `warning` says so and today's date is used. `createdAt` receives the
// variable's time for the PDF's creation time, and stays empty otherwise.
std::string ReportDateOfEnvironment(std::string& warning, std::optional<std::int64_t>& createdAt);

// The PDF of the report of `problem`, drawn into a private temporary folder
// and read back, so that the caller puts the bytes wherever they go. False
// when it could not be made. Precondition: EnsureReportApplication.
bool MakeReportPdf(const Problem& problem, const ReportExtras& extras, ReportPaper paper, std::string& bytes);

}  // namespace kst
