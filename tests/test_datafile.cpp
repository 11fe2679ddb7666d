// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro, Clang through __has_feature. The Clang check is
// nested because a preprocessor without __has_feature could not parse it on the same line as the
// defined test. The macro decides whether LocaleLoading talks to the leak checker.
#define KST99_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KST99_LSAN 1
#endif
#endif
#ifdef KST99_LSAN
#include <sanitizer/lsan_interface.h>
#endif

#include "DecimalCommaLocale.h"
#include "ProblemCompare.h"
#include "TestProblems.h"
#include "datafile/DataFile.h"
#include "model/NumberText.h"

namespace kst {
namespace {

using testing::FirstDifference;

// The problem is taken by value because WriteDataFile may change its argument: without valid
// results it zeroes the displacements of the steps it writes. The caller's problem therefore stays
// as it was.
std::string Written(Problem problem) {
    std::ostringstream out;
    WriteDataFile(problem, out);
    return out.str();
}

// Goes through the stream reader, which only tells success or failure. Tests that need the reason
// for a refusal or the list of corrections call ReadDataFileText instead.
bool Read(const std::string& text, Problem& problem) {
    std::istringstream in(text);
    return ReadDataFile(in, problem);
}

// Splits at line feeds only, so a carriage return stays in its line. A final line feed adds no
// empty line, but an empty line in between counts: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // The last line has no line feed; what is left is still a line.
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the text just put in. Replacing "\n" by "\r\n" would otherwise
    // find the same line feed again and never end. For the same reason `from` must not be empty.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, which the check of the line count in the caller then reports.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// ------------------------------------------------------------------ writing

TEST(WriteDataFile, NewProblemSavedAsPileIsTheReferenceFile) {
    Problem problem = NewProblem();
    SetText(problem.fileName, "Pile.kst");
    const std::vector<std::string> written = Lines(Written(problem));
    const std::vector<std::string> expected =
        Lines(FileText(std::filesystem::path(KST99_SOURCE_DIR) / "tests/golden/new-problem-saved-as-pile.kst"));
    // Checks the reference file itself first: 28 lines plus 20 steps plus 3 layers make 51. A
    // missing or cut file stops the test here.
    ASSERT_EQ(expected.size(), 51u);
    // Must stop the test on a mismatch, since the loop below indexes both vectors by the expected
    // size.
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // This line holds the identification of the installation, which need not be the one in the
        // reference file. It is compared with what the running program reports, plus the comma
        // that ends the record.
        if (i == 6) {
            EXPECT_EQ(written[i], std::string(InstallationIdentification()) + ",");
        } else {
            EXPECT_EQ(written[i], expected[i]) << "line " << i + 1;
        }
    }
    // The superscripts are single Latin-1 bytes, B2 and B3, not UTF-8 pairs. Spelling them out
    // here pins the encoding independently of the reference file.
    EXPECT_EQ(written[46], "#            m       kN/m\xB2     kN/m\xB3      -         m");
    const std::string text = Written(problem);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

// Step 0 has a record too, so there are steps + 1 step records and 27 lines that do not depend on
// the counts. One step and one layer give 30 lines, 100 steps and 10 layers give 138.
TEST(WriteDataFile, LineCountFollowsTheCounts) {
    for (const auto& [layers, steps] : {std::pair{1, 1}, std::pair{10, 100}, std::pair{3, 20}, std::pair{10, 1}}) {
        Problem problem = NewProblem();
        problem.layerCount = layers;
        problem.stepCount = steps;
        EXPECT_EQ(Lines(Written(problem)).size(), static_cast<std::size_t>(28 + steps + layers))
            << layers << " layers, " << steps << " steps";
    }
}

TEST(WriteDataFile, DisplacementsOnlyWithValidResults) {
    Problem problem = NewProblem();
    // Every slot is filled, also those beyond the step count, so that the end of the test can tell
    // the slots that were written from those that were not.
    for (int i = 0; i <= kMaxStepCount; ++i) problem.stepDisplacement[i] = 0.001234567 * i;
    problem.resultsValid = true;
    const Problem before = problem;
    std::ostringstream valid;
    WriteDataFile(problem, valid);
    std::vector<std::string> lines = Lines(valid.str());
    // With valid results, writing must leave the record untouched.
    EXPECT_EQ(FirstDifference(problem, before), "");
    // The first step record is the 22nd line, so step i stands at index 21 + i. Displacements are
    // rounded to six decimals: 0.001234567 becomes 0.001235, and twenty times that value,
    // 0.02469134, becomes 0.024691.
    EXPECT_EQ(lines[21], "     0,       0.000,    0.000000,");
    EXPECT_EQ(lines[22], "     1,     200.000,    0.001235,");
    EXPECT_EQ(lines[41], "    20,       0.000,    0.024691,");

    problem.resultsValid = false;
    problem.resultStepCount = 11;  // an abandoned run's steps: zeroed, they are no results
    std::ostringstream invalid;
    WriteDataFile(problem, invalid);
    lines = Lines(invalid.str());
    EXPECT_EQ(lines[22], "     1,     200.000,    0.000000,");
    EXPECT_EQ(lines[41], "    20,       0.000,    0.000000,");
    // The steps written are zeroed in the record too; the slots beyond the count are not.
    Problem expected = before;
    expected.resultsValid = false;
    for (int i = 0; i <= expected.stepCount; ++i) expected.stepDisplacement[i] = 0.0;
    EXPECT_EQ(FirstDifference(problem, expected), "");
    // Slot 21 is the first one beyond the 20 steps of the problem and keeps its old value.
    EXPECT_EQ(problem.stepDisplacement[21], 0.001234567 * 21);
}

// One text and what the file gives back for it. The two differ where the format cannot hold the
// text: at a comma, at a leading comma or at a line feed.
struct TextCase {
    const char* name;
    std::string stored;
    std::string readBack;
    // GoogleTest would otherwise dump the members of a failing case, here with raw high bytes and
    // control characters; the name is enough to find it.
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class TextRoundTrip : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextRoundTrip, ProblemNameReadsBackAndTheRestOfTheFileStillReads) {
    Problem problem = NewProblem();
    SetText(problem.problemName, GetParam().stored);
    // A force that a new problem does not have, far behind the name in the file. It comes back
    // only if the name did not shift the records after it.
    problem.stepForce[7] = -123.5;
    const std::string text = Written(problem);
    Problem read = NewProblem();
    ASSERT_TRUE(Read(text, read));
    EXPECT_EQ(std::string(read.problemName), GetParam().readBack);
    // With the name set to what is expected back, the comparison covers every other field that
    // FirstDifference looks at, so a text may lose its own tail but nothing else.
    SetText(problem.problemName, GetParam().readBack);
    EXPECT_EQ(FirstDifference(read, problem), "");
}

// The names become part of the test names, so they must be unique and hold only letters and
// digits. Texts that start with # matter because such a line is otherwise a comment to the reader.
// The last case has 39 characters, the longest text that is kept.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextRoundTrip,
    ::testing::Values(TextCase{"Plain", "Pile 7, north", "Pile 7"},  // a comma ends the text: a known loss
                      TextCase{"Empty", "", ""}, TextCase{"LeadingHash", "#3 north", "#3 north"},
                      TextCase{"OnlyHash", "#", "#"}, TextCase{"LeadingBlanksAndHash", "  # x", "  # x"},
                      TextCase{"LeadingCommas", ",,name", "name"},  // a known loss
                      TextCase{"LineFeedEndsTheText", "two\nlines", "two"},
                      // A carriage return is a character of its line in a file with line feeds.
                      TextCase{"CarriageReturnInside", "a\rb", "a\rb"}, TextCase{"CarriageReturnAtEnd", "ab\r", "ab\r"},
                      TextCase{"HighBytes", "\xB2\xB3\x80\x9F\xFF", "\xB2\xB3\x80\x9F\xFF"},
                      TextCase{"Separators", "a;b c\td", "a;b c\td"},
                      TextCase{"ThirtyNine", std::string(38, 'x') + "#", std::string(38, 'x') + "#"}),
    [](const ::testing::TestParamInfo<TextCase>& param) { return param.param.name; });

// ------------------------------------------------------------------ reading

// A file without comments: two layers, steps 0..3, and values that differ
// from those of a new problem.
const std::string kCompact =
    "id,\n"
    "Name.kst,\n"
    "Problem,\n"
    "2, 3, 100, 7,\n"
    "1000.0, 2.000, 50.000, 0.010,\n"
    "0, 1.0, 0.5,\n"
    "1, 10.0, 0.5,\n"
    "2, 20.0, 0.5,\n"
    "3, 30.0, 0.5,\n"
    "1, 5, 6, 7, 0.2, 0.03,\n"
    "2, 8, 9, 10, 0.3, 0.04,\n";

// What kCompact gives when read into a new problem.
Problem CompactRead() {
    // Starting from a new problem matters: slots beyond the two layers and the steps 0 to 3 are
    // not in the file and must keep their values. The displacement column, 0.5 in each step
    // record, is left out here because the reader does not take it over.
    Problem p = NewProblem();
    SetText(p.fileName, "Name.kst");
    SetText(p.problemName, "Problem");
    // The fourth record gives, in this order, the layer count, the step count, the element count
    // and the version.
    p.layerCount = 2;
    p.stepCount = 3;
    p.elementCount = 100;
    p.version = 7;
    p.axialStiffness = 1000.0;
    p.circumference = 2.0;
    p.pointResistance = 50.0;
    p.pointQuake = 0.01;
    p.stepForce[0] = 1.0;
    p.stepForce[1] = 10.0;
    p.stepForce[2] = 20.0;
    p.stepForce[3] = 30.0;
    // The values of a layer record in file order, after the layer number: thickness, shear
    // strength, unit weight, stress ratio and quake. Layer 1 of the file goes to index 0.
    const double layers[2][5] = {{5, 6, 7, 0.2, 0.03}, {8, 9, 10, 0.3, 0.04}};
    for (int i = 0; i < 2; ++i) {
        p.layerThickness[i] = layers[i][0];
        p.layerShearStrength[i] = layers[i][1];
        p.layerUnitWeight[i] = layers[i][2];
        p.layerStressRatio[i] = layers[i][3];
        p.layerQuake[i] = layers[i][4];
    }
    return p;
}

struct ReadCase {
    const char* name;
    std::string text;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*expect)(Problem& expected);  // changes to CompactRead()
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

std::string Edited(const std::string& from, const std::string& to) {
    const std::size_t at = kCompact.find(from);
    // A text that is not found yields a message instead of a data file. It holds too few records,
    // so a case that expects a successful read fails and does not pass quietly on unedited input.
    if (at == std::string::npos) return "edit not found: " + from;
    // Only the first occurrence is replaced, and in a copy; kCompact stays the common starting
    // point of all cases.
    return std::string(kCompact).replace(at, from.size(), to);
}

// For inputs that are spelled differently but must read exactly like kCompact.
void Unchanged(Problem&) {}

// Comments before the first record, between records and after the last one, including a line with
// nothing but the #. None of them may count as a record.
std::string WithCommentsEverywhere() {
    std::string text = "# leading\n#\n";
    for (const std::string& line : Lines(kCompact)) text += line + "\n##### between\n";
    return text;
}

// The compact file, its problem name replaced by `length` letters a.
std::string LongName(std::size_t length, const char* lineEnd) {
    // The edit comes first, while the text still has the line feeds it looks for; the line ends
    // are changed afterwards. The name gets no comma, so its line is exactly `length` characters
    // long without its line end.
    return ReplaceAll(Edited("Problem,\n", std::string(length, 'a') + "\n"), "\n", lineEnd);
}

// The piece after 139 letters is an empty line, read as the counts: every
// later record is read one place too early.
void ShiftedByLongName(Problem& p) {
    // The expected record is built anew, because hardly anything of the compact reading survives
    // the shift.
    p = NewProblem();
    SetText(p.fileName, "Name.kst");
    SetText(p.problemName, std::string(39, 'a'));
    // An empty counts line gives zeros. They are raised to the least values, 1 layer, 1 step and
    // 10 elements, while the version has no such bound and stays 0.
    p.layerCount = 1;
    p.stepCount = 1;
    p.elementCount = 10;
    p.version = 0;
    // These are the counts "2, 3, 100, 7" read as the pile values. The real pile line, "1000.0,
    // 2.000, ...", is then taken as the record of step 0; its number 1000 names no step, so the
    // forces remain those of a new problem.
    p.axialStiffness = 2.0;
    p.circumference = 3.0;
    p.pointResistance = 100.0;
    p.pointQuake = 7.0;
}

// The table uses kCompact while it is being initialised, so it must stay below kCompact in the
// same source file. Each case gives the input and the changes against CompactRead, so only the
// differences need to be spelled out.
const ReadCase kReadCases[] = {
    {"Compact", kCompact, Unchanged},
    {"CommentsAnywhere", WithCommentsEverywhere(), Unchanged},
    {"CrLfLineEnds", ReplaceAll(kCompact, "\n", "\r\n"), Unchanged},
    {"NoFinalLineEnd", kCompact.substr(0, kCompact.size() - 1), Unchanged},
    {"Semicolons", Edited("2, 3, 100, 7,", "2;3;100;7;"), Unchanged},
    {"BlanksOnly", Edited("2, 3, 100, 7,", "2 3 100 7"), Unchanged},
    {"SeparatorRuns", Edited("2, 3, 100, 7,", " ,;2 ,; 3,,100 ;7;;"), Unchanged},
    {"LeadingTabsOfValues", Edited("2, 3, 100, 7,", "\t\t2,\t3, 100, 7,"), Unchanged},
    {"ExtraValuesIgnored", Edited("2, 3, 100, 7,", "2, 3, 100, 7, 99, abc,"), Unchanged},
    {"IdentificationNotUsed", Edited("id,", "Some other installation, 12,"), Unchanged},
    {"LeadingCommasOfText", Edited("Problem,", ",,Problem,"), Unchanged},
    {"TextWithoutComma", Edited("Problem,", "Problem"), Unchanged},
    {"TextEndsAtComma", Edited("Problem,", "Pro,blem,"), [](Problem& p) { SetText(p.problemName, "Pro"); }},
    {"LeadingBlanksStayInText", Edited("Problem,", "  Problem,"),
     [](Problem& p) { SetText(p.problemName, "  Problem"); }},
    {"BlankThenHashIsARecord", Edited("Problem,", " #x,"), [](Problem& p) { SetText(p.problemName, " #x"); }},
    {"EmptyLineIsEmptyName", Edited("Problem,\n", "\n"), [](Problem& p) { SetText(p.problemName, ""); }},
    {"LongTextCut", Edited("Problem,", std::string(45, 'b') + ","),
     [](Problem& p) { SetText(p.problemName, std::string(39, 'b')); }},
    // A carriage return alone ends the line: the rest is the next record.
    // A CR alone ends a line only in a file without any LF.
    {"CarriageReturnsAloneEndLinesWithoutAnyLineFeed", ReplaceAll(kCompact, "\n", "\r"), Unchanged},
    {"StrayCarriageReturnIsPartOfItsLine", Edited("Problem,", "Pro\rblem,"),
     [](Problem& p) { SetText(p.problemName, "Pro\rblem"); }},
    {"StrayCarriageReturnInACommentShiftsNothing", Edited("Problem,\n", "Problem,\n# a note\r2, 3, 4\n"), Unchanged},
    {"FileNameRecordWins", Edited("Name.kst,", "Other.kst,"), [](Problem& p) { SetText(p.fileName, "Other.kst"); }},
    {"Line138IsOnePiece", LongName(138, "\n"), [](Problem& p) { SetText(p.problemName, std::string(39, 'a')); }},
    {"Line138CrLfIsOnePiece", LongName(138, "\r\n"), [](Problem& p) { SetText(p.problemName, std::string(39, 'a')); }},
    {"Line139IsTwoPieces", LongName(139, "\n"), ShiftedByLongName},
    {"Line139CrLfIsTwoPieces", LongName(139, "\r\n"), ShiftedByLongName},
    {"EmptyCountsLine", Edited("2, 3, 100, 7,", ""),
     [](Problem& p) {
         // One step record is read (step 0) and no layer record.
         const Problem compact = p;
         // Only the counts line is empty and nothing is shifted, so the pile values are still the
         // compact ones. They are saved above before p is overwritten.
         p = NewProblem();
         SetText(p.fileName, "Name.kst");
         SetText(p.problemName, "Problem");
         p.layerCount = 1;
         p.stepCount = 1;
         p.elementCount = 10;
         p.version = 0;
         p.axialStiffness = compact.axialStiffness;
         p.circumference = compact.circumference;
         p.pointResistance = compact.pointResistance;
         p.pointQuake = compact.pointQuake;
         // The step count 0 still calls for the record of step 0. The layer count 0 calls for
         // none, although one layer is used afterwards.
         p.stepForce[0] = 1.0;
     }},
    {"TabIsNoSeparator", Edited("2, 3, 100, 7,", "2\t3"),
     [](Problem& p) {
         // Steps 0 gives one step record; the next two records are layers.
         p.stepCount = 1;
         // The layer count ends at the tab, which gives 2; the 3 behind it is lost, so steps,
         // elements and version are all missing and read as 0.
         p.elementCount = 10;
         p.version = 0;
         // Only step 0 was read, so the forces of steps 1 to 3 are those of a new problem.
         p.stepForce[1] = 200.0;
         p.stepForce[2] = 400.0;
         p.stepForce[3] = 600.0;
         // The records "1, 10.0, 0.5" and "2, 20.0, 0.5" are taken as layers 1 and 2: the force
         // becomes the thickness and the displacement the shear strength.
         p.layerThickness[0] = 10.0;
         p.layerThickness[1] = 20.0;
         for (int i = 0; i < 2; ++i) {
             p.layerShearStrength[i] = 0.5;
             p.layerUnitWeight[i] = 0.0;
             p.layerStressRatio[i] = 0.0;
             // The missing quake reads as 0 and is raised to its least value; the unit weight and
             // stress ratio above may be 0 and stay so.
             p.layerQuake[i] = 0.001;
         }
     }},
    {"IntegerUpToNonDigit", Edited("2, 3, 100, 7,", "2.9, 3, 100.5, 7e3,"), Unchanged},
    {"ElementsBelowOne", Edited("2, 3, 100, 7,", "2, 3, -3, 7,"), [](Problem& p) { p.elementCount = 10; }},
    {"ElementsBelowTen", Edited("2, 3, 100, 7,", "2, 3, 5, 7,"), [](Problem& p) { p.elementCount = 10; }},
    {"ElementsAboveLimit", Edited("2, 3, 100, 7,", "2, 3, 99999999999999999999, 7,"),
     [](Problem& p) { p.elementCount = 1000; }},
    {"VersionSaturates", Edited("2, 3, 100, 7,", "2, 3, 100, 99999999999,"),
     [](Problem& p) { p.version = std::numeric_limits<std::int32_t>::max(); }},
    {"NegativeVersionSaturates", Edited("2, 3, 100, 7,", "2, 3, 100, -99999999999,"),
     [](Problem& p) { p.version = std::numeric_limits<std::int32_t>::min(); }},
    {"NegativeStepCountReadsNoStep", Edited("2, 3, 100, 7,", "2, -5, 100, 7,"),
     [](Problem& p) {
         // The first two step lines are read as the layer records; layer number 0 is ignored.
         p.stepCount = 1;
         // Unlike a count of 0, a negative count does not even call for step 0, so all forces keep
         // the values of a new problem.
         for (int i = 0; i <= 3; ++i) p.stepForce[i] = NewProblem().stepForce[i];
         p.layerThickness[0] = 10.0;
         p.layerShearStrength[0] = 0.5;
         p.layerUnitWeight[0] = 0.0;
         p.layerStressRatio[0] = 0.0;
         p.layerQuake[0] = 0.001;
         // Layer 2 got no record: the two lines taken as layers were numbered 0 and 1. It keeps
         // the values of a new problem.
         p.layerThickness[1] = 10.0;
         p.layerShearStrength[1] = 10.0;
         p.layerUnitWeight[1] = 10.0;
         p.layerStressRatio[1] = 0.1;
         p.layerQuake[1] = 0.02;
     }},
    {"LayerCountAboveLimit",
     Edited("2, 3, 100, 7,\n", "12, 3, 100, 7,\n") +
         "3, 1, 1, 1, 1, 1,\n4, 1, 1, 1, 1, 1,\n5, 1, 1, 1, 1, 1,\n6, 1, 1, 1, 1, 1,\n7, 1, 1, 1, 1, 1,\n"
         "8, 1, 1, 1, 1, 1,\n9, 1, 1, 1, 1, 1,\n10, 2, 2, 2, 2, 2,\n11, 3, 3, 3, 3, 3,\n12, 4, 4, 4, 4, 4,\n",
     [](Problem& p) {
         // All twelve layer records are consumed, but only ten can be kept. The records numbered
         // 11 and 12 must not land in any slot.
         p.layerCount = 10;
         for (int i = 2; i < 10; ++i) {
             // Index 9 is layer 10, the last one kept, whose record holds 2 in every column;
             // layers 3 to 9 hold 1.
             const double v = i == 9 ? 2.0 : 1.0;
             p.layerThickness[i] = p.layerShearStrength[i] = p.layerUnitWeight[i] = v;
             p.layerStressRatio[i] = p.layerQuake[i] = v;
         }
     }},
    {"StepsInAnyOrderLaterWins",
     Edited("0, 1.0, 0.5,\n1, 10.0, 0.5,\n2, 20.0, 0.5,\n3, 30.0, 0.5,\n",
            "3, 30.0, 0.5,\n0, 1.0, 0.5,\n3, 33.0,\n1, 10.0, 0.5,\n"),
     [](Problem& p) {
         p.stepForce[2] = 400.0;  // no record names step 2
         // Four records are read, as the count 3 calls for. Step 3 occurs twice, first with 30 and
         // then with 33; the number in the record picks the slot, so the later one overwrites the
         // earlier.
         p.stepForce[3] = 33.0;
     }},
    {"StepNumbersOutsideIgnored", Edited("2, 20.0, 0.5,\n3, 30.0, 0.5,\n", "101, 5.0,\n-1, 5.0,\n"),
     [](Problem& p) {
         // Numbers 101 and -1 lie outside the steps 0 to 100. Their records still count towards
         // the four that are read, but steps 2 and 3 keep their old forces.
         p.stepForce[2] = 400.0;
         p.stepForce[3] = 600.0;
     }},
    {"StepNumberHugeIgnored", Edited("3, 30.0, 0.5,", "99999999999999999999999, 5.0,"),
     [](Problem& p) { p.stepForce[3] = 600.0; }},
    {"LayerNumbersOutsideIgnored",
     Edited("1, 5, 6, 7, 0.2, 0.03,\n2, 8, 9, 10, 0.3, 0.04,\n", "0, 1, 1, 1, 1, 1,\n11, 1, 1, 1, 1, 1,\n"),
     [](Problem& p) {
         // Layers are numbered from 1 to 10, so 0 and 11 are both just outside. Neither layer gets
         // a record and both keep the values of a new problem.
         for (int i = 0; i < 2; ++i) {
             p.layerThickness[i] = 10.0;
             p.layerShearStrength[i] = 10.0;
             p.layerUnitWeight[i] = 10.0;
             p.layerStressRatio[i] = 0.1;
             p.layerQuake[i] = 0.02;
         }
     }},
    {"LayerNumberMostNegativeIgnored", Edited("2, 8, 9, 10, 0.3, 0.04,", "-9999999999999999999999, 1, 1, 1, 1, 1,"),
     [](Problem& p) {
         // A number far outside the 32-bit range must not wrap around into a valid index. Layer 2
         // keeps the values of a new problem.
         p.layerThickness[1] = 10.0;
         p.layerShearStrength[1] = 10.0;
         p.layerUnitWeight[1] = 10.0;
         p.layerStressRatio[1] = 0.1;
         p.layerQuake[1] = 0.02;
     }},
    {"MissingValuesGiveZero", Edited("1000.0, 2.000, 50.000, 0.010,", "1000.0,"),
     [](Problem& p) {
         // A missing value counts as 0 and is then raised to the least value of its field. The
         // point resistance may be 0, so it stays 0.
         p.circumference = kMinCircumference;
         p.pointResistance = 0.0;
         p.pointQuake = kMinPointQuake;
     }},
    {"PileValuesBelowBounds", Edited("1000.0, 2.000, 50.000, 0.010,", "0.05, 0, -3, abc,"),
     [](Problem& p) {
         // 0.05 is below the least axial stiffness of 0.1. The text abc reads as 0 and then meets
         // the lower bound of the point quake like any other zero.
         p.axialStiffness = kMinAxialStiffness;
         p.circumference = kMinCircumference;
         p.pointResistance = 0.0;
         p.pointQuake = kMinPointQuake;
     }},
    {"LayerValuesBelowBounds", Edited("1, 5, 6, 7, 0.2, 0.03,", "1, -2, -1, -1e300, -0.5, 0,"),
     [](Problem& p) {
         // The thickness and the quake have a positive least value; the three fields between them
         // may go down to 0, whatever the size of the negative number.
         p.layerThickness[0] = kMinLayerThickness;
         p.layerShearStrength[0] = 0.0;
         p.layerUnitWeight[0] = 0.0;
         p.layerStressRatio[0] = 0.0;
         p.layerQuake[0] = kMinLayerQuake;
     }},
    {"MagnitudeLimit", Edited("1, 5, 6, 7, 0.2, 0.03,", "1, 1e13, 1e999, 2e6, +5, 1e-999,"),
     [](Problem& p) {
         // Both 1e13 and the overflowing 1e999 end at the limit of 1e12, while 2e6 is inside and
         // is kept. A plus sign is accepted. 1e-999 underflows to 0 and is raised to the least
         // quake.
         p.layerThickness[0] = kMaxMagnitude;
         p.layerShearStrength[0] = kMaxMagnitude;
         p.layerUnitWeight[0] = 2e6;
         p.layerStressRatio[0] = 5.0;
         p.layerQuake[0] = kMinLayerQuake;
     }},
    {"ForcesWithinMagnitude",
     Edited("1, 10.0, 0.5,\n2, 20.0, 0.5,\n3, 30.0, 0.5,\n", "1, -1e999,\n2, 1e13,\n3, -0.5,\n"),
     [](Problem& p) {
         // Forces have no lower bound at zero: they are limited on both sides by magnitude, and
         // the small negative one passes unchanged.
         p.stepForce[1] = -kMaxMagnitude;
         p.stepForce[2] = kMaxMagnitude;
         p.stepForce[3] = -0.5;
     }},
    {"NotDecimalNotationGivesZero",
     Edited("0, 1.0, 0.5,\n1, 10.0, 0.5,\n2, 20.0, 0.5,\n3, 30.0, 0.5,\n",
            "0, nan,\n1, inf,\n2, -infinity,\n3, 0x1p3,\n"),
     [](Problem& p) {
         // strtod would accept all four of these spellings, and 0x1p3 would even give 8. The file
         // format knows decimal notation only, so none of them may get through as a value.
         for (int i = 0; i <= 3; ++i) p.stepForce[i] = 0.0;
     }},
};

class ReadDataFileRules : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadDataFileRules, ReadsAsExpected) {
    Problem read = NewProblem();
    // Old results in every slot and a set flag make it visible which of them the reader clears.
    for (int i = 0; i <= kMaxStepCount; ++i) read.stepDisplacement[i] = 0.5;
    read.resultsValid = true;
    read.resultStepCount = kMaxStepCount + 1;
    const Problem before = read;
    ASSERT_TRUE(Read(GetParam().text, read));
    Problem expected = CompactRead();
    // The case edits the compact reading into what its own input should give.
    GetParam().expect(expected);
    // Only the steps read lose their displacement; the flag is always cleared.
    for (int i = 0; i <= kMaxStepCount; ++i) expected.stepDisplacement[i] = before.stepDisplacement[i];
    EXPECT_FALSE(read.resultsValid);
    expected.resultsValid = false;
    // A slot that was zeroed is accepted as zero here, and any other change from 0.5 fails the
    // comparison below. Exactly which slots must be zeroed is the matter of
    // DisplacementZeroedForEveryStepRead.
    for (int i = 0; i <= kMaxStepCount; ++i) {
        if (read.stepDisplacement[i] == 0.0) expected.stepDisplacement[i] = 0.0;
    }
    EXPECT_EQ(FirstDifference(read, expected), "");
}

