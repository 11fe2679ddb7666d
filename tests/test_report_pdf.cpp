// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The printed report end to end: the analysed problem written to a real PDF
// file, read back with poppler's pdftotext, pdfinfo and pdffonts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "analysis/RunAnalysis.h"
#include "model/NumberText.h"
#include "model/Problem.h"
#include "report/PrinterCanvas.h"
#include "report/PrinterReport.h"
#include "report/ReportSections.h"
#include "report/ReportTexts.h"

namespace kst {
namespace {

AnalysisWork work;  // large; one for the whole test program

Problem AnalysedProblem(int stepCount) {
    Problem p;
    InitNewProblem(p);
    if (stepCount != p.stepCount) {
        p.stepCount = stepCount;
        for (int j = 0; j <= stepCount; ++j) p.stepForce[j] = j <= stepCount / 2 ? 40.0 * j : 40.0 * (stepCount - j);
    }
    SilentObserver observer;
    EXPECT_EQ(RunAnalysis(p, work, observer), AnalysisOutcome::Completed);
    EXPECT_TRUE(p.resultsValid);
    return p;
}

// Standard output of a poppler tool, or an empty string when it did not run.
std::string RunTool(const char* tool, const QStringList& arguments) {
    QProcess process;
    process.start(QString::fromLatin1(tool), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return process.readAllStandardOutput().toStdString();
}

bool HaveTools() {
    for (const char* tool : {"pdftotext", "pdfinfo", "pdffonts"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) return false;
    return true;
}

int PageCount(const QString& pdf) {
    const std::string info = RunTool("pdfinfo", {pdf});
    const std::size_t at = info.find("Pages:");
    if (at == std::string::npos) return -1;
    return static_cast<int>(ReadInteger(std::string_view(info).substr(at + 6), " "));
}

std::string PdfText(const QString& pdf) {
    return RunTool("pdftotext", {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

std::string Trimmed(const std::string& s) { return s.substr(s.find_first_not_of(' ')); }

TEST(ReportPdf, AnalysedDefaultProblem) {
    if (!HaveTools()) GTEST_SKIP() << "poppler-utils not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    const Problem p = AnalysedProblem(20);
    ASSERT_TRUE(WriteReportPdf(p, QFile::encodeName(pdf).toStdString()));

    EXPECT_EQ(PageCount(pdf), 2);
    const std::string text = PdfText(pdf);
    ASSERT_FALSE(text.empty());
    const std::string expected[] = {
        kReportTitle,
        "Page 1",
        "Page 2",
        kReportMakerLine,
        kReportNoticeLine,
        std::string(p.userIdentification) + ",",
        "New Problem",
        "General Data",
        "Licensed User",
        "Point Resistance (kN)",
        "Input Data",
        "Properties of Layers",
        "kN/m\u00B2",
        "kN/m\u00B3",
        "Loading Steps",
        "2000.000",
        "Response of Pile Top",
        "F (kN)",
        "u (m)",
        "-2000",
        // the peak displacement as the step table prints it
        Trimmed(FormatFixed(p.stepDisplacement[10], 12, 6)),
    };
    for (const std::string& s : expected) EXPECT_NE(text.find(s), std::string::npos) << s;
    EXPECT_EQ(text.find("Number of Soil Polygons"), std::string::npos);
    // Page 2 is the response page alone.
    const std::size_t secondPage = text.find('\f');
    ASSERT_NE(secondPage, std::string::npos);
    EXPECT_GT(text.find("Response of Pile Top"), secondPage);
    EXPECT_LT(text.find("Loading Steps"), secondPage);

    // The two faces are embedded, not a fallback.
    const std::string fonts = RunTool("pdffonts", {pdf});
    EXPECT_NE(fonts.find("LiberationSans-Bold"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("LiberationSans "), std::string::npos) << fonts;
}

TEST(ReportPdf, HundredStepsAllRowsOnce) {
    if (!HaveTools()) GTEST_SKIP() << "poppler-utils not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("steps.pdf"));
    const Problem p = AnalysedProblem(100);
    ASSERT_TRUE(WriteReportPdf(p, QFile::encodeName(pdf).toStdString()));
    const int pages = PageCount(pdf);
    EXPECT_GE(pages, 3);
    const std::string text = PdfText(pdf);
    for (int page = 1; page <= pages; ++page)
        EXPECT_NE(text.find("Page " + std::to_string(page)), std::string::npos) << page;
    // Every step's force appears exactly once, as its row prints it.
    for (int j = 0; j <= 100; j += 7) {
        const std::string row = Trimmed(FormatInteger(j, 4)) + " ";
        const std::string force = Trimmed(FormatFixed(p.stepForce[j], 12, 3));
        const std::string displacement = Trimmed(FormatFixed(p.stepDisplacement[j], 12, 6));
        std::size_t found = 0;
        for (std::size_t at = text.find(displacement); at != std::string::npos; at = text.find(displacement, at + 1)) {
            const std::size_t lineStart = text.rfind('\n', at) + 1;
            const std::string line = text.substr(lineStart, at - lineStart);
            if (line.find(force) != std::string::npos && Trimmed(line).rfind(row, 0) == 0) ++found;
        }
        EXPECT_EQ(found, 1u) << "step " << j;
    }
}

// ---------------------------------------------------------------- the page a dialog chose

// Passes everything on to a PrinterCanvas and records where the texts and
// lines went, in the printer's own pixels.
class TeeCanvas final : public ReportCanvas {
public:
    struct Text {
        int page, x, y, width, height;
        std::string text;
    };
    struct Line {
        int page, x0, y0, x1, y1, width;
    };
    explicit TeeCanvas(ReportCanvas& inner) : inner_(inner) {}

    int PageWidth() const override { return inner_.PageWidth(); }
    int PageHeight() const override { return inner_.PageHeight(); }
    int PageNumber() const override { return inner_.PageNumber(); }
    void NewPage() override { inner_.NewPage(); }
    int DotsPerInch() const override { return inner_.DotsPerInch(); }
    void SelectFont(ReportFont font) override { inner_.SelectFont(font); }
    void SelectScaledFont(ReportFont font, double points) override { inner_.SelectScaledFont(font, points); }
    int TextWidth(std::string_view text) const override { return inner_.TextWidth(text); }
    int TextHeight(std::string_view text) const override { return inner_.TextHeight(text); }
    void TextOut(int x, int y, std::string_view text) override {
        texts.push_back({PageNumber(), x, y, TextWidth(text), TextHeight(text), std::string(text)});
        inner_.TextOut(x, y, text);
    }
    void SetPen(std::uint32_t colour, int width) override {
        pen_ = width;
        inner_.SetPen(colour, width);
    }
    void SetBrush(std::uint32_t colour) override { inner_.SetBrush(colour); }
    void MoveTo(int x, int y) override {
        x_ = x;
        y_ = y;
        inner_.MoveTo(x, y);
    }
    void LineTo(int x, int y) override {
        lines.push_back({PageNumber(), x_, y_, x, y, pen_});
        x_ = x;
        y_ = y;
        inner_.LineTo(x, y);
    }
    const Text* Find(const std::string& text, int page = 0) const {
        for (const Text& t : texts)
            if (t.text == text && (page == 0 || t.page == page)) return &t;
        return nullptr;
    }

    std::vector<Text> texts;
    std::vector<Line> lines;

private:
    ReportCanvas& inner_;
    int pen_ = 1;
    int x_ = 0;
    int y_ = 0;
};

// The report of `p` through a TeeCanvas into the PDF file `printer` names, all
// pages. The tee's records outlive the printer canvas; its canvas calls do not.
struct TeeRun {
    std::unique_ptr<TeeCanvas> tee;
    int lt = 0;  // line heights of the two fonts on this printer
    int lx = 0;
    int pageHeight = 0;
};

bool PrintThroughTee(QPrinter& printer, const Problem& p, TeeRun& run, const AnalysisSummary* summary = nullptr) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    PrinterCanvas canvas(printer, painter);
    run.tee = std::make_unique<TeeCanvas>(canvas);
    canvas.SelectFont(ReportFont::Title);
    run.lt = canvas.TextHeight("W");
    canvas.SelectFont(ReportFont::Text);
    run.lx = canvas.TextHeight("W");
    run.pageHeight = canvas.PageHeight();
    PrintReport(*run.tee, p, summary, "2026-12-24");
    return painter.end();
}

// One word of `pdftotext -bbox`, in points from the paper's top-left corner.
struct Word {
    int page;
    double xMin, yMin, xMax, yMax;
    std::string text;
};

std::vector<Word> Words(const QString& pdf) {
    const std::string html = RunTool("pdftotext", {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    std::vector<Word> words;
    int page = 0;
    static const std::regex tag(
        R"re(<page |<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m.str(0) == "<page ") {
            ++page;
            continue;
        }
        words.push_back(
            {page, std::stod(m.str(1)), std::stod(m.str(2)), std::stod(m.str(3)), std::stod(m.str(4)), m.str(5)});
    }
    return words;
}

// The words of one page, without their page number, for comparing two files.
std::vector<std::string> PageWords(const std::vector<Word>& words, int page) {
    std::vector<std::string> out;
    for (const Word& w : words)
        if (w.page == page) {
            char buffer[160];
            std::snprintf(buffer, sizeof buffer, "%.2f %.2f %s", w.xMin, w.yMin, w.text.c_str());
            out.emplace_back(buffer);
        }
    return out;
}

struct DialogCase {
    const char* name;
    void (*choose)(QPrinter& printer);  // what the user chose in the dialog
    const char* pageSize;               // as pdfinfo names it
    // The report's pages that come out, in order, for a report of `pages` pages.
    std::vector<int> (*chosenPages)(int pages);
};

std::vector<int> AllPages(int pages) {
    std::vector<int> out;
    for (int page = 1; page <= pages; ++page) out.push_back(page);
    return out;
}

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

const DialogCase kDialogCases[] = {
    {"letter_landscape",
     [](QPrinter& printer) {
         printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape,
                                           QMarginsF(12, 8, 15, 10), QPageLayout::Millimeter));
     },
     "792 x 612 pts (letter)", AllPages},
    {"a4_at_600_dpi", [](QPrinter& printer) { printer.setResolution(600); }, "595 x 842 pts (A4)", AllPages},
    {"pages_2_to_2",
     [](QPrinter& printer) {
         printer.setPrintRange(QPrinter::PageRange);
         printer.setFromTo(2, 2);
     },
     "595 x 842 pts (A4)", [](int) { return std::vector<int>{2}; }},
    {"two_collated_copies",
     [](QPrinter& printer) {
         printer.setCopyCount(2);
         printer.setCollateCopies(true);
     },
     "595 x 842 pts (A4)",
     [](int pages) {
         std::vector<int> out = AllPages(pages);
         const std::vector<int> again = out;
         out.insert(out.end(), again.begin(), again.end());
         return out;
     }},
    {"two_copies_page_by_page",
     [](QPrinter& printer) {
         printer.setCopyCount(2);
         printer.setCollateCopies(false);
     },
     "595 x 842 pts (A4)",
     [](int pages) {
         std::vector<int> out;
         for (int page = 1; page <= pages; ++page) out.insert(out.end(), {page, page});
         return out;
     }},
};

class ReportDialogPage : public ::testing::TestWithParam<DialogCase> {};

// The window's Print gets the printer the dialog set up; its pages must have
// that paper and range, laid out by the page-break rules for that page.
TEST_P(ReportDialogPage, PaperRangeAndCopiesAsChosen) {
    if (!HaveTools()) GTEST_SKIP() << "poppler-utils not installed";
    const DialogCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Steps enough for the step table to run onto a second page.
    const Problem p = AnalysedProblem(60);
    const ReportExtras extras{nullptr, "2026-12-24"};

    // The whole report on the same page, every page once, drawn through a
    // canvas that records where the rows went.
    const QString all = dir.filePath(QStringLiteral("all.pdf"));
    QPrinter reference(QPrinter::HighResolution);
    ConfigureReportPrinter(reference);
    reference.setOutputFormat(QPrinter::PdfFormat);
    reference.setOutputFileName(all);
    c.choose(reference);
    // The report keeps 10 mm on every side, whatever margins were chosen.
    const QMarginsF m = reference.pageLayout().margins(QPageLayout::Millimeter);
    reference.setPageMargins(QMarginsF(std::max(m.left(), 10.0), std::max(m.top(), 10.0), std::max(m.right(), 10.0),
                                       std::max(m.bottom(), 10.0)),
                             QPageLayout::Millimeter);
    reference.setPrintRange(QPrinter::AllPages);
    reference.setCopyCount(1);
    TeeRun run;
    ASSERT_TRUE(PrintThroughTee(reference, p, run));
    const int reportPages = PageCount(all);
    ASSERT_GE(reportPages, 3);
    const std::vector<int> pages = c.chosenPages(reportPages);

    const QString chosen = dir.filePath(QStringLiteral("chosen.pdf"));
    QPrinter printer(QPrinter::HighResolution);  // as the window makes it
    ConfigureReportPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(chosen);
    c.choose(printer);
    const PrintResult result = PrintReportTo(printer, p, extras);
    ASSERT_TRUE(result.printed) << result.reason.toStdString();
    EXPECT_EQ(PageCount(chosen), static_cast<int>(pages.size()));
    const std::string info = RunTool("pdfinfo", {chosen});
    EXPECT_NE(info.find(c.pageSize), std::string::npos) << info;

    const std::vector<Word> chosenWords = Words(chosen);
    const std::vector<Word> allWords = Words(all);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const std::vector<std::string> expected = PageWords(allWords, pages[i]);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(PageWords(chosenWords, static_cast<int>(i) + 1), expected);
    }

    // The step rows break as the rules say for this page: a row stays while
    // three more lines fit above the bottom limit, and moves only when they do not.
    const int bottom = run.pageHeight - run.lt;
    const TeeCanvas::Text* previous = nullptr;
    for (int j = 0; j <= p.stepCount; ++j) {
        const std::string force = FormatFixed(p.stepForce[j], 12, 3);
        const TeeCanvas::Text* row = nullptr;
        for (const TeeCanvas::Text& t : run.tee->texts)
            if (t.text == FormatInteger(j, 4) && (previous == nullptr || &t > previous)) {
                row = &t;
                break;
            }
        ASSERT_NE(row, nullptr) << "step " << j;
        EXPECT_LE(row->y + 3 * run.lx, bottom) << "step " << j;
        if (previous != nullptr && row->page != previous->page) {
            EXPECT_GT(previous->y + run.lx + 3 * run.lx, bottom) << "step " << j << " moved too early";
        }
        previous = row;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportDialogPage, ::testing::ValuesIn(kDialogCases),
                         [](const ::testing::TestParamInfo<DialogCase>& c) { return std::string(c.param.name); });

// A printer whose printable area is the whole sheet still gets 10 mm of
// margin on every side: every word of every page, the date at the right edge
// and the page number included, stands at least that far from the edges.
TEST(ReportPdf, AtLeastTenMillimetresFromEveryEdge) {
    if (!HaveTools()) GTEST_SKIP() << "poppler-utils not installed";
    struct Sheet {
        const char* name;
        QPageSize::PageSizeId size;
        QPageLayout::Orientation orientation;
        double width, height;  // points
    };
    const Sheet sheets[] = {{"a4 portrait", QPageSize::A4, QPageLayout::Portrait, 595.28, 841.89},
                            {"letter landscape", QPageSize::Letter, QPageLayout::Landscape, 792, 612}};
    const Problem p = AnalysedProblem(20);
    for (const Sheet& sheet : sheets) {
        SCOPED_TRACE(sheet.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString pdf = dir.filePath(QStringLiteral("edge.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageLayout(
            QPageLayout(QPageSize(sheet.size), sheet.orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        const PrintResult result = PrintReportTo(printer, p, ReportExtras{nullptr, "2026-12-24"});
        ASSERT_TRUE(result.printed) << result.reason.toStdString();
        const std::vector<Word> words = Words(pdf);
        ASSERT_FALSE(words.empty());
        const double margin = 10.0 * 72.0 / 25.4 - 0.5;  // half a point for the font's side bearings
        for (const Word& w : words) {
            EXPECT_GE(w.xMin, margin) << w.text;
            EXPECT_GE(w.yMin, margin) << w.text;
            EXPECT_LE(w.xMax, sheet.width - margin) << w.text;
            EXPECT_LE(w.yMax, sheet.height - margin) << w.text;
        }
    }
}

TEST(ReportPdf, FailureGivesItsReason) {
    Problem p;
    InitNewProblem(p);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QPrinter printer(QPrinter::HighResolution);
    ConfigureReportPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("no-such-folder/report.pdf")));
    PrintResult result = PrintReportTo(printer, p);
    EXPECT_FALSE(result.printed);
    EXPECT_TRUE(result.reason.contains(QStringLiteral("no-such-folder"))) << result.reason.toStdString();

    printer.setOutputFileName(dir.filePath(QStringLiteral("range.pdf")));
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(5, 6);
    result = PrintReportTo(printer, p);
    EXPECT_FALSE(result.printed);
    EXPECT_EQ(result.reason, QStringLiteral("The report has 1 page, which is not in the chosen range."));
}

// ---------------------------------------------------------------- the printer canvas on paper

double Points(int pixels, int dpi) { return pixels * 72.0 / dpi; }

const Word* FindWord(const std::vector<Word>& words, const std::string& text, int page) {
    for (const Word& w : words)
        if (w.text == text && w.page == page) return &w;
    return nullptr;
}

// Texts stand by their top-left corner, lines of text are a cell height apart,
// and a text's white background covers the grid line beneath it: compared
// with the font metrics of the printer and with the rendered page.

// Page 2 of `pdf` rendered in grey at `dpi`, through files named from `prefix`.
QImage RenderSecondPage(const QString& pdf, int dpi, const QString& prefix) {
    RunTool("pdftoppm",
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QStringLiteral("2"),
             QStringLiteral("-l"), QStringLiteral("2"), QStringLiteral("-gray"), QStringLiteral("-png"), pdf, prefix});
    return QImage(prefix + QStringLiteral("-2.png"));
}

TEST(ReportPdf, TextsStandWhereTheCanvasPutsThem) {
    if (!HaveTools() || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    ConfigureReportPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    const Problem p = AnalysedProblem(20);
    TeeRun run;
    ASSERT_TRUE(PrintThroughTee(printer, p, run));
    const int dpi = printer.resolution();
    const double margin = kReportMarginMillimetres * 72.0 / 25.4;
    const QFont textFont(ReportTextFont(), &printer);
    const QFont titleFont(ReportTitleFont(), &printer);
    const QFontMetrics textMetrics(textFont, &printer);
    const QFontMetrics titleMetrics(titleFont, &printer);
    ASSERT_EQ(run.lx, textMetrics.height());
    ASSERT_EQ(run.lt, titleMetrics.height());

    // The top of each word's box is where the canvas put the text's top; the
    // word box of poppler spans the font's ascent and descent.
    const std::vector<Word> words = Words(pdf);
    struct Placed {
        const char* canvasText;
        const char* word;
        const QFontMetrics* metrics;
    };
    const Placed placed[] = {{"General Data", "General", &titleMetrics},
                             {"Licensed User", "Licensed", &textMetrics},
                             {"File Name", "File", &textMetrics},
                             {"Loading Steps", "Loading", &titleMetrics},
                             {"2026-12-24", "2026-12-24", &textMetrics}};
    for (const Placed& c : placed) {
        SCOPED_TRACE(c.canvasText);
        const TeeCanvas::Text* t = run.tee->Find(c.canvasText, 1);
        const Word* w = FindWord(words, c.word, 1);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(w, nullptr);
        const double top = margin + Points(t->y, dpi);
        const double height = Points(c.metrics->height(), dpi);
        EXPECT_NEAR(w->yMin, top, 0.15 * height);
        EXPECT_NEAR(w->yMax - w->yMin, height, 0.15 * height);
        EXPECT_NEAR(w->xMin, margin + Points(t->x, dpi), 1.0);
    }
    // Consecutive rows of the general data are one cell height of textFont apart.
    const Word* first = FindWord(words, "Licensed", 1);
    const Word* second = FindWord(words, "File", 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NEAR(second->yMin - first->yMin, Points(textMetrics.height(), dpi), 0.05);

    // The label of the largest force stands across the grid line at that
    // force: between its digits the line is hidden by the label's white.
    const TeeCanvas::Text* label = run.tee->Find("2000", 2);
    ASSERT_NE(label, nullptr);
    const TeeCanvas::Line* covered = nullptr;
    for (const TeeCanvas::Line& l : run.tee->lines)
        if (l.page == 2 && l.y0 == l.y1 && l.y0 > label->y && l.y0 < label->y + label->height && l.x0 < label->x &&
            l.x1 > label->x + label->width)
            covered = &l;
    ASSERT_NE(covered, nullptr);
    const QImage page = RenderSecondPage(pdf, dpi, dir.filePath(QStringLiteral("page")));
    ASSERT_FALSE(page.isNull());
    const int offset = static_cast<int>(std::lround(kReportMarginMillimetres * dpi / 25.4));
    const auto lightShare = [&](int y, int x0, int x1) {
        int light = 0;
        for (int x = x0; x < x1; ++x) light += qGray(page.pixel(offset + x, offset + y)) > 160 ? 1 : 0;
        return static_cast<double>(light) / (x1 - x0);
    };
    // Pen 2 covers the row above the line's y as well; one of them is inked outside the label.
    const int lineY = lightShare(covered->y0, label->x + label->width + 4, label->x + label->width + 60) <
                              lightShare(covered->y0 - 1, label->x + label->width + 4, label->x + label->width + 60)
                          ? covered->y0
                          : covered->y0 - 1;
    EXPECT_LT(lightShare(lineY, label->x + label->width + 4, label->x + label->width + 60), 0.1);
    EXPECT_GT(lightShare(lineY, label->x + 2, label->x + label->width - 2), 0.3);
}

// ---------------------------------------------------------------- the graph on paper

struct RenderedGraphCase {
    double fmax;
    double umax;
};

void PrintTo(const RenderedGraphCase& c, std::ostream* os) { *os << "Fmax " << c.fmax << ", umax " << c.umax; }

class ReportRenderedGraph : public ::testing::TestWithParam<RenderedGraphCase> {};

// On the rendered page the grid stays sparse and the curve stands out from it:
// the curve is inked along its whole length, and half a millimetre beside it
// the paper is mostly white.
TEST_P(ReportRenderedGraph, CurveVisibleAndGridSparse) {
    if (!HaveTools() || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    const RenderedGraphCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("graph.pdf"));
    Problem p;
    InitNewProblem(p);
    p.stepCount = 4;
    const double forces[] = {0.0, 0.5 * c.fmax, c.fmax, -0.25 * c.fmax, 0.0};
    const double displacements[] = {0.0, 0.3 * c.umax, c.umax, -0.2 * c.umax, 0.1 * c.umax};
    for (int j = 0; j <= 4; ++j) {
        p.stepForce[j] = forces[j];
        p.stepDisplacement[j] = displacements[j];
    }
    p.resultsValid = true;
    QPrinter printer(QPrinter::HighResolution);
    ConfigureReportPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    TeeRun run;
    ASSERT_TRUE(PrintThroughTee(printer, p, run));
    const int dpi = printer.resolution();
    const QImage page = RenderSecondPage(pdf, dpi, dir.filePath(QStringLiteral("page")));
    ASSERT_FALSE(page.isNull());
    const int offset = static_cast<int>(std::lround(kReportMarginMillimetres * dpi / 25.4));
    const auto dark = [&](double x, double y) {
        return qGray(page.pixel(offset + static_cast<int>(x), offset + static_cast<int>(y))) < 128;
    };

    // The grid's rectangle: the extent of the lines drawn after the axes.
    std::vector<TeeCanvas::Line> curve;
    int left = 1 << 30, right = 0, top = 1 << 30, bottom = 0;
    for (const TeeCanvas::Line& l : run.tee->lines) {
        if (l.page != 2) continue;
        if (l.width == 4) {
            curve.push_back(l);
            continue;
        }
        left = std::min({left, l.x0, l.x1});
        right = std::max({right, l.x0, l.x1});
        top = std::min({top, l.y0, l.y1});
        bottom = std::max({bottom, l.y0, l.y1});
    }
    ASSERT_EQ(curve.size(), 5u);
    int inked = 0, all = 0;
    for (int y = top; y < bottom; y += 3)
        for (int x = left; x < right; x += 3, ++all) inked += dark(x, y) ? 1 : 0;
    EXPECT_LT(static_cast<double>(inked) / all, 0.25) << "grid ink share";

    const double halfMillimetre = dpi / 25.4 / 2;
    int samples = 0, onCurve = 0, besideLight = 0;
    for (const TeeCanvas::Line& l : curve) {
        const double dx = l.x1 - l.x0;
        const double dy = l.y1 - l.y0;
        const double length = std::hypot(dx, dy);
        if (length < 40) continue;
        for (double t = 0.05; t < 0.96; t += 0.05) {
            const double x = l.x0 + t * dx;
            const double y = l.y0 + t * dy;
            // The labels' white backgrounds are drawn over the curve.
            const bool underLabel = std::any_of(run.tee->texts.begin(), run.tee->texts.end(), [&](const auto& text) {
                return text.page == 2 && x > text.x - 4 && x < text.x + text.width + 4 && y > text.y - 4 &&
                       y < text.y + text.height + 4;
            });
            if (underLabel) continue;
            ++samples;
            // The curve is 4 pixels wide: its centre lies within a pixel of the sample.
            bool hit = false;
            for (int ox = -1; ox <= 1; ++ox)
                for (int oy = -1; oy <= 1; ++oy) hit = hit || dark(x + ox, y + oy);
            onCurve += hit ? 1 : 0;
            // Half a millimetre to each side, across the curve.
            const double nx = -dy / length * halfMillimetre * 2;
            const double ny = dx / length * halfMillimetre * 2;
            besideLight += !dark(x + nx, y + ny) ? 1 : 0;
            besideLight += !dark(x - nx, y - ny) ? 1 : 0;
        }
    }
    ASSERT_GT(samples, 0);
    EXPECT_EQ(onCurve, samples);
    EXPECT_GT(besideLight, samples);  // more than half of the points beside it
}

INSTANTIATE_TEST_SUITE_P(Maxima, ReportRenderedGraph,
                         ::testing::Values(RenderedGraphCase{0.5, 0.0435}, RenderedGraphCase{9.9, 0.0435},
                                           RenderedGraphCase{10, 0.0435}, RenderedGraphCase{35, 0.0435},
                                           RenderedGraphCase{99.5, 0.0435}, RenderedGraphCase{100, 0.0435},
                                           RenderedGraphCase{2000, 0.0435}, RenderedGraphCase{2000, 12}));

TEST(ReportPdf, WithoutResultsNoResponsePage) {
    if (!HaveTools()) GTEST_SKIP() << "poppler-utils not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("input.pdf"));
    Problem p;
    InitNewProblem(p);
    ASSERT_TRUE(WriteReportPdf(p, QFile::encodeName(pdf).toStdString()));
    EXPECT_EQ(PageCount(pdf), 1);
    EXPECT_EQ(PdfText(pdf).find("Response of Pile Top"), std::string::npos);
}

// Names hold Windows-1252 bytes; 0x80..0x9F print as that code page's characters.
TEST(ReportPdf, NamesPrintTheirWindows1252Characters) {
    if (!HaveTools()) GTEST_SKIP() << "poppler-utils not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("names.pdf"));
    Problem p;
    InitNewProblem(p);
    SetText(p.problemName,
            "Pier \x93"
            "A\x94 \x80 \x8A\x9F \xB2");
    SetText(p.fileName,
            "Pier\x96"
            "A.kst");
    ASSERT_TRUE(WriteReportPdf(p, QFile::encodeName(pdf).toStdString()));
    const std::string text = PdfText(pdf);
    const std::string name =
        "Pier \u201C"
        "A\u201D \u20AC \u0160\u0178 \u00B2";
    std::size_t count = 0;
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) ++count;
    EXPECT_EQ(count, 2u) << text;  // the identification line and the general data
    EXPECT_NE(text.find(": Pier\u2013"
                        "A.kst"),
              std::string::npos)
        << text;
}

TEST(ReportPdf, UnwritablePathFails) {
    Problem p;
    InitNewProblem(p);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("no-such-folder/report.pdf"));
    EXPECT_FALSE(WriteReportPdf(p, QFile::encodeName(pdf).toStdString()));
}

// Print to File onto an existing report: a print that fails leaves it byte
// for byte and says why; one that works replaces it whole.
struct FileCase {
    const char* name;
    void (*choose)(QPrinter& printer);
    bool printed;
    const char* reason;  // part of the reason shown
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

const FileCase kFileCases[] = {
    {"range_without_a_page",
     [](QPrinter& printer) {
         printer.setPrintRange(QPrinter::PageRange);
         printer.setFromTo(5, 5);
     },
     false, "The report has 2 pages, none of them in the chosen range."},
    {"pages_1_and_3_of_2",
     [](QPrinter& printer) {
         printer.setPrintRange(QPrinter::PageRange);
         printer.setPageRanges(QPageRanges::fromString(QStringLiteral("1,3")));
     },
     true, ""},
    {"all_pages", [](QPrinter&) {}, true, ""},
};

class ReportPrintToFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(ReportPrintToFile, OldReportKeptUnlessReplacedWhole) {
    if (!HaveTools()) GTEST_SKIP() << "poppler-utils not installed";
    const FileCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    const QByteArray old = "%PDF-1.4 an old report\n";
    {
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(old), old.size());
    }
    const Problem p = AnalysedProblem(20);
    QPrinter printer(QPrinter::HighResolution);
    ConfigureReportPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    c.choose(printer);
    const PrintResult result = PrintReportTo(printer, p);
    EXPECT_EQ(result.printed, c.printed) << result.reason.toStdString();
    EXPECT_TRUE(result.reason.contains(QString::fromLatin1(c.reason))) << result.reason.toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray now = file.readAll();
    if (c.printed) {
        EXPECT_EQ(PageCount(pdf), c.name == std::string("all_pages") ? 2 : 1);
    } else {
        EXPECT_EQ(now, old);
    }
    // Nothing but the report is left in its folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("report.pdf")});
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportPrintToFile, ::testing::ValuesIn(kFileCases),
                         [](const ::testing::TestParamInfo<FileCase>& c) { return std::string(c.param.name); });

// A file that takes no bytes (a full disk; /dev/full reached through a
// descriptor of the test's own) fails with the system's reason.
TEST(ReportPdf, FullDeviceGivesItsReason) {
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    const Problem p = AnalysedProblem(20);
    QPrinter printer(QPrinter::HighResolution);
    ConfigureReportPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QStringLiteral("/dev/fd/%1").arg(full));
    const PrintResult result = PrintReportTo(printer, p);
    ::close(full);
    EXPECT_FALSE(result.printed);
    EXPECT_TRUE(result.reason.contains(QStringLiteral("No space left on device"))) << result.reason.toStdString();
}

// Which report pages go to the printer, in which order.
TEST(ReportPdf, PrintedPageSequence) {
    struct Case {
        const char* ranges;
        bool reverse;
        int copies;
        bool collate;
        std::vector<int> sequence;
    };
    const Case cases[] = {
        {"", false, 1, false, {1, 2, 3}}, {"", true, 1, false, {3, 2, 1}},       {"2", false, 1, false, {2}},
        {"1-2", true, 1, false, {2, 1}},  {"1,3", false, 2, true, {1, 3, 1, 3}}, {"1,3", true, 2, false, {3, 3, 1, 1}},
        {"4-9", false, 1, false, {}},
    };
    for (const Case& c : cases) {
        const QPageRanges ranges = QPageRanges::fromString(QString::fromLatin1(c.ranges));
        EXPECT_EQ(PrintedPageSequence(3, ranges, c.reverse, c.copies, c.collate), c.sequence)
            << c.ranges << " reverse " << c.reverse;
    }
}

struct CodePageCase {
    const char* bytes;
    const char16_t* text;
};

TEST(ReportText, Windows1252ToUnicode) {
    const CodePageCase cases[] = {
        {"kN/m\xB2", u"kN/m\u00B2"},
        {"kN/m\xB3", u"kN/m\u00B3"},
        {"Caf\xE9", u"Caf\u00E9"},
        {"\x80 5", u"\u20AC 5"},
        {"\x93q\x94", u"\u201Cq\u201D"},
        {"\x9F\xFF", u"\u0178\u00FF"},
        {"\x81\x8D\x8F\x90\x9D", u"?????"},  // undefined in the code page
        {"a\tb\x7F", u"a?b?"},               // control characters
    };
    for (const CodePageCase& c : cases) EXPECT_EQ(FromWindows1252(c.bytes), QString::fromUtf16(c.text)) << c.bytes;
}

}  // namespace
}  // namespace kst
