// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The problem record of a new problem, and reading/writing numbers as the
// grids and the data file do.
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>

#include "model/CodePage.h"
#include "model/NumberText.h"
#include "model/Problem.h"
#include "model/ResponseScale.h"

namespace kst {
namespace {

// Checks the plain-data side of the program: the default problem record and its field-by-field
// comparison, reading and printing numbers, conversion of Windows-1252 text, and the scale
// computed for the response plots. Several number tests are tables in which a struct gives one
// row, a parameterised suite checks it and an instantiation lists the rows. ReadInteger and
// ReadReal skip a caller-chosen set of leading characters, while ScanInteger and ScanReal start at
// the first character and also report how much they took. Each test builds its own input, so none
// depends on another having run.
TEST(NewProblem, HoldsTheDefaultsInEverySlot) {
    Problem p;
    // Zeroed memory would hide a forgotten assignment to a field whose default is 0, such as
    // resultStepCount or the forces after step 20. A 32-bit count left at these bytes would read
    // 1515870810.
    std::memset(&p, 0x5a, sizeof p);  // nothing may survive from before
    InitNewProblem(p);
    EXPECT_STREQ(p.fileName, "New.kst");
    EXPECT_STREQ(p.problemName, "New Problem");
    EXPECT_STREQ(p.userIdentification, InstallationIdentification());
    EXPECT_EQ(p.layerCount, 3);
    EXPECT_EQ(p.stepCount, 20);
    EXPECT_EQ(p.elementCount, 1000);
    EXPECT_EQ(p.version, 1999);
    EXPECT_EQ(p.axialStiffness, 2000000.0);
    EXPECT_EQ(p.circumference, 3.0);
    EXPECT_EQ(p.pointResistance, 100.0);
    EXPECT_EQ(p.pointQuake, 0.02);
    EXPECT_FALSE(p.resultsValid);
    EXPECT_EQ(p.resultStepCount, 0);
    // The slots past layerCount must carry the defaults too, so the loop runs to the capacity and
    // not to 3.
    for (int i = 0; i < kMaxLayerCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.layerThickness[i], 10.0);
        EXPECT_EQ(p.layerShearStrength[i], 10.0);
        EXPECT_EQ(p.layerUnitWeight[i], 10.0);
        EXPECT_EQ(p.layerStressRatio[i], 0.1);
        EXPECT_EQ(p.layerQuake[i], 0.02);
    }
    // The load goes up by 200 a step to 2000 at index 10 and back down to 0 at index 20. That is
    // 21 values for a stepCount of 20, because the steps are indexed from 0 to stepCount
    // inclusive.
    const double rising[] = {0,    200,  400,  600,  800,  1000, 1200, 1400, 1600, 1800, 2000,
                             1800, 1600, 1400, 1200, 1000, 800,  600,  400,  200,  0};
    // The bound is inclusive since the step arrays have kMaxStepCount + 1 slots. The condition i
    // <= 20 is evaluated before rising[i], which keeps the index within its 21 values.
    for (int i = 0; i <= kMaxStepCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.stepForce[i], i <= 20 ? rising[i] : 0.0);
        EXPECT_EQ(p.stepDisplacement[i], 0.0);
    }
}

// 39 characters is what a text field of the record holds in front of its terminator. A comma is
// refused anywhere, '#' only as the first character, and an empty text passes.
TEST(NewProblem, IdentificationIsAShortTextThatCannotSpoilAFile) {
    const std::string id = InstallationIdentification();
    EXPECT_LE(id.size(), 39u);
    EXPECT_EQ(id.find(','), std::string::npos);
    EXPECT_TRUE(id.empty() || id[0] != '#');
}