INSTANTIATE_TEST_SUITE_P(Records, ReadDataFileRules, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& param) { return param.param.name; });

TEST(ReadDataFile, DisplacementZeroedForEveryStepRead) {
    Problem read = NewProblem();
    for (int i = 0; i <= kMaxStepCount; ++i) read.stepDisplacement[i] = 0.5;
    // Step 1 now has two records and step 2 has none. The file carries 0.5 in its displacement
    // column as well, so the zeros below show that the column is not taken over.
    ASSERT_TRUE(Read(Edited("2, 20.0, 0.5,\n", "1, 20.0, 0.5,\n"), read));
    EXPECT_EQ(read.stepDisplacement[0], 0.0);
    EXPECT_EQ(read.stepDisplacement[1], 0.0);
    EXPECT_EQ(read.stepDisplacement[2], 0.5);  // no record names step 2
    EXPECT_EQ(read.stepDisplacement[3], 0.0);
    EXPECT_EQ(read.stepDisplacement[4], 0.5);
}

// The first record must be there, but its content is not stored; the identification belongs to the
// installation, not to the file.
TEST(ReadDataFile, UserIdentificationKeepsItsValue) {
    Problem read = NewProblem();
    SetText(read.userIdentification, "This installation");
    ASSERT_TRUE(Read(kCompact, read));
    EXPECT_STREQ(read.userIdentification, "This installation");
}

