// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The sections of the printed report, drawn on a ReportCanvas from the problem
// record, which they only read. Each section takes the y at which it may start
// and returns the y below what it printed; a section that needs a new page calls
// PrintPageHeader with its current (non-zero) y. PrintReport calls them in
// the order of the pages: the general data, the input data (layer table, then
// step table) and the response graph.
//
// Precondition of every function here: the record keeps its invariants (counts
// within their ranges).

#include <string>
#include <string_view>

#include "LoadTransfer.h"
#include "ReportCanvas.h"
#include "model/AnalysisSummary.h"
#include "model/Problem.h"

namespace kst {

// One print run: the canvas, the record and the left margin of every section.
struct ReportRun {
    ReportCanvas& canvas;
    const Problem& problem;
    int leftMargin;  // PageWidth div 20, set at the start of the run
    // The summary of the analysis whose results the record holds, for the
    // steps that did not converge; null when there is none to hand.
    const AnalysisSummary* summary = nullptr;
    // The date of printing, "2026-12-24", on the identification line of every
    // page; empty for none.
    std::string_view date = {};
    // The axial forces kept during that analysis; null when there are none.
    const LoadTransfer* loadTransfer = nullptr;
};

// The whole report on a canvas whose first page has begun, in its phases: the
// general data, the input data, only while resultsValid is true the pile-top
// response on a page of its own, and last the load-transfer page where
// `loadTransfer` holds the axial forces of the results the record holds
// (LoadTransferMatches). Starts no document and ends none. `summary` and
// `loadTransfer` must be of the analysis that left the record's results, or
// null; `date` as in ReportRun.
void PrintReport(ReportCanvas& canvas, const Problem& problem, const AnalysisSummary* summary = nullptr,
                 std::string_view date = {}, const LoadTransfer* loadTransfer = nullptr);

// ---- page frame and general data (ReportSections.cpp)

// Starts a new page first when y is not 0, then prints the page header: title
// and page number, on page 1 the maker and notice lines, and the identification
// line with the date right-aligned at the page width. A problem name too long
// for the line is printed in a smaller titleFont, down to 6 pt, and then cut
// with "...". Returns the y at which the page's contents begin: trunc(2.25 Lt) + 5 Lt
// on page 1 and 5 Lt on later pages, Lt the line height of titleFont. Leaves
// textFont selected, a black pen 1 pixel wide and a white brush.
int PrintPageHeader(const ReportRun& run, int y);

// Page 1 with its header (call with y = 0) and the nine rows of general data.
int PrintGeneralData(const ReportRun& run, int y);

// ---- input data (InputTables.cpp)

// The title "Input Data" (on a new page when fewer than 10 title lines are
// left below the limit of the tables), then the layer table and the step
// table. Every page-break test of the tables uses the limit PageHeight - Lt.
// A table continued on a new page repeats its head and unit rows below the
// header. A value wider than its
// field moves the texts to its right in its row along, so that none covers
// another's digits; rows that fit keep their columns.
int PrintInputData(const ReportRun& run, int y);

// "Properties of Layers" and one row per layer, columns measured in titleFont,
// texts in textFont, rows Lt apart; a row that passes the limit goes on a new
// page. Returns the y two title lines below the last row.
int PrintLayerTable(const ReportRun& run, int y);

// "Loading Steps" (on a new page when fewer than 5 title lines are left above
// the limit), one row per step 0..stepCount, Lx apart, and the outcome line
// directly below the last row. A row shows its displacement only where it is
// a result of an analysis of the current input (StepHoldsResult), marked
// "not converged" where the summary says so. Returns the y two text lines
// below the outcome line.
int PrintStepTable(const ReportRun& run, int y);

// The line below the step table that says whether its displacements are
// results: "Analysis completed.", "Analysis abandoned at step N: Total
// resistance practically zero." (the reason only with a summary of an
// abandoned run) or "No analysis of the current input."; after a run with
// steps at the iteration limit, "Analysis completed; 1 step did not converge
// (marked)." (counted from `summary`, among the steps that hold results).
std::string AnalysisOutcomeLine(const Problem& problem, const AnalysisSummary* summary = nullptr);

// The first sentence of an analysis message, without its "Error : " and its
// full stop: "Total resistance practically zero".
std::string FirstSentence(std::string_view message);

// Marks a step row whose analysis reached the iteration limit.
inline constexpr const char* kNotConvergedMark = "not converged";

// ---- response graph (ResponseGraph.cpp)

// A new page with the graph of the force at the pile top against its
// displacement: axes, curve, grid and scale labels, in that order. Each axis
// keeps its outer grid line and one family of lines at least 1 mm apart on
// paper: the units with their tenths, the units alone, or every
// GridLineEvery-th unit; the scale (model/ResponseScale.h) stays. Returns the
// y below its title.
int PrintPileTopResponse(const ReportRun& run, int y);

// ---- load transfer (LoadTransferPage.cpp)

// A new page "Load Transfer": N against depth for the step of the largest top
// force (pen 4) and for the last step (pen 2), on the grid, axes and labels of
// the response graph, the z axis pointing down from the pile top; beside it
// the capacities (EvaluateCapacity), the largest top force with its
// displacement, the displacement at the last step, the shaft's and the
// point's share of the largest force, and below them the mesh advice, if any.
// Precondition: LoadTransferMatches(run.problem, transfer). Returns the y
// below the last line printed.
int PrintLoadTransfer(const ReportRun& run, const LoadTransfer& transfer, int y);

// Whether grid lines `spacing` device pixels apart stand at least 1 mm apart on
// a page of `dotsPerInch`, also after each position is truncated to a pixel.
bool GridFamilyDrawn(double spacing, int dotsPerInch);

// Which units carry a grid line on an axis of k units `unitSpacing` device
// pixels apart: every unit, or every 5th, 10th, 50th, 100th, ..., the finest
// of them that GridFamilyDrawn allows; k when none does (the outer line alone).
int GridLineEvery(double unitSpacing, int k, int dotsPerInch);

}  // namespace kst