// Every field of the record, each changed in a slot of its own: the
// comparison names it (a new field does not compile until it is compared).
TEST(ProblemComparison, NamesEveryFieldThatDiffers) {
    struct Change {
        const char* field;
        // A plain function pointer is enough as long as the lambdas capture nothing; one with a
        // capture would not convert.
        void (*apply)(Problem&);
    };
    // Several changes are picked to be hard to see. fileName[38] lies behind the terminator of
    // "New.kst" and userIdentification[39] behind the last usable character, so whole arrays must
    // be compared, not strings. circumference moves to the next representable double, which rules
    // out a tolerance, and stepDisplacement goes from 0.0 to -0.0, which == calls equal.
    const Change changes[] = {
        {"fileName", [](Problem& p) { p.fileName[38] = 'x'; }},
        {"userIdentification", [](Problem& p) { p.userIdentification[39] = 'x'; }},
        {"problemName", [](Problem& p) { p.problemName[0] = 'x'; }},
        {"layerCount", [](Problem& p) { ++p.layerCount; }},
        {"stepCount", [](Problem& p) { ++p.stepCount; }},
        {"elementCount", [](Problem& p) { ++p.elementCount; }},
        {"version", [](Problem& p) { ++p.version; }},
        {"axialStiffness", [](Problem& p) { p.axialStiffness = -p.axialStiffness; }},
        {"circumference", [](Problem& p) { p.circumference = std::nextafter(p.circumference, 1e300); }},
        {"pointResistance", [](Problem& p) { p.pointResistance += 1.0; }},
        {"pointQuake", [](Problem& p) { p.pointQuake += 1.0; }},
        {"stepForce", [](Problem& p) { p.stepForce[kMaxStepCount] = 1.0; }},
        {"stepDisplacement", [](Problem& p) { p.stepDisplacement[0] = -0.0; }},
        {"layerThickness", [](Problem& p) { p.layerThickness[kMaxLayerCount - 1] += 1.0; }},
        {"layerShearStrength", [](Problem& p) { p.layerShearStrength[0] += 1.0; }},
        {"layerUnitWeight", [](Problem& p) { p.layerUnitWeight[3] += 1.0; }},
        {"layerStressRatio", [](Problem& p) { p.layerStressRatio[1] += 1.0; }},
        {"layerQuake", [](Problem& p) { p.layerQuake[2] += 1.0; }},
        {"resultStepCount", [](Problem& p) { ++p.resultStepCount; }},
        {"resultsValid", [](Problem& p) { p.resultsValid = !p.resultsValid; }},
    };
    Problem a{};
    InitNewProblem(a);
    for (const Change& change : changes) {
        // A fresh copy each time leaves exactly one field different; if changes piled up, the
        // comparison could go on naming an earlier field.
        Problem b = a;
        change.apply(b);
        const std::string field = change.field;
        EXPECT_EQ(FirstDifferentField(a, b, true, true, true), field);
        // SameValues passes over these two fields but still notices a changed stepDisplacement.
        // With its last two switches off, FirstDifferentField passes over stepDisplacement as
        // well, hence the extra name in the last expectation.
        const bool resultFlag = field == "resultStepCount" || field == "resultsValid";
        EXPECT_EQ(SameValues(a, b), resultFlag) << field;
        EXPECT_EQ(FirstDifferentField(a, b, true, false, false).empty(), resultFlag || field == "stepDisplacement")
            << field;
    }
    EXPECT_TRUE(FirstDifferentField(a, a, true, true, true).empty());
}

// The same field is written long, then empty, then short, so old characters showing behind a new
// end would be caught. A length of 39 after 50 characters also means that the terminator sits at
// index 39.
TEST(TextField, IsCutToThirtyNineCharactersAndTerminated) {
    Problem p;
    InitNewProblem(p);
    const std::string fifty(50, 'x');
    SetText(p.problemName, fifty);
    EXPECT_EQ(std::string(p.problemName), std::string(39, 'x'));
    EXPECT_EQ(TextLength(p.problemName), 39);
    SetText(p.problemName, "");
    EXPECT_EQ(TextLength(p.problemName), 0);
    SetText(p.problemName, "Pile A");
    EXPECT_STREQ(p.problemName, "Pile A");
}

struct IntegerCase {
    const char* text;
    // The characters that may stand before the number. kCellLeading admits spaces but not a tab,
    // kFileLeading tabs but not a space: "     3" in a cell reads 3, while " 20" in a file reads
    // 0.
    std::string_view skip;
    std::int64_t expected;
};

class ReadIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ReadIntegerTest, TakesTheLeadingInteger) {
    const auto& c = GetParam();
    EXPECT_EQ(ReadInteger(c.text, c.skip), c.expected) << '"' << c.text << '"';
}

