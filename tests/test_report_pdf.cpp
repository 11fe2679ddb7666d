// The printed report end to end: the analysed problem written to a real PDF
// file, read back with poppler's pdftotext, pdfinfo and pdffonts.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

#include "analysis/RunAnalysis.h"
#include "model/NumberText.h"
#include "model/Problem.h"
#include "report/PrinterCanvas.h"
#include "report/PrinterReport.h"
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

// The window's Print hands PrintReportTo a printer that a print dialog may have
// set to other paper, another resolution and other margins; its pages must be
// the batch report's pages, A4 portrait, word for word and place for place.
TEST(ReportPdf, PrinterFromADialogPrintsTheBatchPages) {
    if (!HaveTools()) GTEST_SKIP() << "poppler-utils not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Problem p = AnalysedProblem(20);
    const QString batch = dir.filePath(QStringLiteral("batch.pdf"));
    ASSERT_TRUE(WriteReportPdf(p, QFile::encodeName(batch).toStdString()));

    const QString window = dir.filePath(QStringLiteral("window.pdf"));
    QPrinter printer;  // as the window makes it
    ConfigureReportPrinter(printer);
    // What a dialog may choose.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(window);
    printer.setResolution(72);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(30, 5, 2, 40),
                                      QPageLayout::Millimeter));
    ASSERT_TRUE(PrintReportTo(printer, p).printed);

    EXPECT_EQ(PageCount(window), 2);
    const std::string info = RunTool("pdfinfo", {window});
    EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
    const std::string words = RunTool("pdftotext", {QStringLiteral("-bbox"), window, QStringLiteral("-")});
    const std::string expected = RunTool("pdftotext", {QStringLiteral("-bbox"), batch, QStringLiteral("-")});
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(words.substr(words.find("<page")), expected.substr(expected.find("<page")));
}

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

int main(int argc, char** argv) {
    // The report needs no display; test discovery runs without the test's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
