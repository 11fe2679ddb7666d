#pragma once
// The sections of the printed report, drawn on a ReportCanvas from the problem
// record, which they only read. Each section takes the y at which it may start
// and returns the y below what it printed; a section that needs a new page calls
// PrintPageHeader with its current (non-zero) y.
//
// Precondition of every function here: the record keeps its invariants (counts
// within their ranges).

#include <string>
#include <string_view>

#include "ReportCanvas.h"
#include "analysis/RunAnalysis.h"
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
};

// The whole report on a canvas whose first page has begun: the general data,
// the input data and, only while resultsValid is true, the pile-top response on
// a page of its own. Starts no document and ends none. `summary` must be of
// the analysis that left the record's results, or null; `date` as in ReportRun.
void PrintReport(ReportCanvas& canvas, const Problem& problem, const AnalysisSummary* summary = nullptr,
                 std::string_view date = {});

// The line below the step table that says whether its displacements are
// results: "Analysis completed.", "Analysis abandoned at step N." or
// "No analysis of the current input."
std::string AnalysisOutcomeLine(const Problem& problem);

// Marks a step row whose analysis reached the iteration limit.
inline constexpr const char* kNotConvergedMark = "not converged";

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

// The table of soil layers and the table of loading steps, with new pages as
// their rows need them. Column heads are not repeated on a continued page. A
// value wider than its field moves the texts to its right in its row along, so
// that none covers another's digits; rows that fit keep their columns. A step
// row shows its displacement only where it is a result of an analysis of the
// current input (StepHoldsResult), marked "not converged" where the summary
// says so; the outcome line follows directly below the last row.
int PrintInputData(const ReportRun& run, int y);

// A new page with the graph of the force at the pile top against its
// displacement. A family of grid lines (the tenths, or even the units) that
// would stand closer than 1 mm on paper is left out; the scale stays. Returns
// the y below its title.
int PrintPileTopResponse(const ReportRun& run, int y);

// The grid of one axis of the response graph: lines at multiples of `unit`,
// k of them on each side of the origin, reaching nice = k * unit.
struct ResponseScale {
    bool defined;  // false when the maximum gives no usable scale
    double unit;
    int k;
    double nice;
};

// Longest k a scale may take. A finite positive maximum needs at most 100
// (a maximum below 100 on the unit 1).
inline constexpr int kMaxScaleSteps = 1000;

// The scale of an axis whose largest absolute value is `max`: unit is 10 to the
// power floor(log10(max)), except 1 for a maximum in [10, 100); k the smallest
// integer >= 1 with k * unit >= max. Not defined for a maximum that is zero,
// subnormal, not finite or negative, nor when k * unit overflows.
ResponseScale ComputeResponseScale(double max);

// Largest |values[j]| for j = 0..last, starting from 0 (NaN never counts).
double LargestMagnitude(const double* values, int last);

// Whether grid lines `spacing` device pixels apart stand at least 1 mm apart on
// a page of `dotsPerInch`, also after each position is truncated to a pixel.
bool GridFamilyDrawn(double spacing, int dotsPerInch);

}  // namespace kst