// Overflow saturates symmetrically: the negative end is -kInt64Max, one above the smallest 64-bit
// value.
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// Reading stops at the first character that does not fit, so "3.7" gives 3 without rounding and
// "2e3" gives 2, an exponent not being part of an integer. Text without a number gives 0.
// 99999999999 comes through whole, which lets a later clamp see its true size instead of a wrapped
// 32-bit value.
INSTANTIATE_TEST_SUITE_P(Cases, ReadIntegerTest,
                         ::testing::Values(IntegerCase{"3", kCellLeading, 3}, IntegerCase{"3.7", kCellLeading, 3},
                                           IntegerCase{"-5", kCellLeading, -5}, IntegerCase{"+5", kCellLeading, 5},
                                           IntegerCase{"abc", kCellLeading, 0}, IntegerCase{"", kCellLeading, 0},
                                           IntegerCase{"-", kCellLeading, 0}, IntegerCase{"     3", kCellLeading, 3},
                                           IntegerCase{"3abc", kCellLeading, 3}, IntegerCase{"\t20", kCellLeading, 0},
                                           IntegerCase{"\t\t20", kFileLeading, 20}, IntegerCase{" 20", kFileLeading, 0},
                                           IntegerCase{"2e3", kCellLeading, 2},
                                           IntegerCase{"99999999999", kFileLeading, 99999999999LL},
                                           IntegerCase{"99999999999999999999999", kFileLeading, kInt64Max},
                                           IntegerCase{"-99999999999999999999999", kFileLeading, -kInt64Max}));

struct RealCase {
    const char* text;
    std::string_view skip;
    double expected;
};

class ReadRealTest : public ::testing::TestWithParam<RealCase> {};

// The finiteness check covers texts such as "1e999", "nan" and "inf", which a strtod-like reader
// would turn into infinity or NaN.
TEST_P(ReadRealTest, TakesTheLongestDecimalNumber) {
    const auto& c = GetParam();
    const double x = ReadReal(c.text, c.skip);
    EXPECT_TRUE(std::isfinite(x)) << '"' << c.text << '"';
    EXPECT_EQ(x, c.expected) << '"' << c.text << '"';
    // A zero keeps the sign that was typed, so that "-0.000" reads back as the
    // value that "%12.3f" shows as -0.000.
    EXPECT_EQ(std::signbit(x), std::signbit(c.expected)) << '"' << c.text << '"';
}

// An exponent without digits is dropped ("1e+" is 1) and a comma ends the number ("1,5" is 1). The
// exponents 999999999999999 and -9999999999 do not fit 32 bits; they must not wrap round and turn
// a huge number small or a tiny one large. A minus sign survives on a zero that was written or
// underflowed, as in "-0" and "-1e-999", but "-abc" holds no number to carry it and gives +0.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRealTest,
    ::testing::Values(
        RealCase{"2e6", kCellLeading, 2000000.0}, RealCase{"1,5", kCellLeading, 1.0},
        RealCase{"0.05", kCellLeading, 0.05}, RealCase{"-500", kCellLeading, -500.0},
        RealCase{"+2.5", kCellLeading, 2.5}, RealCase{".5", kCellLeading, 0.5}, RealCase{"5.", kCellLeading, 5.0},
        RealCase{"1e", kCellLeading, 1.0}, RealCase{"1e+", kCellLeading, 1.0}, RealCase{"1.5E-2x", kCellLeading, 0.015},
        RealCase{"   10.000", kCellLeading, 10.0}, RealCase{"abc", kCellLeading, 0.0}, RealCase{"", kCellLeading, 0.0},
        RealCase{".", kCellLeading, 0.0}, RealCase{"-", kCellLeading, 0.0}, RealCase{"nan", kCellLeading, 0.0},
        RealCase{"inf", kCellLeading, 0.0}, RealCase{"-infinity", kCellLeading, 0.0},
        RealCase{"0x1p4", kCellLeading, 0.0}, RealCase{"1e999", kCellLeading, kMaxMagnitude},
        RealCase{"-1e999", kCellLeading, -kMaxMagnitude}, RealCase{"1e-999", kCellLeading, 0.0},
        RealCase{"1e13", kCellLeading, kMaxMagnitude}, RealCase{"-2e12", kCellLeading, -kMaxMagnitude},
        RealCase{"1e12", kCellLeading, 1e12},
        RealCase{"0.0000000000000000000000001e999999999999999", kCellLeading, kMaxMagnitude},
        RealCase{"100000000000000000000000e-9999999999", kCellLeading, 0.0}, RealCase{"\t7", kCellLeading, 0.0},
        RealCase{"\t7", kFileLeading, 7.0}, RealCase{" 7", kFileLeading, 0.0}, RealCase{"0012.50", kFileLeading, 12.5},
        RealCase{"0", kCellLeading, 0.0}, RealCase{"-0", kCellLeading, -0.0}, RealCase{"-0.000", kFileLeading, -0.0},
        RealCase{"-.0e5", kFileLeading, -0.0}, RealCase{"-1e-999", kFileLeading, -0.0},
        RealCase{"-abc", kCellLeading, 0.0}));

