// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The grids' text-to-value rules, the code-page conversion and the help texts, without any widget.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ProblemFields.h"
#include "TestProblems.h"
#include "model/CodePage.h"
#include "model/Problem.h"
#include "ui/GridRules.h"
#include "ui/HelpTexts.h"

namespace kst {
namespace {

// --- General data grid -----------------------------------------------------

struct GeneralCase {
    // Becomes the ending of the test's name. gtest takes letters, digits and underscores there and
    // needs the names of one suite to differ, so a new case needs a name of its own without
    // blanks.
    const char* name;
    int row;
    std::string typed;
    // Compared with its leading blanks. Counts are padded to 6 characters and real numbers to 12;
    // a number too long for that is shown in full, as 1000000000000.0 with its 15 characters.
    std::string shown;
    double stored;  // the field of the row, as a double
};

class GeneralRowCommit : public testing::TestWithParam<GeneralCase> {};

// Text and field are checked apart because they may differ: 2.26 typed as EA shows "2.3" but is
// stored as 2.26. Each case gets a new problem, so no value carries over from the case before.
TEST_P(GeneralRowCommit, StoresCorrectedValueAndShowsIt) {
    const GeneralCase& c = GetParam();
    Problem problem = NewProblem();
    const GeneralCommit commit = CommitGeneralText(problem, c.row, c.typed);
    EXPECT_EQ(commit.cellText, c.shown);
    EXPECT_DOUBLE_EQ(GeneralField(problem, c.row), c.stored);
}

// A text without a leading number, an empty one and "nan" end at the row's lower bound. Numbers
// beyond a bound end at that bound, also when they overflow. A fraction typed as a count is cut,
// not rounded, so 3.7 gives 3. The element count has 10 as its least, so 5 becomes 10.
INSTANTIATE_TEST_SUITE_P(Cases, GeneralRowCommit,
                         testing::Values(GeneralCase{"LayersZero", 3, "0", "     1", 1},
                                         GeneralCase{"LayersNegative", 3, "-5", "     1", 1},
                                         GeneralCase{"LayersLetters", 3, "abc", "     1", 1},
                                         GeneralCase{"LayersEleven", 3, "11", "    10", 10},
                                         GeneralCase{"LayersFraction", 3, "3.7", "     3", 3},
                                         GeneralCase{"LayersLeadingBlanks", 3, "   7x", "     7", 7},
                                         GeneralCase{"LayersHuge", 3, "99999999999999999999999", "    10", 10},
                                         GeneralCase{"StepsZero", 4, "0", "     1", 1},
                                         GeneralCase{"StepsAbove", 4, "101", "   100", 100},
                                         GeneralCase{"StepsPlusSign", 4, "+25", "    25", 25},
                                         GeneralCase{"ElementsFive", 5, "5", "    10", 10},
                                         GeneralCase{"ElementsZero", 5, "0", "    10", 10},
                                         GeneralCase{"ElementsAbove", 5, "2000", "  1000", 1000},
                                         GeneralCase{"ElementsNegative", 5, "-3000", "    10", 10},
                                         GeneralCase{"EaBelowBound", 6, "0.05", "         0.1", 0.1},
                                         GeneralCase{"EaExponent", 6, "2e6", "   2000000.0", 2000000.0},
                                         GeneralCase{"EaShownRoundedStoredAsTyped", 6, "2.26", "         2.3", 2.26},
                                         GeneralCase{"EaOverflow", 6, "1e999", "1000000000000.0", 1e12},
                                         GeneralCase{"EaNotANumber", 6, "nan", "         0.1", 0.1},
                                         GeneralCase{"CircumferenceComma", 7, "1,5", "       1.500", 1.5},
                                         GeneralCase{"EaComma", 6, "2000000,0", "   2000000.0", 2000000.0},
                                         GeneralCase{"LayersComma", 3, "3,7", "     3", 3},
                                         GeneralCase{"CircumferenceEmpty", 7, "", "       0.001", 0.001},
                                         GeneralCase{"PointResistanceNegative", 8, "-3", "       0.000", 0.0},
                                         GeneralCase{"PointResistanceZero", 8, "0", "       0.000", 0.0},
                                         GeneralCase{"PointResistanceTooBig", 8, "-1e999", "       0.000", 0.0},
                                         GeneralCase{"QuakeBelowBound", 9, "0.0004", "       0.001", 0.001},
                                         GeneralCase{"QuakeShownRounded", 9, "0.0126", "       0.013", 0.0126}),
                         [](const testing::TestParamInfo<GeneralCase>& p) { return std::string(p.param.name); });

// A comma where the decimal point of the leading number would stand is that
// point; every other comma still ends the number.
struct CellRealCase {
    const char* name;
    std::string typed;
    double read;
};

class CellReal : public testing::TestWithParam<CellRealCase> {};

TEST_P(CellReal, ReadsADecimalCommaAsThePoint) {
    const CellRealCase& c = GetParam();
    const double read = ReadCellReal(c.typed);
    EXPECT_EQ(read, c.read);
    // -0.0 == 0.0 holds in C++, so the line above cannot tell them apart. "-0,0" must keep its
    // minus sign, while "-,5", which has no digit before the comma, must give plain zero.
    EXPECT_EQ(std::signbit(read), std::signbit(c.read));
}

// The comma counts as the point once, and it needs a digit on both sides to matter. "1,5,3" stops
// at the second comma and gives 1.5, "1e3,5" gives 1000 because the exponent has already begun,
// ",5" gives 0 because no digit stands before it, and in "7, 5" the blank ends the number.
INSTANTIATE_TEST_SUITE_P(
    Cases, CellReal,
    testing::Values(CellRealCase{"Comma", "1,5", 1.5}, CellRealCase{"Point", "1.5", 1.5},
                    CellRealCase{"LargeWithComma", "2000000,0", 2000000.0},
                    CellRealCase{"NegativeWithBlanks", "  -12,25", -12.25}, CellRealCase{"PlusSign", "+0,5", 0.5},
                    CellRealCase{"CommaAndExponent", "1,5e3", 1500.0}, CellRealCase{"NegativeZero", "-0,0", -0.0},
                    CellRealCase{"LeadingComma", ",5", 0.0}, CellRealCase{"TrailingComma", "7,", 7.0},
                    CellRealCase{"CommaBeforeBlank", "7, 5", 7.0}, CellRealCase{"SecondCommaEnds", "1,5,3", 1.5},
                    CellRealCase{"CommaAfterFraction", "1.5,3", 1.5},
                    CellRealCase{"CommaAfterExponent", "1e3,5", 1000.0}, CellRealCase{"CommaAfterSignOnly", "-,5", 0.0},
                    CellRealCase{"Letters", "abc,5", 0.0}),
    [](const testing::TestParamInfo<CellRealCase>& p) { return std::string(p.param.name); });

TEST(CellReal, LayerAndStepCellsReadTheCommaToo) {
    // Layers and steps are given as array positions counted from 0, so column 4 with position 1 is
    // the stress ratio of the second layer. If the comma ended the number here, "0,35" would be
    // read as 0.
    Problem problem = NewProblem();
    EXPECT_EQ(CommitLayerText(problem, 4, 1, "0,35"), "    0.350");
    EXPECT_EQ(problem.layerStressRatio[1], 0.35);
    EXPECT_EQ(CommitStepText(problem, 2, "-1300,5"), "   -1300.500");
    EXPECT_EQ(problem.stepForce[2], -1300.5);
}

// A value with more decimals than its cell shows (after Open, or as typed) is
// stored as the shown, rounded value once its cell is committed again unedited.
TEST(CommitWithoutEditing, StoresTheValueAsShown) {
    Problem problem = NewProblem();
    // The fields are set directly, past the commit functions, so they hold more decimals than a
    // cell shows. GeneralCellText turns 2.26 into "2.3", and committing that text stores 2.3: the
    // finer value is lost although nothing was typed.
    problem.axialStiffness = 2.26;
    problem.layerQuake[1] = 0.0126;
    problem.stepForce[3] = -12.3456;
    EXPECT_EQ(CommitGeneralText(problem, 6, GeneralCellText(problem, 6)).cellText, "         2.3");
    EXPECT_EQ(problem.axialStiffness, 2.3);
    EXPECT_EQ(CommitLayerText(problem, 5, 1, LayerCellText(problem, 5, 1)), "    0.013");
    EXPECT_EQ(problem.layerQuake[1], 0.013);
    EXPECT_EQ(CommitStepText(problem, 3, StepCellText(problem, 1, 3)), "     -12.346");
    EXPECT_EQ(problem.stepForce[3], -12.346);
}

TEST(GeneralTextRows, FileAndProblemNamesAreCutTo39Characters) {
    Problem problem = NewProblem();
    const std::string fifty(50, 'x');
    EXPECT_EQ(CommitGeneralText(problem, 2, fifty).cellText, std::string(39, 'x'));
    EXPECT_EQ(std::string(problem.problemName), std::string(39, 'x'));
    // Text rows keep their leading blanks, unlike the number rows, where "   7x" is read as 7.
    EXPECT_EQ(CommitGeneralText(problem, 1, "  pile 7.kst").cellText, "  pile 7.kst");
    EXPECT_STREQ(problem.fileName, "  pile 7.kst");
}

// Without the cut the row would store 5000. With it 39 blanks are left, and EA falls to its lower
// bound of 0.1.
TEST(GeneralTextRows, NumberRowIsCutBeforeItIsRead) {
    Problem problem = NewProblem();
    // 39 blanks and then digits: the digits lie beyond the cut, so nothing is read.
    EXPECT_EQ(CommitGeneralText(problem, 6, std::string(39, ' ') + "5000").cellText, "         0.1");
}

TEST(GeneralCounts, RebuildOnlyWhenTheCountChanges) {
    Problem problem = NewProblem();
    // The cases run in this order on one problem and build on each other, starting from 3 layers
    // and 20 steps. "12" is limited to 10 and changes the count from 5; the "10" after it finds 10
    // already there and reports nothing. A new element count sets neither flag.
    const struct {
        int row;
        const char* typed;
        bool layers;
        bool steps;
    } cases[] = {
        {3, "3", false, false},  {3, "3abc", false, false}, {3, "5", true, false},  {3, "12", true, false},
        {3, "10", false, false}, {4, "20", false, false},   {4, "25", false, true}, {5, "20", false, false},
    };
    for (const auto& c : cases) {
        const GeneralCommit commit = CommitGeneralText(problem, c.row, c.typed);
        EXPECT_EQ(commit.layerCountChanged, c.layers) << c.row << " " << c.typed;
        EXPECT_EQ(commit.stepCountChanged, c.steps) << c.row << " " << c.typed;
    }
}

TEST(GeneralRows, LabelsAndStartTexts) {
    const Problem problem = NewProblem();
    EXPECT_EQ(GeneralRowLabel(0), "Licensed User");
    EXPECT_EQ(GeneralRowLabel(4), "Number of loading steps (max. 100)");
    EXPECT_EQ(GeneralRowLabel(9), "Quake at point (m)");
    EXPECT_EQ(GeneralCellText(problem, 0), InstallationIdentification());
    // Row 0 is compared with the installation's identification above, so the loop starts at 1. The
    // table has ten entries and must grow with kGeneralRowCount, or the loop reads past its end.
    const char* shown[] = {nullptr,  "New.kst",      "New Problem",  "     3",       "    20",
                           "  1000", "   2000000.0", "       3.000", "     100.000", "       0.020"};
    for (int row = 1; row < kGeneralRowCount; ++row) EXPECT_EQ(GeneralCellText(problem, row), shown[row]) << row;
}

TEST(GeneralRows, RowZeroIsNeverCommitted) {
    Problem problem = NewProblem();
    CommitGeneralText(problem, 0, "someone else");
    EXPECT_STREQ(problem.userIdentification, InstallationIdentification());
}

// --- Layer and step grids --------------------------------------------------

struct LayerCase {
    const char* name;
    int column;
    std::string typed;
    std::string shown;
    double stored;
};

// Gives the start of the array behind a column, so the caller can look at the committed layer and
// at its neighbours. Column 0 shows the layer's number and has no array, hence the null; the
// column must be 1 to 5.
double* LayerArray(Problem& p, int column) {
    double* arrays[] = {nullptr,           p.layerThickness,   p.layerShearStrength,
                        p.layerUnitWeight, p.layerStressRatio, p.layerQuake};
    return arrays[column];
}

class LayerCellCommit : public testing::TestWithParam<LayerCase> {};

TEST_P(LayerCellCommit, StoresCorrectedValueAndShowsIt) {
    const LayerCase& c = GetParam();
    Problem problem = NewProblem();
    EXPECT_EQ(CommitLayerText(problem, c.column, 2, c.typed), c.shown);
    EXPECT_DOUBLE_EQ(LayerArray(problem, c.column)[2], c.stored);
    // The commit went to position 2. Positions 1 and 3 start with equal values, so a write that
    // strayed into one of them would make them differ.
    EXPECT_DOUBLE_EQ(LayerArray(problem, c.column)[1], LayerArray(problem, c.column)[3]) << "other layers untouched";
}

// Thickness and quake have 0.001 as their least value, shear strength and unit weight go down to
// 0. Numbers above 1e12 are limited to 1e12, whose 17 characters exceed the usual width of 9: the
// text grows and loses no digits.
INSTANTIATE_TEST_SUITE_P(Cases, LayerCellCommit,
                         testing::Values(LayerCase{"ThicknessZero", 1, "0", "    0.001", 0.001},
                                         LayerCase{"ThicknessNegative", 1, "-2", "    0.001", 0.001},
                                         LayerCase{"ThicknessTen", 1, "10", "   10.000", 10.0},
                                         LayerCase{"ShearStrengthNegative", 2, "-1", "    0.000", 0.0},
                                         LayerCase{"UnitWeightZero", 3, "0", "    0.000", 0.0},
                                         LayerCase{"StressRatioShownRounded", 4, " 0.33333", "    0.333", 0.33333},
                                         LayerCase{"QuakeLetters", 5, "abc", "    0.001", 0.001},
                                         LayerCase{"QuakeExponent", 5, "2.5e-2", "    0.025", 0.025},
                                         LayerCase{"ThicknessHuge", 1, "1e300", "1000000000000.000", 1e12}),
                         [](const testing::TestParamInfo<LayerCase>& p) { return std::string(p.param.name); });

TEST(StepCells, ForcesHaveNoLowerBound) {
    Problem problem = NewProblem();
    // The limit applies to both signs: 1e20 becomes 1e12 and -1e20 becomes -1e12. An empty text is
    // read as 0.
    const struct {
        const char* typed;
        const char* shown;
        double stored;
    } cases[] = {
        {"-500", "    -500.000", -500.0},    {"", "       0.000", 0.0},
        {"2351", "    2351.000", 2351.0},    {"12.3456", "      12.346", 12.3456},
        {"1e20", "1000000000000.000", 1e12}, {"-1e20", "-1000000000000.000", -1e12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommitStepText(problem, 7, c.typed), c.shown) << c.typed;
        EXPECT_DOUBLE_EQ(problem.stepForce[7], c.stored) << c.typed;
    }
    EXPECT_DOUBLE_EQ(problem.stepForce[6], 1200.0);
}

TEST(GridTitles, UnitsCarryTheSuperscriptBytes) {
    EXPECT_EQ(LayerTitle(0, 0), "  Layer");
    EXPECT_EQ(LayerTitle(0, 1), "");
    // \xB2 and \xB3 are single bytes of the code page, not UTF-8, so a title has to be converted
    // before a widget can show it.
    EXPECT_EQ(LayerTitle(2, 1), "     kN/m\xB2");
    EXPECT_EQ(LayerTitle(3, 1), "     kN/m\xB3");
    EXPECT_EQ(LayerTitle(4, 1), "       -");
    EXPECT_EQ(StepTitle(0, 0), "   Step");
    EXPECT_EQ(StepTitle(1, 0), "        F");
    EXPECT_EQ(StepTitle(1, 1), "       kN");
}

TEST(GridCells, NumbersAndValuesInTheirFormats) {
    const Problem problem = NewProblem();
    // Layers are numbered from 1, so position 0 shows 1. Steps are numbered from 0, so position
    // 100 shows 100.
    EXPECT_EQ(LayerCellText(problem, 0, 0), "     1");
    // Position 9 lies beyond the 3 layers of a new problem, yet its slot already holds a start
    // value, which appears once the layer count is raised.
    EXPECT_EQ(LayerCellText(problem, 4, 9), "    0.100");
    EXPECT_EQ(StepCellText(problem, 0, 100), "   100");
    EXPECT_EQ(StepCellText(problem, 1, 10), "    2000.000");
}

// --- Code page -------------------------------------------------------------

TEST(CodePage, RecordBytesAndTypedCharacters) {
    // The last text states its length of 10 because it contains a zero character, at which a plain
    // literal would end. A character without a place in the code page gives one "?", also when it
    // takes two UTF-16 units.
    const struct {
        const char* name;
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {"plain", u"Pile A-7", "Pile A-7"},
        {"units", u"kN/m\u00B2 kN/m\u00B3", "kN/m\xB2 kN/m\xB3"},
        {"latin", u"\u00C4ngelholm \u00E9", "\xC4ngelholm \xE9"},
        {"euro and quotes", u"\u20AC \u201Cx\u201D \u2122", "\x80 \x93x\x94 \x99"},
        {"outside the code page", u"\u4E2D\u0416", "??"},
        {"surrogate pair is one character", u"a\U0001F600b", "a?b"},
        {"line breaks and controls", std::u16string(u"a\nb\rc\td\0e\u007F", 10), "a?b?c?d?e?"},
    };
    for (const auto& c : cases) EXPECT_EQ(ToCodePage(c.text), c.bytes) << c.name;
}

TEST(CodePage, EveryByteComesBackUnchanged) {
    std::string all;
    // Bytes below 0x20 and 0x7F are left out, since ToCodePage turns control characters into "?".
    // The rest includes bytes such as 0x81, to which Windows-1252 gives no character; they must
    // come back as well.
    for (int b = 0x20; b < 0x100; ++b)
        if (b != 0x7F) all.push_back(static_cast<char>(b));
    EXPECT_EQ(ToCodePage(FromCodePage(all)), all);
    // The round trip would also hold if both directions were wrong in the same way, so two known
    // characters fix the mapping itself.
    EXPECT_EQ(FromCodePage("\x80\xB2"), u"\u20AC\u00B2");
}

// --- Help texts ------------------------------------------------------------

TEST(HelpTexts, MainHelpStartsWithTheProgramAndEndsWithTheNotice) {
    const std::string text = MainHelpText();
    EXPECT_EQ(text.rfind("KST99 is a program for the analysis of an axially loaded pile.  The program calculates", 0),
              0u);
    const std::size_t end = text.find("by saving it after the analysis.\n");
    // An assertion that stops the test, because end is used below: with npos, end + 40 would wrap
    // round to 39 and the size check would pass for the wrong reason.
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(text.find("in a number of loading steps. Input data are assembled in a datafile of type *.kst.\n"),
              std::string::npos);
    // The sentence found has 33 characters with its line break, so this asks for at least 8
    // further ones after it.
    EXPECT_GT(text.size(), end + 40) << "notice block follows";
    EXPECT_EQ(text.back(), '\n');
}

TEST(HelpTexts, PanelTextsKeepTheirIndentsAndEndings) {
    const std::string general = GeneralHelpText();
    EXPECT_EQ(general.rfind("General data.\n\n- Licensed User : ", 0), 0u);
    EXPECT_NE(general.find("modified by\n     the user. It is printed"), std::string::npos);
    EXPECT_NE(general.find("transfer\n     to the soil.\n"), std::string::npos);
    EXPECT_TRUE(general.ends_with("- Quake : Displacement corresponding to point resistance.\n\n"));

    const std::string layers = LayersHelpText();
    EXPECT_EQ(layers.rfind("Properties of Layers.\n\nThis table gives", 0), 0u);
    EXPECT_NE(layers.find("f=Ko*tan(delta),\n      where Ko is"), std::string::npos);
    EXPECT_NE(layers.find("displacement,\n   with respect to the soil."), std::string::npos);
    EXPECT_TRUE(layers.ends_with("   program. This requires a displacement of magnitude q, the quake.\n"));
    EXPECT_FALSE(layers.ends_with("\n\n"));

    EXPECT_EQ(StepsHelpText(),
              "Steps.\n\nThis table gives the total axial force applied at the top\n"
              "of the pile, after each loading step.\n\n- F : Axial force.\n\n");
}

}  // namespace
}  // namespace kst