// Every input that ends before the last record its counts call for fails and
// leaves the record exactly as it was, byte for byte.
TEST(ReadDataFile, EarlyEndLeavesProblemUnchanged) {
    Problem problem = NewProblem();
    problem.layerCount = 4;
    problem.stepCount = 5;
    // With two-byte line ends, some of the cuts below fall between the carriage return and the
    // line feed.
    const std::string text = ReplaceAll(Written(problem), "\n", "\r\n");
    // The search runs from the end, because the record of step 4 starts with the same characters
    // as that of layer 4.
    const std::size_t lastLayer = text.rfind("     4,");
    ASSERT_NE(lastLayer, std::string::npos);
    Problem target;
    // The record is later compared byte for byte, so the padding between its members needs a known
    // value before the members are set.
    std::memset(&target, 0x5A, sizeof target);
    InitNewProblem(target);
    target.stepForce[3] = 42.0;
    // A reader that cleared the flag before it had all the records would be caught by the
    // comparison.
    target.resultsValid = true;
    Problem snapshot;
    for (std::size_t length = 0; length <= text.size(); ++length) {
        // memcpy carries the padding along, which a plain assignment need not do; memcmp below
        // depends on it.
        std::memcpy(&snapshot, &target, sizeof target);
        const bool ok = Read(text.substr(0, length), snapshot);
        // One byte of the last layer record is enough for success: values that are missing from it
        // read as 0 and are then corrected. A cut exactly at its start leaves it out altogether
        // and fails.
        EXPECT_EQ(ok, length > lastLayer) << "input cut after " << length << " bytes";
        if (!ok) {
            EXPECT_EQ(std::memcmp(&snapshot, &target, sizeof target), 0) << "input cut after " << length;
        }
    }
}