// The scanner under both readers: what it takes from the very start of the
// text, and what it found out about the value written there.
struct RealScanCase {
    const char* text;
    double value;
    // Characters taken, sign included. 0 means that no number stands there, which tells "nan" from
    // a written zero although both give the value 0.
    std::size_t length;
    // Set when the written number is larger in size than kMaxMagnitude; value then holds that
    // limit with the written sign. 1e12 itself is still within, 1000000000000.001 is not.
    bool beyond;
    // Set when nonzero digits came out as zero, as for "1e-999". A written zero such as "0e999"
    // leaves it false.
    bool underflow;
};

class ScanRealTest : public ::testing::TestWithParam<RealScanCase> {};

TEST_P(ScanRealTest, TellsValueLengthAndRange) {
    const auto& c = GetParam();
    const RealScan scan = ScanReal(c.text);
    EXPECT_EQ(scan.value, c.value) << '"' << c.text << '"';
    // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(scan.value), std::signbit(c.value)) << '"' << c.text << '"';
    EXPECT_EQ(scan.length, c.length) << '"' << c.text << '"';
    EXPECT_EQ(scan.beyond, c.beyond) << '"' << c.text << '"';
    EXPECT_EQ(scan.underflow, c.underflow) << '"' << c.text << '"';
}

// The length shows where scanning stopped. "1.5e" takes 3 characters because an e without digits
// is left behind, "1e2e3" takes 3 because there is one exponent at most, "2.0D6" takes 3 because D
// does not start an exponent, and "0x1p3" takes just the 0. A point needs a digit on at least one
// side: ".5" and "5." are numbers, "-.e5" is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanRealTest,
    ::testing::Values(RealScanCase{"12", 12.0, 2, false, false}, RealScanCase{"-0", -0.0, 2, false, false},
                      RealScanCase{"-0.000", -0.0, 6, false, false}, RealScanCase{"0e999", 0.0, 5, false, false},
                      RealScanCase{"1e999", kMaxMagnitude, 5, true, false},
                      RealScanCase{"-1e999", -kMaxMagnitude, 6, true, false},
                      RealScanCase{"1e-999", 0.0, 6, false, true}, RealScanCase{"-1e-999", -0.0, 7, false, true},
                      RealScanCase{"1e13", kMaxMagnitude, 4, true, false},
                      RealScanCase{"-2e12", -kMaxMagnitude, 5, true, false},
                      RealScanCase{"1e12", 1e12, 4, false, false}, RealScanCase{"-1e12", -1e12, 5, false, false},
                      RealScanCase{"1000000000000.001", kMaxMagnitude, 17, true, false},
                      RealScanCase{"0.0000000000000000000000001e999999999999999", kMaxMagnitude, 43, true, false},
                      RealScanCase{"100000000000000000000000e-9999999999", 0.0, 36, false, true},
                      RealScanCase{"1.5e", 1.5, 3, false, false}, RealScanCase{"1e+", 1.0, 1, false, false},
                      RealScanCase{"1.5E-2x", 0.015, 6, false, false}, RealScanCase{"1e2e3", 100.0, 3, false, false},
                      RealScanCase{".5", 0.5, 2, false, false}, RealScanCase{"5.", 5.0, 2, false, false},
                      RealScanCase{"+3", 3.0, 2, false, false}, RealScanCase{"1,5", 1.0, 1, false, false},
                      RealScanCase{"2.0D6", 2.0, 3, false, false}, RealScanCase{"0x1p3", 0.0, 1, false, false},
                      RealScanCase{"nan", 0.0, 0, false, false}, RealScanCase{"inf", 0.0, 0, false, false},
                      RealScanCase{"-infinity", 0.0, 0, false, false}, RealScanCase{" 7", 0.0, 0, false, false},
                      RealScanCase{"\t7", 0.0, 0, false, false}, RealScanCase{"", 0.0, 0, false, false},
                      RealScanCase{"-", 0.0, 0, false, false}, RealScanCase{".", 0.0, 0, false, false},
                      RealScanCase{"-.e5", 0.0, 0, false, false}, RealScanCase{"e5", 0.0, 0, false, false}));

struct IntegerScanCase {
    const char* text;
    std::int64_t value;
    // The value alone cannot tell "-0" from "-", both being 0; the lengths 2 and 0 can.
    std::size_t length;
};

class ScanIntegerTest : public ::testing::TestWithParam<IntegerScanCase> {};

TEST_P(ScanIntegerTest, TellsValueAndLength) {
    const auto& c = GetParam();
    const IntegerScan scan = ScanInteger(c.text);
    EXPECT_EQ(scan.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(scan.length, c.length) << '"' << c.text << '"';
}

// Digits past the overflow are still consumed: 23 nines saturate the value, but the length of 23
// leads behind the whole number and not into the middle of it.
INSTANTIATE_TEST_SUITE_P(Cases, ScanIntegerTest,
                         ::testing::Values(IntegerScanCase{"12", 12, 2}, IntegerScanCase{"-0", 0, 2},
                                           IntegerScanCase{"+3", 3, 2}, IntegerScanCase{"-5x", -5, 2},
                                           IntegerScanCase{"3.7", 3, 1}, IntegerScanCase{"2e3", 2, 1},
                                           IntegerScanCase{"99999999999999999999999", kInt64Max, 23},
                                           IntegerScanCase{"-99999999999999999999999", -kInt64Max, 24},
                                           IntegerScanCase{" 7", 0, 0}, IntegerScanCase{"\t7", 0, 0},
                                           IntegerScanCase{"", 0, 0}, IntegerScanCase{"-", 0, 0},
                                           IntegerScanCase{"+x", 0, 0}, IntegerScanCase{".5", 0, 0}));

struct FixedCase {
    double value;
    // A minimum, as in printf: shorter text is padded on the left and longer text is kept whole.
    int width;
    int precision;
    const char* expected;
};

class FormatFixedTest : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FormatFixedTest, MatchesThePrintfField) {
    const auto& c = GetParam();
    EXPECT_EQ(FormatFixed(c.value, c.width, c.precision), c.expected);
}

// 1e12 with three decimals takes 17 characters in a field of 12. -0.0001 rounds to zero but keeps
// its sign, giving "-0.000". 0.0005 prints as 0.001 because the stored double lies slightly above
// the half.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatFixedTest,
    ::testing::Values(FixedCase{2000000.0, 12, 1, "   2000000.0"}, FixedCase{0.1, 12, 1, "         0.1"},
                      FixedCase{10.0, 9, 3, "   10.000"}, FixedCase{-500.0, 12, 3, "    -500.000"},
                      FixedCase{0.0, 12, 3, "       0.000"}, FixedCase{2.26, 12, 1, "         2.3"},
                      FixedCase{0.0314959, 12, 6, "    0.031496"}, FixedCase{1e12, 12, 3, "1000000000000.000"},
                      FixedCase{-0.0001, 12, 3, "      -0.000"}, FixedCase{0.0005, 9, 3, "    0.001"}));

// Seven digits in a width of 4 push the column wider, since a cut number would read as a different
// value.
TEST(FormatInteger, RightAlignsAndNeverCuts) {
    EXPECT_EQ(FormatInteger(3, 6), "     3");
    EXPECT_EQ(FormatInteger(-12, 6), "   -12");
    EXPECT_EQ(FormatInteger(1999, 8), "    1999");
    EXPECT_EQ(FormatInteger(1234567, 4), "1234567");
}

TEST(FormatGeneral, MatchesPrintfG) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // %g gives six significant digits, and many values sit where its form changes: 123456 stays
    // plain but 1234567 becomes 1.23457e+06, and 0.0001 stays plain but 0.00001 becomes 1e-05.
    // 999999.5 rounds to 1e+06, so the form has to be chosen after rounding, not before.
    const double values[] = {0.05,     -0.05,   2000,   -2000,   35,          0.0,  -0.0,  1e6,
                             123456,   1234567, 0.0001, 0.00001, 0.123456789, 3000, 1e-7,  999999.5,
                             9999995., 5e-324,  1e12,   -1e12,   kInf,        kNaN, -kInf, -kNaN};
    for (double v : values) {
        char expected[64];
        // Asking the C library at run time, not comparing with literals, lets the spelling of
        // infinity and of a signed NaN follow the platform.
        std::snprintf(expected, sizeof expected, "%g", v);  // the C locale is in force here
        EXPECT_EQ(FormatGeneral(v), expected) << v;
    }
}