TEST(ReadDataFile, InputsThatCannotHoldTheRecordsFail) {
    // With the step count 4 the file would need five step records and two layer records, seven in
    // all, but has six. The text with the NUL is built with its length, 9, since a string made
    // from the pointer alone would end at the NUL.
    const std::string cases[] = {
        "",
        "# only comments\n#\n",
        "id,\nName.kst,\nProblem,\n",
        Edited("2, 3, 100, 7,", "2, 99999999999, 100, 7,"),  // a huge count runs into the end
        Edited("2, 3, 100, 7,", "99999999999999999999, 3, 100, 7,"),
        Edited("2, 3, 100, 7,", "2, 4, 100, 7,"),          // one step record short
        Edited("Problem,", std::string("Pro\0blem,", 9)),  // the writer never writes a NUL: no data file
    };
    for (const std::string& text : cases) {
        Problem problem = NewProblem();
        const Problem before = problem;
        EXPECT_FALSE(Read(text, problem)) << text;
        EXPECT_EQ(FirstDifference(problem, before), "") << text;
    }
    Problem problem = NewProblem();
    // A stream that never opened must count as a failed read as well.
    std::ifstream missing("/nonexistent/folder/file.kst");
    EXPECT_FALSE(ReadDataFile(missing, problem));
}