// The configure-time check of the identification text converts with its own
// table of the bytes 0x80..0x9F; it must give every character the byte that
// the program's conversion gives it, and refuse exactly what the program
// cannot store.
TEST(CodePage, ConfigureCheckAgreesOnEveryByte) {
    // The CMake file itself is read, so an edit to its table is tested at once, with no copy here
    // to keep in step.
    std::ifstream file(KST99_SOURCE_DIR "/cmake/UserIdentification.cmake");
    ASSERT_TRUE(file) << "cmake/UserIdentification.cmake not found";
    std::stringstream text;
    text << file.rdbuf();
    const std::string source = text.str();
    const std::size_t start = source.find("set(_kst99_cp1252_specials");
    ASSERT_NE(start, std::string::npos);
    // The list is taken up to the first ')' after its name; a parenthesis inside it, even in a
    // comment, would cut it short.
    const std::string list = source.substr(start, source.find(')', start) - start);
    std::map<char32_t, int> specials;
    // An entry is a quoted pair of decimal numbers, code point first and byte second; the euro
    // sign, U+20AC at byte 0x80, has to stand as 8364:128. An entry written in another form is not
    // matched and drops out of the map.
    const std::regex pair("\"([0-9]+):([0-9]+)\"");
    for (std::sregex_iterator it(list.begin(), list.end(), pair), end; it != end; ++it) {
        specials[static_cast<char32_t>(std::stoul((*it)[1]))] = std::stoi((*it)[2]);
    }
    // The configure step's rule: printable ASCII and U+00A0..U+00FF as they
    // are, the listed characters by the list, everything else refused (-1).
    auto configureByte = [&](char32_t cp) {
        // Controls have to be refused first, because the next line would let 0..31 through as
        // being below 127. What remains after both lines is U+0080..U+009F and everything above
        // U+00FF, and that is looked up in the list.
        if (cp < 32 || cp == 127) return -1;
        if (cp < 127 || (cp >= 160 && cp <= 255)) return static_cast<int>(cp);
        const auto found = specials.find(cp);
        return found == specials.end() ? -1 : found->second;
    };
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::u16string character = FromCodePage(byte);
        ASSERT_EQ(character.size(), 1u);
        // Surviving the round trip is not enough. Control characters are ruled out, and so are the
        // undefined bytes in 0x80..0x9F, recognised by decoding to their own number: 0x81 gives
        // U+0081 and is refused, while 0x80 gives U+20AC and counts as storable.
        const bool storable = ToCodePage(character) == byte && (b >= 0x20 && b != 0x7F) &&
                              !(b >= 0x80 && b <= 0x9F && character[0] == static_cast<char16_t>(b));
        const int configured = configureByte(character[0]);
        if (storable) {
            EXPECT_EQ(configured, b) << "byte " << b;
        } else {
            EXPECT_EQ(configured, -1) << "byte " << b << " is accepted at configure time";
        }
    }
    // Windows-1252 defines 27 of the 32 bytes 0x80..0x9F. The loop meets only characters that some
    // byte decodes to, so a surplus entry for another character would go unnoticed without this
    // count.
    EXPECT_EQ(specials.size(), 27u);
}

// The identification shown on a terminal: every Windows-1252 byte as its
// character in UTF-8, one, two or three bytes long.
TEST(CodePageToUtf8, WritesEachByteAsItsCharacter) {
    // A hex escape swallows every hex digit behind it. In a new case, a byte followed directly by
    // a digit or a letter from a to f needs its literal split in two.
    const struct {
        const char* bytes;
        const char* utf8;
    } cases[] = {
        {"Pile Office", "Pile Office"},
        {"", ""},
        {"M\xFCller & S\xF6hne", "M\xC3\xBCller & S\xC3\xB6hne"},  // ü ö
        {"\x80 5", "\xE2\x82\xAC 5"},                              // €
        {"kN/m\xB2 \xB3", "kN/m\xC2\xB2 \xC2\xB3"},                // ² ³
        {"\x9F\xFF", "\xC5\xB8\xC3\xBF"},                          // Ÿ ÿ
        {"\x81", "\xC2\x81"},                                      // undefined: its C1 control
    };
    for (const auto& c : cases) EXPECT_EQ(CodePageToUtf8(c.bytes), c.utf8) << c.bytes;
}