TEST(ReadDataFile, StopsAfterTheLastLayerRecord) {
    std::istringstream in(kCompact + "##########\nnext,\n");
    Problem problem = NewProblem();
    ASSERT_TRUE(ReadDataFile(in, problem));
    std::string rest;
    // The next line is still in the stream, so the reader has taken nothing beyond the line of the
    // last layer record that its counts call for.
    std::getline(in, rest);
    EXPECT_EQ(rest, "##########");
}

// ------------------------------------------------------------------ files from other editors

// A file saved by another editor reads exactly as the file with LF line ends.
struct EditedFile {
    const char* name;
    std::string (*edit)(const std::string& text);
};

// As a free function in the namespace of the type, it is found by argument-dependent lookup.
void PrintTo(const EditedFile& c, std::ostream* os) { *os << c.name; }

class EditedFiles : public ::testing::TestWithParam<EditedFile> {};

TEST_P(EditedFiles, ReadAsTheFileWithLineFeeds) {
    Problem source = NewProblem();
    // Two values that a new problem does not have, so a reader that did nothing could not pass.
    source.stepForce[3] = -12.5;
    source.layerQuake[2] = 0.125;
    const std::string original = Written(source);
    const std::string edited = GetParam().edit(original);
    // An edit without effect would compare the file with itself and prove nothing.
    ASSERT_NE(edited, original);

    Problem expected = NewProblem();
    std::vector<std::string> corrections;
    ASSERT_EQ(ReadDataFileText(original, expected, &corrections), DataFileRead::Read);
    // The list is used again below, so it has to be empty here for the later check to speak about
    // the edited file.
    ASSERT_TRUE(corrections.empty());

    Problem fromText = NewProblem();
    EXPECT_EQ(ReadDataFileText(edited, fromText, &corrections), DataFileRead::Read);
    EXPECT_EQ(FirstDifference(fromText, expected), "");
    EXPECT_EQ(corrections, std::vector<std::string>{});
    Problem fromStream = NewProblem();
    // The stream reader must treat the line ends and the mark in the same way as the reader of a
    // whole text.
    EXPECT_TRUE(Read(edited, fromStream));
    EXPECT_EQ(FirstDifference(fromStream, expected), "");
}

INSTANTIATE_TEST_SUITE_P(
    Editors, EditedFiles,
    ::testing::Values(
        EditedFile{"ByteOrderMark", [](const std::string& text) { return "\xEF\xBB\xBF" + text; }},
        EditedFile{"CarriageReturnsAlone", [](const std::string& text) { return ReplaceAll(text, "\n", "\r"); }},
        EditedFile{"CarriageReturnLineFeed", [](const std::string& text) { return ReplaceAll(text, "\n", "\r\n"); }},
        EditedFile{"ByteOrderMarkAndCarriageReturns",
                   [](const std::string& text) { return "\xEF\xBB\xBF" + ReplaceAll(text, "\n", "\r"); }}),
    [](const ::testing::TestParamInfo<EditedFile>& param) { return std::string(param.param.name); });

// Only a whole mark at the very start is skipped; its first bytes alone, or a
// mark further on, are part of a line.
TEST(ReadDataFileText, ByteOrderMarkOnlyAtTheStart) {
    Problem p = NewProblem();
    // The two bytes join "id," in the first record, whose content is not used, so the reading
    // succeeds and the second record is still the file name.
    ASSERT_EQ(ReadDataFileText("\xEF\xBB" + kCompact, p, nullptr), DataFileRead::Read);
    EXPECT_EQ(std::string(p.fileName), "Name.kst");  // "\xEF\xBB" + "id," was the identification
    p = NewProblem();
    ASSERT_EQ(ReadDataFileText("\xEF\xBB\xBF\xEF\xBB\xBF" + kCompact, p, nullptr), DataFileRead::Read);
    EXPECT_EQ(std::string(p.fileName), "Name.kst");  // the second mark stands in record 1
    p = NewProblem();
    // Here the mark stands in a record whose text is kept, so its three bytes show up in the name.
    ASSERT_EQ(ReadDataFileText(Edited("Name.kst,", "\xEF\xBB\xBFName.kst,"), p, nullptr), DataFileRead::Read);
    EXPECT_EQ(std::string(p.fileName), "\xEF\xBB\xBFName.kst");
}

// ------------------------------------------------------------------ refusals

struct Refusal {
    const char* name;
    std::string (*text)();  // made only for its own case: one is large
    DataFileRead result;
    friend void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }
};

class Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refusals, ChangeNothing) {
    Problem problem = NewProblem();
    // A displacement and a set flag stand for results that a refused file must not destroy.
    problem.stepDisplacement[2] = 0.5;
    problem.resultsValid = true;
    const Problem before = problem;
    std::vector<std::string> corrections;
    const std::string text = GetParam().text();
    EXPECT_EQ(ReadDataFileText(text, problem, &corrections), GetParam().result);
    EXPECT_EQ(FirstDifference(problem, before), "");
    EXPECT_TRUE(problem.resultsValid);
    // A refused file also reports no corrections, even where some were found before the refusal.
    EXPECT_TRUE(corrections.empty());
    // The stream reader ends as well, without a change.
    std::istringstream in(text);
    EXPECT_FALSE(ReadDataFile(in, problem));
    EXPECT_EQ(FirstDifference(problem, before), "");
}

// One byte too many: comment lines before the records.
std::string HugeFile() {
    std::string text;
    // Each comment line has two bytes. Adding 2 before halving makes up for the rounding, so the
    // text ends one or two bytes above the limit, whichever way the length of kCompact falls.
    const std::size_t lines = (kMaxDataFileBytes + 2 - kCompact.size()) / 2;
    text.reserve(2 * lines + kCompact.size());
    for (std::size_t i = 0; i < lines; ++i) text += "#\n";
    return text + kCompact;
}

// A count of 1000000 is still accepted, and the reading then runs into the end of the file; one
// more is refused for the count itself. Strings with a NUL inside are built with an explicit
// length, 9 and 16 characters, which must be kept in step with the text.
const Refusal kRefusals[] = {
    {"NulInARecord", [] { return Edited("Problem,", std::string("Pro\0blem,", 9)); }, DataFileRead::HoldsNul},
    {"NulFirst", [] { return std::string(1, '\0') + kCompact; }, DataFileRead::HoldsNul},
    {"BinaryImage", [] { return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); }, DataFileRead::HoldsNul},
    {"MoreThan64MiB", [] { return HugeFile(); }, DataFileRead::TooLarge},
    {"MillionAndOneSteps", [] { return Edited("2, 3, 100, 7,", "2, 1000001, 100, 7,"); }, DataFileRead::TooManyRecords},
    {"MillionAndOneLayers", [] { return Edited("2, 3, 100, 7,", "1000001, 3, 100, 7,"); },
     DataFileRead::TooManyRecords},
    {"HugeCount", [] { return Edited("2, 3, 100, 7,", "99999999999999999999, 3, 100, 7,"); },
     DataFileRead::TooManyRecords},
    {"MillionStepsRunIntoTheEnd", [] { return Edited("2, 3, 100, 7,", "2, 1000000, 100, 7,"); },
     DataFileRead::EndedEarly},
};

INSTANTIATE_TEST_SUITE_P(Inputs, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

// A NUL anywhere in a file refuses it, also after the records the reader takes.
TEST(ReadDataFileText, NulAfterTheLastRecordRefusesTheFile) {
    Problem problem = NewProblem();
    const Problem before = problem;
    // The NUL sits in a comment behind the last layer record, where no value is read any more, so
    // the whole text has to be searched and not only its records.
    EXPECT_EQ(ReadDataFileText(kCompact + "# end" + std::string(1, '\0'), problem, nullptr), DataFileRead::HoldsNul);
    EXPECT_EQ(FirstDifference(problem, before), "");
    // Exactly at the size limit is still a data file.
    std::string text = kCompact;
    // Padding with line feeds up to the limit itself, which is still allowed, complements the case
    // MoreThan64MiB just above it.
    text.resize(kMaxDataFileBytes, '\n');
    EXPECT_EQ(ReadDataFileText(text, problem, nullptr), DataFileRead::Read);
}

// ------------------------------------------------------------------ corrections

struct CorrectionCase {
    const char* name;
    std::string text;
    // The expected messages in the order in which they are told; an empty list means the file is
    // read without a remark.
    std::vector<std::string> corrections;
    friend void PrintTo(const CorrectionCase& c, std::ostream* os) { *os << c.name; }
};

class Corrections : public ::testing::TestWithParam<CorrectionCase> {};

// Each correction is told, and the record is read exactly as without the list.
TEST_P(Corrections, AreToldAndTheReadingIsUnchanged) {
    Problem withList = NewProblem();
    std::vector<std::string> corrections;
    ASSERT_EQ(ReadDataFileText(GetParam().text, withList, &corrections), DataFileRead::Read);
    EXPECT_EQ(corrections, GetParam().corrections);
    Problem fromStream = NewProblem();
    ASSERT_TRUE(Read(GetParam().text, fromStream));
    // The stream reader collects no messages, so equal records show that asking for the list does
    // not influence the values.
    EXPECT_EQ(FirstDifference(withList, fromStream), "");
}

// kCompact with `count` layer records numbered 1..count.
std::string WithLayers(int count) {
    std::string text = Edited("2, 3, 100, 7,", std::to_string(count) + ", 3, 100, 7,");
    // Cuts off the two layer records of kCompact before the new ones are added. With a count of 0
    // the file simply ends after its steps.
    text = text.substr(0, text.find("1, 5, 6, 7"));
    for (int i = 1; i <= count; ++i) text += std::to_string(i) + ", 5, 6, 7, 0.2, 0.03,\n";
    return text;
}

// kCompact with `count` step records numbered 0..count.
std::string WithSteps(int count) {
    std::string text = Edited("2, 3, 100, 7,", "2, " + std::to_string(count) + ", 100, 7,");
    // The step records lie between these two texts, the record of step 0 and that of layer 1. Both
    // are looked up after the edit, because a longer count moves them.
    const std::size_t from = text.find("0, 1.0, 0.5,"), to = text.find("1, 5, 6, 7");
    std::string steps;
    // Runs up to and including `count`, as step 0 has a record of its own.
    for (int i = 0; i <= count; ++i) steps += std::to_string(i) + ", 100.0, 0.5,\n";
    return text.replace(from, to - from, steps);
}

const CorrectionCase kCorrectionCases[] = {
    {"None", kCompact, {}},
    {"TwelveLayers", WithLayers(12), {"the file holds 12 layers; layers 11 to 12 are ignored"}},
    {"ElevenLayers", WithLayers(11), {"the file holds 11 layers; layer 11 is ignored"}},
    {"NoLayers", WithLayers(0), {"the file holds 0 layers; 1 layer is used"}},
    {"NoSteps", WithSteps(0), {"the file holds 0 steps; 1 step is used"}},
    {"HundredFiftySteps", WithSteps(150), {"the file holds 150 steps; steps 101 to 150 are ignored"}},
    {"FewElements", Edited("2, 3, 100, 7,", "2, 3, 5, 7,"), {"the file asks for 5 elements; 10 are used"}},
    {"ManyElements", Edited("2, 3, 100, 7,", "2, 3, 5000, 7,"), {"the file asks for 5000 elements; 1000 are used"}},
    {"HugeVersion",
     Edited("2, 3, 100, 7,", "2, 3, 100, 99999999999,"),
     {"the version 99999999999 is out of range; 2147483647 is used"}},
    {"StepNumberNamesNoStep",
     Edited("2, 20.0, 0.5,", "105, 20.0, 0.5,"),
     {"line 8: the step record numbered 105 names no step; it is ignored"}},
    {"NegativeStepNumber",
     Edited("2, 20.0, 0.5,", "-1, 20.0, 0.5,"),
     {"line 8: the step record numbered -1 names no step; it is ignored"}},
    {"LayerNumberNamesNoLayer",
     Edited("2, 8, 9, 10, 0.3, 0.04,", "0, 8, 9, 10, 0.3, 0.04,"),
     {"line 11: the layer record numbered 0 names no layer; it is ignored"}},
    {"BelowTheLeastValue",
     Edited("1000.0, 2.000,", "1000.0, 0,"),
     {"line 5: the circumference is 0, below its least value; 0.001 is used"}},
    {"NegativeThickness",
     Edited("1, 5, 6,", "1, -5, 6,"),
     {"line 10: the thickness of layer 1 is -5, below its least value; 0.001 is used"}},
    {"BeyondTheMagnitudeLimit",
     Edited("1, 10.0, 0.5,", "1, -1e15, 0.5,"),
     {"line 7: the force of step 1 is -1e15, beyond the limit of 1e12; -1e+12 is used"}},
    {"OverflowingValue",
     Edited("1000.0, 2.000,", "1e999, 2.000,"),
     {"line 5: the axial stiffness is 1e999, beyond the limit of 1e12; 1e+12 is used"}},
    {"MissingValue",
     Edited("2, 8, 9, 10, 0.3, 0.04,", "2, 8, 9, 10, 0.3,"),
     {"line 11: the quake of layer 2 is missing; 0.001 is used"}},
    {"FortranExponent", Edited("1000.0, 2.000,", "1.0D3, 2.000,"), {"line 5: the value '1.0D3' is read as 1"}},
    {"FortranExponentOfAForce", Edited("1, 10.0, 0.5,", "1, 2.0D6, 0.5,"), {"line 7: the value '2.0D6' is read as 2"}},
    {"IntegerWithAFraction", Edited("2, 3, 100, 7,", "2, 3.7, 100, 7,"), {"line 4: the value '3.7' is read as 3"}},
    {"NotANumber",
     Edited("1, 10.0, 0.5,", "1, abc, 0.5,"),
     {"line 7: the value 'abc' is not a number; it is read as 0"}},
    {"JunkInAnIgnoredRecordIsNotTold",
     Edited("2, 20.0, 0.5,", "105, 20x, 0.5,"),
     {"line 8: the step record numbered 105 names no step; it is ignored"}},
    {"UnderflowingValueReadsAsZero",
     Edited("1000.0, 2.000,", "1000.0, 1e-999,"),
     {"line 5: the circumference is 1e-999, too small to be held, which reads as 0; 0.001 is used"}},
    {"UnderflowingValueInRangeIsNotTold", Edited("1, 10.0, 0.5,", "1, 1e-999, 0.5,"), {}},
    {"LongCommentLineIsToldOnceBeforeWhatFollows",
     Edited("Problem,\n", "Problem,\n#" + std::string(300, '-') + "x\n"),
     {"line 4: the comment line is longer than 138 characters; the rest of it is read as a line of its own",
      "the file holds 0 layers; 1 layer is used", "the file holds 0 steps; 1 step is used",
      "the file asks for 0 elements; 10 are used",
      "line 4: the value '" + std::string(139, '-') + "' is not a number; it is read as 0",
      "line 4: the value '" + std::string(300 - 138 - 139, '-') + "x' is not a number; it is read as 0",
      "line 4: the axial stiffness is 0, below its least value; 0.1 is used",
      "line 4: the circumference is missing; 0.001 is used", "line 4: the point quake is missing; 0.001 is used"}},
    {"LinesCountedWithComments",
     "# one\r\n# two\r\n" + Edited("1, 10.0, 0.5,", "1, 2.0D6, 0.5,"),
     {"line 9: the value '2.0D6' is read as 2"}},
};

INSTANTIATE_TEST_SUITE_P(Files, Corrections, ::testing::ValuesIn(kCorrectionCases),
                         [](const ::testing::TestParamInfo<CorrectionCase>& param) {
                             return std::string(param.param.name);
                         });

// The file name keeps no folder: it could steer a later save elsewhere.
TEST(ReadDataFile, FileNameRecordKeepsNoFolder) {
    // Both kinds of slash separate folders on every platform, also mixed in one path, and only
    // what follows the last of them is kept. A path that ends in a slash leaves an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"/any/folder/victim.kst,", "victim.kst"},
        {"../victim.kst,", "victim.kst"},
        {"C:\\work\\pile.kst,", "pile.kst"},
        {"a/b\\c.kst,", "c.kst"},
        {"folder/,", ""},
        {"x/y.kst,", "y.kst"},
    };
    for (const auto& [record, name] : cases) {
        Problem problem = NewProblem();
        ASSERT_TRUE(Read(Edited("Name.kst,", record), problem)) << record;
        EXPECT_EQ(std::string(problem.fileName), name) << record;
    }
    // The folder is dropped before the name is cut to 39 characters.
    Problem problem = NewProblem();
    // Cutting first would leave 39 times the letter f and no name at all; dropping the folder
    // first leaves 45 times n, of which 39 are kept.
    const std::string longName = std::string(45, 'n');
    ASSERT_TRUE(Read(Edited("Name.kst,", std::string(60, 'f') + "/" + longName + ","), problem));
    EXPECT_EQ(std::string(problem.fileName), std::string(39, 'n'));
}