// ---------------------------------------------------------------- the scale of the response plots

struct ScaleCase {
    double max;
    double unit;
    int k;
    // In each row this is k times unit, as 0.05 is 5 times 0.01.
    double nice;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScaleCase. Without it a failing row would be printed as raw bytes, including the padding behind
// k.
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << "max " << c.max; }

class ResponseScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ResponseScaleTest, UnitAndSteps) {
    const ScaleCase c = GetParam();
    const ResponseScale s = ComputeResponseScale(c.max);
    // An assertion, not an expectation, so that the other members are not compared when no scale
    // exists.
    ASSERT_TRUE(s.defined) << c.max;
    // unit and nice may be off by a few units in the last place, since powers of ten below 1 have
    // no exact double; k is an integer and must match exactly.
    EXPECT_DOUBLE_EQ(s.unit, c.unit) << c.max;
    EXPECT_EQ(s.k, c.k) << c.max;
    EXPECT_DOUBLE_EQ(s.nice, c.nice) << c.max;
}

// The maximum is rounded up to a whole number of units: 0.0435 is 4.35 times 0.01, which gives 5
// and 0.05. From 10 up to below 100 the unit stays 1 and does not become 10, which is why 35 gives
// 35 and not 40.
INSTANTIATE_TEST_SUITE_P(Maxima, ResponseScaleTest,
                         ::testing::Values(ScaleCase{2000, 1000, 2, 2000}, ScaleCase{35, 1, 35, 35},
                                           ScaleCase{3000, 1000, 3, 3000}, ScaleCase{0.0435, 0.01, 5, 0.05},
                                           ScaleCase{10, 1, 10, 10},          // e = 1 keeps unit 1
                                           ScaleCase{99.5, 1, 100, 100},      // the longest k
                                           ScaleCase{100, 100, 1, 100},       // e = 2
                                           ScaleCase{7, 1, 7, 7},             // e = 0
                                           ScaleCase{0.5, 0.1, 5, 0.5},       // e = -1
                                           ScaleCase{1e12, 1e12, 1, 1e12}));  // the largest force

TEST(ResponseScale, TinyMaximumStillBounded) {
    // The unit is built by repeated multiplication, so it may fall a little
    // short of the power of ten; k then takes one step more.
    const ResponseScale s = ComputeResponseScale(1e-300);
    ASSERT_TRUE(s.defined);
    // Only bounds are checked here, as either rounding of the unit is acceptable; what must hold
    // is that nice does not fall below the maximum.
    EXPECT_GE(s.nice, 1e-300);
    EXPECT_LE(s.k, 2);
}

TEST(ResponseScale, UndefinedMaxima) {
    // 1e-310 and denorm_min are subnormal and count as undefined, while 1e-300 above is still a
    // normal double and has a scale. DBL_MAX is finite, but about 1.8e308 rounded up to 2 units of
    // 1e308 would overflow to infinity.
    const double undefinedMaxima[] = {0.0,
                                      -1.0,
                                      1e-310,
                                      std::numeric_limits<double>::denorm_min(),
                                      std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN(),
                                      DBL_MAX};
    for (const double max : undefinedMaxima) EXPECT_FALSE(ComputeResponseScale(max).defined) << max;
}

TEST(ResponseScale, LargestMagnitudeIgnoresSignAndNaN) {
    const double values[] = {0.0, -3.5, 2.0, std::numeric_limits<double>::quiet_NaN(), 1.0, -9.0};
    // The second argument is the last index, not a count. 4 covers values[0] to values[4], where
    // -3.5 is largest in size; 5 reaches the -9.0 as well, which also shows that the NaN at index
    // 3 neither sticks nor ends the search. With -1 the range is empty and the result is 0.
    EXPECT_EQ(LargestMagnitude(values, 4), 3.5);
    EXPECT_EQ(LargestMagnitude(values, 5), 9.0);
    EXPECT_EQ(LargestMagnitude(values, 0), 0.0);
    EXPECT_EQ(LargestMagnitude(values, -1), 0.0);
}

}  // namespace
}  // namespace kst