// ------------------------------------------------------------------ round trip

// Random problems across the whole kept ranges, extremes included, as the
// grids and the reader can leave them: texts without the known losses (a
// comma, a leading comma, a line feed).
class RandomProblems {
public:
    // The seed fixes the engine's sequence, so a failing problem number can be reached again by a
    // further run with the same library.
    explicit RandomProblems(unsigned seed) : engine_(seed) {}

    // Fills all slots, also those beyond the counts just drawn. The round trip needs this to show
    // that slots outside the file keep the values of the destination.
    Problem Next() {
        Problem p = NewProblem();
        p.layerCount = Count(kMinLayerCount, kMaxLayerCount);
        p.stepCount = Count(kMinStepCount, kMaxStepCount);
        p.elementCount = Count(kMinElementCount, kMaxElementCount);
        // A quarter of the problems each get the least and the greatest version; the others take
        // any 32 random bits as a signed number.
        switch (Below(4)) {
            case 0:
                p.version = std::numeric_limits<std::int32_t>::min();
                break;
            case 1:
                p.version = std::numeric_limits<std::int32_t>::max();
                break;
            default:
                p.version = static_cast<std::int32_t>(engine_());
                break;
        }
        Text(p.fileName, "/\\");  // a file name never holds a folder
        Text(p.problemName);
        Text(p.userIdentification);
        p.axialStiffness = Real(kMinAxialStiffness);
        p.circumference = Real(kMinCircumference);
        p.pointResistance = Real(kMinPointResistance);
        p.pointQuake = Real(kMinPointQuake);
        for (int i = 0; i <= kMaxStepCount; ++i) {
            p.stepForce[i] = Real(-kMaxMagnitude);
            p.stepDisplacement[i] = Real(-1.0);
        }
        for (int i = 0; i < kMaxLayerCount; ++i) {
            p.layerThickness[i] = Real(kMinLayerThickness);
            p.layerShearStrength[i] = Real(kMinLayerShearStrength);
            p.layerUnitWeight[i] = Real(kMinLayerUnitWeight);
            p.layerStressRatio[i] = Real(kMinLayerStressRatio);
            p.layerQuake[i] = Real(kMinLayerQuake);
        }
        p.resultsValid = Below(2) == 0;
        return p;
    }

private:
    // Uniform over 0 to n - 1; n must be at least 1.
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); }

    // Each bound comes up at least a quarter of the time, which a uniform draw over a wide range
    // would hardly ever give.
    std::int32_t Count(int low, int high) {
        switch (Below(4)) {
            case 0:
                return low;
            case 1:
                return high;
            default:
                return std::uniform_int_distribution<int>(low, high)(engine_);
        }
    }

    // A value in [lower, kMaxMagnitude]: a bound, a value on the file's
    // three-decimal grid, or any double of a random magnitude.
    double Real(double lower) {
        switch (Below(8)) {
            case 0:
                return lower;
            case 1:
                return kMaxMagnitude;
            case 2:
                return std::max(lower, -kMaxMagnitude);
            case 3:
                // The largest double below the limit. With three decimals it rounds up to the
                // limit itself, so the written text must still be accepted without a correction.
                return std::nextafter(kMaxMagnitude, 0.0);
            case 4: {
                // Whole thousandths from -1000.000 to 100000.000, raised to the lower bound where
                // needed.
                const double x =
                    static_cast<double>(std::uniform_int_distribution<int>(-1000000, 100000000)(engine_)) / 1000.0;
                return std::max(lower, x);
            }
            default: {
                // Drawing the exponent first spreads the values over all magnitudes from 1e-6 to
                // 1e12; a uniform draw up to 1e12 would give almost no small ones.
                const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-6.0, 12.0)(engine_));
                double x = std::uniform_real_distribution<double>(-1.0, 1.0)(engine_) * magnitude;
                // Mirrors a value that is too small at the bound, so it stays random and does not
                // pile up there. With a bound of 0.001, -5 becomes 0.001 + 5.001 = 5.002. The
                // mirrored value can slightly pass the limit, hence the cut in the next step.
                if (x < lower) x = lower + (lower - x);
                return std::min(x, kMaxMagnitude);
            }
        }
    }

    void Text(char (&field)[kTextCapacity], std::string_view alsoLost = {}) {
        // A quarter of the texts have the full length; the rest have any length from 0 up to the
        // maximum.
        const int length = Below(4) == 0 ? kMaxTextLength : Below(kTextCapacity);
        std::string text;
        for (int i = 0; i < length; ++i) {
            char c;
            // Draws again until the character is allowed. The range starts at 1 because a NUL
            // would end the stored text.
            do {
                c = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(engine_));
            } while (c == ',' || c == '\n' || c == '\r' || alsoLost.find(c) != std::string_view::npos);
            text += c;
        }
        // A leading # is forced often, since the file has to tell such a text from a comment. The
        // length is checked first because an empty text has no first character.
        if (length > 0 && Below(4) == 0) text[0] = '#';
        SetText(field, text);
    }

    std::mt19937 engine_;
};

// The value as the file holds it: written with the given decimals and read back. It serves as the
// expected value, because the reader cannot return more digits than were written.
double Rounded(double value, int width, int precision) {
    return ReadReal(FormatFixed(value, width, precision), kCellLeading);
}

TEST(DataFileRoundTrip, RandomProblemsReadBackAsWritten) {
    RandomProblems random(20261222u);
    for (int n = 0; n < 3000; ++n) {
        Problem written = random.Next();
        // The destination is random as well, so anything that the reader changes without having it
        // from the file, or fails to replace, shows up as a difference.
        Problem read = random.Next();  // the record the file is read into
        const Problem destination = read;
        const std::string text = Written(written);
        // The reader splits longer lines into pieces, which would shift all later records. This
        // must hold for the comment lines too, even with the largest values in every column.
        for (const std::string& line : Lines(text)) ASSERT_LT(line.size(), 139u) << "problem " << n;
        ASSERT_TRUE(Read(text, read)) << "problem " << n;
        // What the program writes needs no correction when read.
        Problem viaText = destination;
        std::vector<std::string> corrections;
        ASSERT_EQ(ReadDataFileText(text, viaText, &corrections), DataFileRead::Read) << "problem " << n;
        ASSERT_EQ(corrections, std::vector<std::string>{}) << "problem " << n;
        ASSERT_EQ(FirstDifference(viaText, read), "") << "problem " << n;

        Problem expected = written;
        // The file's identification record is not taken over, so the destination keeps its own.
        std::memcpy(expected.userIdentification, destination.userIdentification, kTextCapacity);
        expected.resultsValid = false;
        // The axial stiffness is written with one decimal, the other pile values with three. These
        // formats must follow those of the writer.
        expected.axialStiffness = Rounded(written.axialStiffness, 14, 1);
        expected.circumference = Rounded(written.circumference, 12, 3);
        expected.pointResistance = Rounded(written.pointResistance, 12, 3);
        expected.pointQuake = Rounded(written.pointQuake, 12, 3);
        for (int i = 0; i <= kMaxStepCount; ++i) {
            // Step records run from 0 to the count inclusive, layer records only over the count;
            // beyond them the destination's values must survive.
            const bool inFile = i <= written.stepCount;
            expected.stepForce[i] = inFile ? Rounded(written.stepForce[i], 12, 3) : destination.stepForce[i];
            // Displacements are never read back: each step in the file gets 0, even if the written
            // problem had valid results.
            expected.stepDisplacement[i] = inFile ? 0.0 : destination.stepDisplacement[i];
        }
        for (int i = 0; i < kMaxLayerCount; ++i) {
            const bool inFile = i < written.layerCount;
            expected.layerThickness[i] =
                inFile ? Rounded(written.layerThickness[i], 9, 3) : destination.layerThickness[i];
            expected.layerShearStrength[i] =
                inFile ? Rounded(written.layerShearStrength[i], 9, 3) : destination.layerShearStrength[i];
            expected.layerUnitWeight[i] =
                inFile ? Rounded(written.layerUnitWeight[i], 9, 3) : destination.layerUnitWeight[i];
            expected.layerStressRatio[i] =
                inFile ? Rounded(written.layerStressRatio[i], 9, 3) : destination.layerStressRatio[i];
            expected.layerQuake[i] = inFile ? Rounded(written.layerQuake[i], 9, 3) : destination.layerQuake[i];
        }
        ASSERT_EQ(FirstDifference(read, expected), "") << "problem " << n;

        // Once rounded to the file's decimals, the round trip is exact.
        Problem again = destination;
        ASSERT_TRUE(Read(Written(read), again));
        ASSERT_EQ(FirstDifference(again, read), "") << "problem " << n;
        // Comparing the texts as well also covers differences that compare equal as numbers, such
        // as the sign of a zero.
        ASSERT_EQ(Written(again), Written(read)) << "problem " << n;
    }
}

// A small negative value is written as -0.000; read back, it is a zero that
// keeps its sign, so the file written again is the same file.
TEST(DataFileRoundTrip, NegativeZeroReadsBackAsWritten) {
    Problem problem = NewProblem();
    problem.stepForce[1] = -0.0001;
    // The lower bound of the shear strength is 0, and -0.0 is not below it. Applying the bound
    // must not replace it by a positive zero.
    problem.layerShearStrength[0] = -0.0;
    const std::string first = Written(problem);
    ASSERT_NE(first.find("     1,      -0.000,"), std::string::npos);
    Problem read = NewProblem();
    ASSERT_TRUE(Read(first, read));
    // -0.0 == 0.0 is true, so only the sign bit can show that the sign was kept.
    EXPECT_TRUE(std::signbit(read.stepForce[1]));
    EXPECT_TRUE(std::signbit(read.layerShearStrength[0]));
    EXPECT_EQ(Written(read), first);
}

// ------------------------------------------------------------------ locale

// glibc keeps the search path that LOCPATH gives in allocations it never
// frees; the leak checker is told to look away while locales are loaded.
struct LocaleLoading {
    LocaleLoading() {
#ifdef KST99_LSAN
        // Allocations made by this thread from here on are not reported as leaks until the
        // matching call in the destructor. A scope object keeps the pair balanced even when an
        // ASSERT leaves the test early.
        __lsan_disable();
#endif
    }
    ~LocaleLoading() {
#ifdef KST99_LSAN
        __lsan_enable();
#endif
    }
    // A copy would call the enabling function a second time without a matching disable.
    LocaleLoading(const LocaleLoading&) = delete;
    LocaleLoading& operator=(const LocaleLoading&) = delete;
};

// A decimal-comma locale built into a private folder, without touching the system.
class DecimalCommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = std::filesystem::temp_directory_path() / ("kst99-locale-" + std::to_string(::getpid()));
        BuildDecimalCommaLocale(folder_);
        ::setenv("LOCPATH", folder_.c_str(), 1);
    }
    void TearDown() override {
        // The locale belongs to the whole process, so both the C and the C++ one are put back
        // before another test runs. This also happens when the test body stopped early.
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
        ::unsetenv("LOCPATH");
        // With an error code, a folder that cannot be removed does not throw out of the clean-up.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    std::filesystem::path folder_;
};

TEST_F(DecimalCommaLocale, OutputAndInputUnchanged) {
    Problem problem = NewProblem();
    problem.stepForce[3] = -1234.5;
    problem.stepDisplacement[3] = 0.0125;
    problem.resultsValid = true;
    // The reference is written and read before any locale is changed; everything below is measured
    // against it.
    const std::string inC = Written(problem);
    Problem readInC = NewProblem();
    ASSERT_TRUE(Read(inC, readInC));

    // Declared outside the block, so that only the loading happens while the leak checker is off
    // and the locale itself lives on.
    std::locale german;
    {
        LocaleLoading loading;
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
            << "the de_DE locale could not be built with localedef (Debian package 'locales')";
        german = std::locale("de_DE.UTF-8");
    }
    char buffer[32];
    // Makes sure that the locale is really in force: printf now writes a comma, and strtod stops
    // at the period and returns 1. Without this, the comparisons below could pass in a locale that
    // changes nothing.
    std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
    ASSERT_STREQ(buffer, "1,5") << "the locale does not use a decimal comma";
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0);
    std::locale::global(german);

    std::ostringstream out;
    // The stream gets the locale explicitly in addition to the global one, so output through
    // stream operators would show a comma or digit grouping too.
    out.imbue(german);
    Problem copy = problem;
    WriteDataFile(copy, out);
    EXPECT_EQ(out.str(), inC);

    std::istringstream in(inC);
    in.imbue(german);
    Problem readInGerman = NewProblem();
    ASSERT_TRUE(ReadDataFile(in, readInGerman));
    EXPECT_EQ(FirstDifference(readInGerman, readInC), "");
    // Checks the number itself and not only that both readings agree. A reader that followed the
    // locale would stop at the period and lose the half.
    EXPECT_EQ(readInGerman.stepForce[3], -1234.5);
}

}  // namespace
}  // namespace kst
