// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "DecimalCommaLocale.h"
#include "TestProblems.h"
#include "app/Batch.h"
#include "app/Examples.h"
#include "datafile/DataFile.h"
#include "datafile/FileAccess.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class Batch : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("kst99-batch-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Writes `problem` as a data file into the test folder.
    std::string Save(const std::string& name, Problem problem) {
        const std::string path = (folder_ / name).string();
        std::ofstream out(path, std::ios::binary);
        WriteDataFile(problem, out);
        return path;
    }
    std::string SaveNew(const std::string& name) {
        Problem problem;
        InitNewProblem(problem);
        return Save(name, problem);
    }
    std::string SaveText(const std::string& name, const std::string& text) {
        const std::string path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    int Run(std::vector<std::string> arguments) {
        std::ostringstream out, err;
        const std::vector<BatchOutputKind> kinds = StandardBatchOutputs();
        const int status = RunBatch(arguments, kinds, out, err);
        out_ = out.str();
        err_ = err.str();
        return status;
    }

    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
    std::string out_;
    std::string err_;
};

TEST_F(Batch, UsageErrors) {
    const std::string input = SaveNew("a.kst");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--bogus", input},
        {input, "-o"},
        {input, "--csv="},
        {"-o", (folder_ / "x.kst").string(), "-o", (folder_ / "y.kst").string(), input},
        {"--csv", (folder_ / "x.csv").string(), input, input},  // several inputs need a folder
        {"--csv", (folder_ / "missing/").string(), input},
        // files at a time: a whole number from 1 up
        {input, "-j"},
        {"-j", "0", input},
        {"-j", "-1", input},
        {"--jobs=two", input},
        {"--jobs", "1025", input},
        {"-j2x", input},
        {"--jobs=", input},
    };
    for (const auto& arguments : cases) {
        EXPECT_EQ(Run(arguments), 2) << ::testing::PrintToString(arguments);
        EXPECT_EQ(out_, "");
        EXPECT_NE(err_.find("kst99-batch: "), std::string::npos);
    }
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"a.kst"});
}

TEST_F(Batch, HelpDescribesEveryOption) {
    EXPECT_EQ(Run({"--help"}), 0);
    for (const char* text : {"Usage: kst99-batch", "-o OUT.kst", "--csv OUT.csv", "--profiles OUT.csv", "NAME.kst",
                             "NAME.csv", "NAME.profiles.csv", "Exit status", "--elements OUT.csv", "NAME.elements.csv",
                             "--summary OUT.csv", "axial_force_kN", "unit_friction_kPa", "capacity_compression_kN",
                             "point_force_at_max_kN", "steps_not_converged"}) {
        EXPECT_NE(out_.find(text), std::string::npos) << text;
    }
}

// --version names the program, its version and the installation, and ends
// the call there, whatever else is given.
TEST_F(Batch, VersionNamesTheProgramAndTheInstallation) {
    const std::string input = SaveNew("new.kst");
    const std::string output = (folder_ / "out.kst").string();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--version"}, {"--version", input}, {"-o", output, "--version", input}}) {
        EXPECT_EQ(Run(arguments), 0) << ::testing::PrintToString(arguments);
        EXPECT_EQ(out_, std::string("kst99-batch " KST99_VERSION_TEXT "\nLicensed User: ") +
                            InstallationIdentification() + "\n");
        EXPECT_EQ(err_, "");
    }
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"new.kst"});
}

TEST_F(Batch, PrintsEveryStepOfTheNewProblem) {
    const std::string input = SaveNew("new.kst");
    ASSERT_EQ(Run({input}), 0) << err_;
    const std::vector<std::string> lines = Lines(out_);
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[0], "# " + input);
    EXPECT_EQ(lines[1], "     0,       0.000,    0.000000,");
    EXPECT_EQ(lines[2], "     1,     200.000,    0.002955,");
    EXPECT_EQ(lines[11], "    10,    2000.000,    0.031496,");
    EXPECT_EQ(lines[21], "    20,       0.000,    0.001942,");
    EXPECT_EQ(lines[22], "completed");
    EXPECT_EQ(err_, "");
}

TEST_F(Batch, WritesDataFileResponseAndProfiles) {
    const std::string input = SaveNew("new.kst");
    const fs::path kst = folder_ / "out.kst", csv = folder_ / "out.csv", profiles = folder_ / "out-profiles.csv";
    SaveText("out.kst", "an older file that is replaced\n");
    ASSERT_EQ(Run({"-o", kst.string(), "--csv=" + csv.string(), "--profiles", profiles.string(), input}), 0) << err_;

    const std::vector<std::string> data = Lines(FileText(kst));
    ASSERT_EQ(data.size(), 51u);
    EXPECT_EQ(data[8], "out.kst,");  // the name it was saved under, as Save writes it
    EXPECT_EQ(data[22], "     1,     200.000,    0.002955,");
    EXPECT_EQ(data[41], "    20,       0.000,    0.001942,");

    const std::vector<std::string> table = Lines(FileText(csv));
    ASSERT_EQ(table.size(), 22u);
    EXPECT_EQ(table[0], "step,force_kN,displacement_m,passes");
    EXPECT_EQ(table[1], "0,0,0,0");
    EXPECT_TRUE(table[2].starts_with("1,200,0.002955")) << table[2];
    EXPECT_EQ(table[2].substr(table[2].size() - 2), ",1");    // one pass
    EXPECT_EQ(table[11].substr(table[11].size() - 2), ",4");  // step 10: four passes
    // The displacement is written in shortest round-trip form.
    const std::string u = table[11].substr(8, table[11].rfind(',') - 8);
    EXPECT_GT(u.size(), 8u);
    EXPECT_NEAR(std::strtod(u.c_str(), nullptr), 0.031496, 5e-7);

    const std::vector<std::string> profile = Lines(FileText(profiles));
    ASSERT_EQ(profile.size(), 1u + 20u * 1001u);
    EXPECT_EQ(profile[0], "step,depth_m,displacement_m,axial_force_kN");
    EXPECT_TRUE(profile[1].starts_with("1,0,0.002955")) << profile[1];
    EXPECT_TRUE(profile[1].ends_with(",200")) << profile[1];                   // N(0) is the top force
    EXPECT_NEAR(std::strtod(profile[1001].c_str() + 2, nullptr), 30.0, 1e-9);  // the point, 30 m down
    EXPECT_EQ(profile[1002].substr(0, 4), "2,0,");

    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"new.kst", "out-profiles.csv", "out.csv", "out.kst"}));
}

// Splits CSV text into rows of fields as RFC 4180 reads them.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\n') {
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

// The summary of a call: one row per input in input order, files not read
// included, names quoted where they must be, the analysis's figures from the
// step table, the capacities from the input.
TEST_F(Batch, SummaryHasOneRowPerInput) {
    const std::string a = SaveNew("a.kst");
    const std::string odd = SaveNew("odd, \"name\".kst");
    Problem weak = NewProblem();
    weak.layerShearStrength[0] = weak.layerShearStrength[1] = weak.layerShearStrength[2] = 1;
    weak.layerStressRatio[0] = weak.layerStressRatio[1] = weak.layerStressRatio[2] = 0;
    const std::string abandoned = Save("weak.kst", weak);
    const std::string missing = (folder_ / "missing.kst").string();
    const fs::path summary = folder_ / "summary.csv";
    EXPECT_EQ(Run({"--summary", summary.string(), a, odd, missing, abandoned}), 3) << err_;
    const std::vector<std::vector<std::string>> rows = CsvRows(FileText(summary));
    ASSERT_EQ(rows.size(), 5u);
    const std::vector<std::string> columns = {"file",
                                              "outcome",
                                              "last_step",
                                              "message",
                                              "warnings",
                                              "elements",
                                              "capacity_compression_kN",
                                              "capacity_tension_kN",
                                              "max_force_kN",
                                              "displacement_at_max_force_m",
                                              "max_displacement_m",
                                              "final_force_kN",
                                              "final_displacement_m",
                                              "shaft_force_at_max_kN",
                                              "point_force_at_max_kN",
                                              "steps_not_converged",
                                              "passes"};
    EXPECT_EQ(rows[0], columns);
    for (const auto& row : rows) EXPECT_EQ(row.size(), columns.size()) << ::testing::PrintToString(row);
    struct Expected {
        std::string file, outcome;
    };
    const std::vector<Expected> expected = {
        {a, "completed"}, {odd, "completed"}, {missing, "not read"}, {abandoned, "abandoned"}};
    for (std::size_t f = 0; f < expected.size(); ++f) {
        EXPECT_EQ(rows[f + 1][0], expected[f].file);
        EXPECT_EQ(rows[f + 1][1], expected[f].outcome);
    }
    const auto value = [](const std::string& text) { return std::strtod(text.c_str(), nullptr); };
    const std::vector<std::string>& row = rows[1];
    EXPECT_EQ(row[2], "20");
    EXPECT_EQ(row[4], "0");
    EXPECT_EQ(row[5], "1000");
    // Shaft 3 m x 30 m of friction 10 + 0.1 x 10 z: 2250 kN, the point 100 kN more.
    EXPECT_NEAR(value(row[6]), 2350, 1e-6);
    EXPECT_NEAR(value(row[7]), 2250, 1e-6);
    EXPECT_EQ(row[8], "2000");
    EXPECT_NEAR(value(row[9]), 0.031496, 5e-7);
    EXPECT_EQ(row[9], row[10]);
    EXPECT_EQ(row[11], "0");
    EXPECT_NEAR(value(row[12]), 0.001942, 5e-7);
    EXPECT_NEAR(value(row[13]) + value(row[14]), 2000, 1e-6);  // shaft and point carry the top force
    EXPECT_EQ(row[15], "0");
    EXPECT_EQ(row[16], "28");
    EXPECT_EQ(rows[2][4], "0");
    EXPECT_EQ(rows[3][3], "cannot be read: No such file or directory");
    EXPECT_EQ(rows[3][2], "");
    EXPECT_EQ(rows[3][6], "");
    EXPECT_NE(rows[4][3], "");  // the analysis's message
    EXPECT_EQ(rows[4][3].find('\n'), std::string::npos);
}

// The summary's forces at the largest top force are the same whether every
// element of every step is kept (--elements) or only what the summary reads:
// the analysis completed, or abandoned after or before the step of the
// largest force of all.
TEST_F(Batch, SummaryForcesAtTheLargestForceWhateverElseIsKept) {
    struct Case {
        const char* name;
        std::vector<double> forces;  // kN, steps 1..
    };
    const std::vector<Case> cases = {
        {"rising", {500, 1000, 1500, 2000}},
        {"peak-in-the-middle", {500, 1000, 2000, 1500, 1000}},
        {"abandoned-after-the-peak", {500, 2000, 1000, -2300, 1500}},  // beyond the shaft's 2250 kN in tension
        {"abandoned-before-the-peak", {500, 1000, 1500, 2600, 2000}},  // beyond the capacity of 2350 kN
        {"abandoned-at-once", {2600, 1000}},
    };
    std::vector<std::string> inputs;
    for (const Case& c : cases) {
        Problem problem = NewProblem();
        problem.stepCount = static_cast<int>(c.forces.size());
        for (std::size_t s = 0; s < c.forces.size(); ++s) problem.stepForce[s + 1] = c.forces[s];
        inputs.push_back(Save(std::string(c.name) + ".kst", problem));
    }
    const fs::path alone = folder_ / "alone.csv", withElements = folder_ / "with-elements.csv";
    std::vector<std::string> arguments = {"--summary", alone.string()};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    EXPECT_EQ(Run(arguments), 1) << err_;
    fs::create_directories(folder_ / "elements");
    arguments = {"--summary", withElements.string(), "--elements", (folder_ / "elements").string()};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    EXPECT_EQ(Run(arguments), 1) << err_;
    const std::vector<std::vector<std::string>> rows = CsvRows(FileText(alone));
    ASSERT_EQ(rows.size(), cases.size() + 1);
    EXPECT_EQ(FileText(alone), FileText(withElements));
    // Shaft and point carry the largest top force: 2000, 2000, 2000, 1500 kN (step 3 of the fourth), none.
    const auto value = [](const std::string& text) { return std::strtod(text.c_str(), nullptr); };
    const double carried[] = {2000, 2000, 2000, 1500, 0};
    for (std::size_t c = 0; c < cases.size(); ++c) {
        EXPECT_EQ(rows[c + 1][1], c < 2 ? "completed" : "abandoned") << cases[c].name;
        EXPECT_NEAR(value(rows[c + 1][13]) + value(rows[c + 1][14]), carried[c], 1e-6) << cases[c].name;
    }
}

// The element table and the axial force of the profiles agree with each
// other and with the equilibrium at every computed step.
TEST_F(Batch, ElementsAndAxialForcesHoldTheEquilibrium) {
    Problem problem = NewProblem();
    problem.elementCount = 40;
    const std::string input = Save("p.kst", problem);
    const fs::path elements = folder_ / "e.csv", profiles = folder_ / "p.csv";
    ASSERT_EQ(Run({"--elements", elements.string(), "--profiles", profiles.string(), input}), 0) << err_;
    const std::vector<std::vector<std::string>> e = CsvRows(FileText(elements));
    const std::vector<std::vector<std::string>> p = CsvRows(FileText(profiles));
    ASSERT_EQ(e.size(), 1u + 20u * 40u);
    ASSERT_EQ(p.size(), 1u + 20u * 41u);
    EXPECT_EQ(e[0], (std::vector<std::string>{"step", "element", "top_m", "bottom_m", "layer", "axial_force_kN",
                                              "shaft_force_kN", "unit_friction_kPa", "mobilised", "state", "set_m"}));
    const auto value = [](const std::string& text) { return std::strtod(text.c_str(), nullptr); };
    for (int step = 1; step <= 20; ++step) {
        const std::size_t firstNode = 1 + (step - 1) * 41u;
        EXPECT_NEAR(value(p[firstNode][3]), problem.stepForce[step], 1e-9 * 2000);
        double shaft = 0;
        for (int el = 0; el < 40; ++el) {
            const std::vector<std::string>& row = e[1 + (step - 1) * 40u + el];
            ASSERT_EQ(row.size(), 11u);
            EXPECT_EQ(row[0], std::to_string(step));
            EXPECT_EQ(row[1], std::to_string(el + 1));
            EXPECT_EQ(row[4], std::to_string(1 + (2 * el + 1) * 3 / 80));  // 10 m layers of 0.75 m elements
            const double top = value(p[firstNode + el][3]), bottom = value(p[firstNode + el + 1][3]);
            EXPECT_NEAR(value(row[5]), (top + bottom) / 2, 1e-6) << step << " " << el;
            EXPECT_NEAR(top - bottom, value(row[6]), 1e-6);
            const double mobilised = value(row[8]);
            EXPECT_LE(std::abs(mobilised), 1.0);
            if (row[9] != "elastic") {
                EXPECT_EQ(std::abs(mobilised), 1.0) << row[9];
            }
            shaft += value(row[6]);
        }
        // What the shaft does not take, the point does.
        EXPECT_NEAR(problem.stepForce[step] - shaft, value(p[firstNode + 40][3]), 1e-6);
    }
}

// Advice on the element count is a warning on standard error and in the
// summary's count, and --strict does not refuse for it; the examples give none.
TEST_F(Batch, MeshAdviceWarnsAndIsCounted) {
    Problem thin = NewProblem();
    thin.layerCount = 2;
    thin.layerThickness[0] = 0.4;
    thin.layerThickness[1] = 9.6;
    thin.elementCount = 10;
    for (double& force : thin.stepForce) force *= 0.1;
    const std::string input = Save("thin.kst", thin);
    const fs::path summary = folder_ / "s.csv";
    ASSERT_EQ(Run({"--strict", "--summary", summary.string(), input}), 0) << err_;
    EXPECT_NE(err_.find(input + ": warning: layer 1 (0.400 m) is taken by no element"), std::string::npos) << err_;
    const std::vector<std::vector<std::string>> rows = CsvRows(FileText(summary));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][1], "completed");
    EXPECT_EQ(rows[1][4], std::to_string(std::count(err_.begin(), err_.end(), '\n')));

    std::vector<std::string> examples = {"--summary", summary.string()};
    for (const auto& entry : fs::directory_iterator(fs::path(KST99_SOURCE_DIR) / "examples"))
        if (entry.path().extension() == ".kst") examples.push_back(entry.path().string());
    ASSERT_GT(examples.size(), 2u);
    ASSERT_EQ(Run(examples), 0) << err_;
    EXPECT_EQ(err_, "");
    for (const auto& row : CsvRows(FileText(summary))) EXPECT_TRUE(row[4] == "0" || row[4] == "warnings") << row[0];
}

// A name holding a line end is one '# NAME' line and one message line, in
// C-style escapes; every message names the program.
TEST_F(Batch, NamesWithLineEndsStayOnOneLine) {
    Problem weak = NewProblem();
    weak.layerShearStrength[0] = weak.layerShearStrength[1] = weak.layerShearStrength[2] = 1;
    weak.layerStressRatio[0] = weak.layerStressRatio[1] = weak.layerStressRatio[2] = 0;
    const std::string input = Save("two\nlines\\.kst", weak);
    const std::string shown = (folder_ / "two\\nlines\\\\.kst").string();
    EXPECT_EQ(Run({input}), 1);
    EXPECT_TRUE(out_.starts_with("# " + shown + "\n     0,")) << out_;
    EXPECT_EQ(err_, "kst99-batch: " + shown +
                        ": step 1: Error : Total resistance practically zero. No equilibrium possible. Insufficient "
                        "strength. No output given.\n");
}

TEST_F(Batch, AbandonedAnalysis) {
    Problem problem;
    InitNewProblem(problem);
    problem.stepCount = 2;
    problem.stepForce[1] = 1000.0;
    problem.stepForce[2] = 2351.0;  // beyond the capacity of 2350 kN
    const std::string input = Save("weak.kst", problem);
    const fs::path kst = folder_ / "weak-out.kst", csv = folder_ / "weak.csv";
    EXPECT_EQ(Run({input, "-o", kst.string(), "--csv", csv.string()}), 1);
    const std::vector<std::string> lines = Lines(out_);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].substr(0, 20), "     1,    1000.000,");
    EXPECT_EQ(lines[3], "abandoned at step 2");
    // The message names the step it arose in.
    EXPECT_NE(err_.find(input + ": step 2: Error : Total resistance practically zero."), std::string::npos) << err_;
    // The data file as Save writes it after an abandoned analysis: zeros.
    const std::vector<std::string> data = Lines(FileText(kst));
    EXPECT_EQ(data[22], "     1,    1000.000,    0.000000,");
    EXPECT_EQ(Lines(FileText(csv)).size(), 3u);  // header, steps 0 and 1
}

// A step that does not settle is told with its step, and the analysis goes on.
TEST_F(Batch, StepThatDoesNotSettleIsNamed) {
    Problem problem = NewProblem();
    MakeCyclingPile(problem);
    const std::string input = Save("cycling.kst", problem);
    EXPECT_EQ(Run({input}), 0);
    EXPECT_NE(err_.find(input + ": step 1: Error : No convergence after 1000 iterations."), std::string::npos) << err_;
    EXPECT_EQ(Lines(out_).back(), "completed");
}

TEST_F(Batch, FoldersGetOneFilePerInput) {
    const std::string a = SaveNew("a.kst");
    fs::create_directories(folder_ / "in");
    const std::string b = SaveNew("in/b.data.kst");
    const fs::path out = folder_ / "out";
    fs::create_directories(out);
    ASSERT_EQ(Run({"-o", out.string(), "--csv", out.string() + "/", "--profiles", out.string(), a, b}), 0) << err_;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.csv", "a.kst", "a.profiles.csv", "b.data.csv", "b.data.kst",
                                               "b.data.profiles.csv"}));
    EXPECT_EQ(Lines(FileText(out / "b.data.kst"))[8], "b.data.kst,");
    EXPECT_NE(out_.find("# " + b + "\n"), std::string::npos);
}

TEST_F(Batch, RefusesOutputsThatOverwriteInputsOrEachOther) {
    const std::string a = SaveNew("a.kst");
    const std::string before = FileText(a);
    fs::create_directories(folder_ / "other");
    const std::string otherA = SaveNew("other/a.kst");
    fs::create_symlink(a, folder_ / "link.kst");
    fs::create_hard_link(a, folder_ / "hard.kst");
    const std::string dir = folder_.string();
    const std::vector<std::vector<std::string>> cases = {
        {"-o", a, a},
        {"-o", dir + "/./a.kst", a},
        {"-o", dir + "/other/../a.kst", a},
        {"-o", (folder_ / "link.kst").string(), a},
        {"-o", (folder_ / "hard.kst").string(), a},
        {"-o", dir, a},  // the folder gives a.kst: the input itself
        {"--csv", dir + "/x.csv", "--profiles", dir + "/x.csv", a},
        {"--csv", dir, a, otherA},  // both give a.csv
        {"--csv", dir, a, a},
    };
    for (const auto& arguments : cases) {
        EXPECT_EQ(Run(arguments), 2) << ::testing::PrintToString(arguments);
        EXPECT_NE(err_.find("refused"), std::string::npos) << err_;
        EXPECT_EQ(out_, "");
    }
    EXPECT_EQ(FileText(a), before);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"a.kst", "hard.kst", "link.kst", "other"}));
}

TEST_F(Batch, BadFilesAreNamedAndTheOthersStillRun) {
    const std::string good = SaveNew("good.kst");
    const std::string text = FileText(good);
    const std::string truncated = SaveText("truncated.kst", text.substr(0, text.size() / 2));
    const std::string empty = SaveText("empty.kst", "");
    const std::string missing = (folder_ / "missing.kst").string();
    fs::create_directories(folder_ / "folder.kst");
    const std::string folder = (folder_ / "folder.kst").string();
    const fs::path out = folder_ / "out";
    fs::create_directories(out);
    EXPECT_EQ(Run({"--csv", out.string(), truncated, missing, empty, folder, good}), 3);
    for (const std::string& bad : {truncated, missing, empty, folder}) {
        EXPECT_NE(err_.find("kst99-batch: " + bad + ": "), std::string::npos) << bad << "\n" << err_;
        // The output still lines up with the inputs.
        EXPECT_NE(out_.find("# " + bad + "\nnot read\n"), std::string::npos) << bad << "\n" << out_;
    }
    EXPECT_NE(out_.find("completed"), std::string::npos);
    EXPECT_TRUE(fs::exists(out / "good.csv"));
    EXPECT_FALSE(fs::exists(out / "truncated.csv"));
}

TEST_F(Batch, OutputThatCannotBeWrittenLeavesNoTemporaryFile) {
    const std::string input = SaveNew("a.kst");
    // A link that names itself cannot be written through.
    fs::create_symlink("loop.kst", folder_ / "loop.kst");
    EXPECT_EQ(Run({"-o", (folder_ / "loop.kst").string(), input}), 3);
    EXPECT_NE(err_.find("not written"), std::string::npos) << err_;
    fs::remove(folder_ / "loop.kst");
    fs::create_directories(folder_ / "out/a.csv");  // a folder where the output would go
    EXPECT_EQ(Run({"--csv", (folder_ / "out").string(), "-o", (folder_ / "b.kst").string(), input}), 3);
    EXPECT_NE(err_.find("out/a.csv' not written"), std::string::npos) << err_;
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"a.kst", "b.kst", "out"}));
    EXPECT_TRUE(fs::is_empty(folder_ / "out/a.csv"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "out"), fs::directory_iterator()), 1);
}

// A device or a pipe named as an output is written into, not replaced by a file.
TEST_F(Batch, PipeOutputIsWrittenInPlace) {
    const std::string input = SaveNew("a.kst");
    const std::string fifo = (folder_ / "pipe").string();
    const std::string csvHeader = "step,force_kN,displacement_m,passes\n";
    const struct {
        std::vector<std::string> options;
        std::string first;  // what the pipe receives first
    } cases[] = {
        {{"--csv", fifo}, csvHeader},
        {{"-o", fifo}, "##########"},
        // One pipe may take several outputs, in the order of the help: -o first.
        {{"--csv", fifo, "-o", fifo}, "##########"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Held open for reading, so that the batch can open it for writing; the
        // outputs fit into the pipe's buffer.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        std::vector<std::string> arguments = c.options;
        arguments.push_back(input);
        EXPECT_EQ(Run(arguments), 0) << ::testing::PrintToString(c.options) << "\n" << err_;
        EXPECT_TRUE(fs::is_fifo(fifo));
        std::string received;
        char buffer[4096];
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, buffer + n);
        ::close(reader);
        EXPECT_TRUE(received.starts_with(c.first)) << received.substr(0, 80);
        if (c.options.size() > 2) {
            EXPECT_NE(received.find("##########\n" + csvHeader), std::string::npos);
        }
        EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"a.kst", "pipe"}));
        fs::remove(fifo);
    }
}

// Step tables that do not reach standard output make the call fail.
TEST_F(Batch, LostStandardOutputIsAFailure) {
    const std::string input = SaveNew("a.kst");
    std::ostream lost(nullptr);  // every write fails
    std::ostringstream err;
    const std::vector<BatchOutputKind> kinds = StandardBatchOutputs();
    const std::vector<std::string> arguments = {"--csv", (folder_ / "a.csv").string(), input};
    EXPECT_EQ(RunBatch(arguments, kinds, lost, err), 3);
    EXPECT_NE(err.str().find("kst99-batch: standard output could not be written"), std::string::npos) << err.str();
    EXPECT_TRUE(fs::exists(folder_ / "a.csv"));  // the other outputs are still written
}

TEST_F(Batch, EveryFileStartsFromANewProblem) {
    Problem first;
    InitNewProblem(first);
    first.stepForce[2] = 999.0;
    const std::string a = Save("a.kst", first);
    // The second file gives no record for step 2 (step 1 twice).
    std::string text = FileText(SaveNew("b.kst"));
    const std::size_t at = text.find("     2,     400.000,");
    text.replace(at, 20, "     1,     200.000,");
    const std::string b = SaveText("b.kst", text);
    ASSERT_EQ(Run({a, b}), 0) << err_;
    const std::size_t second = out_.find("# " + b);
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(out_.find("     2,     999.000,"), std::string::npos);
    EXPECT_NE(out_.find("     2,     400.000,", second), std::string::npos);
}

// A further kind of output, such as a printed report, is one more entry of the table.
bool WriteStepCount(const BatchFileResult& result, const std::string& name, std::string& bytes) {
    bytes = name + ' ' + std::to_string(result.summary.lastStep) + '\n';
    return true;
}

TEST_F(Batch, FurtherOutputKindIsOneMoreEntry) {
    std::vector<BatchOutputKind> kinds = StandardBatchOutputs();
    kinds.push_back({"--steps", ".steps.txt", "OUT.txt", "the number of steps", WriteStepCount});
    const std::string a = SaveNew("-a.kst");  // a name that looks like an option
    const std::string b = SaveNew("b.kst");
    fs::create_directories(folder_ / "out");
    std::ostringstream out, err;
    std::vector<std::string> arguments = {"--steps", (folder_ / "out").string(), "--", a, b};
    ASSERT_EQ(RunBatch(arguments, kinds, out, err), 0) << err.str();
    EXPECT_EQ(FileText(folder_ / "out/-a.steps.txt"), "-a.steps.txt 20\n");
    EXPECT_EQ(FileText(folder_ / "out/b.steps.txt"), "b.steps.txt 20\n");

    std::ostringstream help;
    arguments = {"--help"};
    EXPECT_EQ(RunBatch(arguments, kinds, help, err), 0);
    EXPECT_NE(help.str().find("--steps OUT.txt"), std::string::npos);
    EXPECT_NE(help.str().find("NAME.steps.txt"), std::string::npos);

    arguments = {"--steps", (folder_ / "b.kst").string(), b};
    EXPECT_EQ(RunBatch(arguments, kinds, out, err), 2);  // would overwrite the input
}

// ------------------------------------------------------------------ the program and the examples

int RunProgram(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BatchProgram, ExitStatus) {
    const std::string program = KST99_BATCH_PROGRAM;
    const std::string examples = std::string(KST99_SOURCE_DIR) + "/examples/";
    const struct {
        const char* name;
        std::string arguments;  // after the program, before the redirections
        int status;
    } cases[] = {
        {"no arguments", "", 2},
        {"help", " --help", 0},
        {"missing file", " /no/such/file.kst", 3},
        {"three examples",
         " " + examples + "new-problem.kst " + examples + "layered-soil.kst " + examples + "cyclic-load.kst", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(RunProgram(program + c.arguments), c.status) << c.name;
    if (fs::exists("/dev/full")) {
        // Only the shell opens the device; the batch writes into its descriptor.
        const int status = std::system(
            (program + " " + KST99_SOURCE_DIR + "/examples/new-problem.kst >/dev/full 2>/dev/null").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "standard output on a full disk";
    }
}

// Every number the batch writes keeps the point as decimal separator under a
// locale with a decimal comma, also after the report has set up Qt, which
// takes the user's locale.
TEST(BatchProgram, SameOutputsUnderADecimalCommaLocale) {
    const std::string program = KST99_BATCH_PROGRAM;
    const fs::path folder = fs::temp_directory_path() / ("kst99-batch-locale-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "C");
    fs::create_directories(folder / "de");
    const std::string locales = (folder / "locales").string();
    BuildDecimalCommaLocale(locales);
    const std::string german = "LOCPATH='" + locales + "' LC_ALL=de_DE.UTF-8 ";
    ASSERT_EQ(std::system((german + "/usr/bin/printf '%.1f' 1.5 >'" + (folder / "probe").string() + "'").c_str()), 0);
    ASSERT_EQ(FileText(folder / "probe"), "1,5") << "the de_DE locale could not be built with localedef";

    const std::string examples = std::string(KST99_SOURCE_DIR) + "/examples/";
    const std::string inputs = examples + "new-problem.kst " + examples + "cyclic-load.kst";
    const bool report = std::system((program + " --help | grep -q -- --report").c_str()) == 0;
    for (const char* name : {"C", "de"}) {
        const std::string out = (folder / name).string();
        std::string command = std::string(name) == "de" ? german : "LC_ALL=C ";
        command += program + " -o " + out + " --csv " + out + " --profiles " + out;
        if (report) command += " --report " + out;
        command += " " + inputs + " >" + out + "/stdout 2>/dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    }
    for (const char* file : {"stdout", "new-problem.kst", "new-problem.csv", "new-problem.profiles.csv",
                             "cyclic-load.kst", "cyclic-load.csv", "cyclic-load.profiles.csv"}) {
        const std::string inC = FileText(folder / "C" / file);
        EXPECT_FALSE(inC.empty()) << file;
        EXPECT_TRUE(inC == FileText(folder / "de" / file)) << file;
    }
    if (report) {
        EXPECT_TRUE(fs::exists(folder / "de/cyclic-load.pdf"));
    }
    fs::remove_all(folder);
}

// ------------------------------------------------------------------ several files at a time

std::string DataFileText(Problem problem) {
    std::ostringstream out;
    WriteDataFile(problem, out);
    return out.str();
}

// Every file below `folder`, by path relative to it, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = FileText(entry.path());
    }
    return files;
}

// Several files at a time: whatever -j N is, standard output, standard error,
// every output file and the exit status are those of one file after another.
class BatchJobs : public Batch {
protected:
    // Piles of several lengths, loads and meshes, the examples, and a file
    // whose last step is beyond the pile's capacity: `count` files in all.
    std::vector<std::string> AnalysableFiles(int count) {
        std::vector<std::string> inputs;
        for (const ExampleFile& example : ExampleFiles()) {
            Problem problem;
            InitNewProblem(problem);
            example.make(problem);
            inputs.push_back(Save(example.name, problem));
        }
        Problem weak;
        InitNewProblem(weak);
        weak.stepCount = 2;
        weak.stepForce[1] = 1000.0;
        weak.stepForce[2] = 2351.0;
        inputs.push_back(Save("weak.kst", weak));
        for (int i = 0; static_cast<int>(inputs.size()) < count; ++i) {
            Problem problem;
            InitNewProblem(problem);
            problem.elementCount = 10 + 37 * i;
            problem.stepCount = 3 + i % 7;
            for (int s = 1; s <= problem.stepCount; ++s) problem.stepForce[s] = 90.0 * s + 13.0 * i;
            problem.layerThickness[0] = 4.0 + 0.5 * i;
            inputs.push_back(Save("pile-" + std::to_string(i) + ".kst", problem));
        }
        return inputs;
    }

    // A file that reads with a warning: EA written as 2.0D6 by another program.
    std::string WarningFile() {
        Problem problem;
        InitNewProblem(problem);
        std::string text = DataFileText(problem);
        const std::string header = "#      kN               m           kN            m\n";
        const std::size_t line = text.find(header) + header.size();
        text.insert(text.find(',', line), "D6");
        return SaveText("edited.kst", text);
    }
};

struct JobsCase {
    const char* name;
    std::vector<std::string> options;  // "DIR" stands for the case's own output folder
    bool unreadable;                   // the inputs include files that cannot be read
    int status;
};

TEST_F(BatchJobs, EveryNumberOfJobsWritesTheSameBytes) {
    const std::vector<JobsCase> cases = {
        {"every output into folders", {"-o", "DIR", "--csv", "DIR", "--profiles", "DIR"}, true, 3},
        {"outputs sharing standard output", {"--csv", "-", "--profiles", "-"}, true, 3},
        {"a folder and standard output", {"-o", "DIR", "--csv", "-"}, false, 1},
        {"strict", {"--strict", "--csv", "DIR"}, false, 3},
        {"step tables only", {}, false, 1},
    };
    // More files than the workers hold at a time, so that their places are reused.
    std::vector<std::string> readable = AnalysableFiles(40);
    readable.insert(readable.begin() + 5, WarningFile());
    std::vector<std::string> mixed = readable;
    mixed.insert(mixed.begin() + 1, (folder_ / "missing.kst").string());
    mixed.insert(mixed.begin() + 7, folder_.string());  // a folder
    mixed.insert(mixed.begin() + 12, SaveText("binary.kst", std::string("KST\0\x01", 5)));
    mixed.push_back((folder_ / "missing-too.kst").string());

    for (const JobsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expectedOut, expectedErr;
        std::map<std::string, std::string> expectedFiles;
        for (const char* jobs : {"1", "2", "8"}) {
            SCOPED_TRACE(std::string("-j ") + jobs);
            const fs::path outputs = folder_ / (std::string("out-") + jobs);
            fs::create_directories(outputs);
            std::vector<std::string> arguments = {"-j", jobs};
            for (const std::string& option : c.options)
                arguments.push_back(option == "DIR" ? outputs.string() : option);
            for (const std::string& input : c.unreadable ? mixed : readable) arguments.push_back(input);
            ASSERT_EQ(Run(arguments), c.status) << err_;
            // Outputs name their folder, which is the only difference allowed.
            std::string err = err_;
            for (std::size_t at; (at = err.find(outputs.string())) != std::string::npos;)
                err.replace(at, outputs.string().size(), "DIR");
            const std::map<std::string, std::string> files = Tree(outputs);
            for (const auto& [name, bytes] : files) EXPECT_FALSE(name.starts_with(".kst99-")) << name;
            if (std::string(jobs) == "1") {
                expectedOut = out_;
                expectedErr = err;
                expectedFiles = files;
                EXPECT_EQ(static_cast<std::size_t>(std::count(out_.begin(), out_.end(), '#')),
                          (c.unreadable ? mixed : readable).size());
            } else {
                EXPECT_EQ(out_, expectedOut);
                EXPECT_EQ(err, expectedErr);
                EXPECT_EQ(files, expectedFiles);
            }
            fs::remove_all(outputs);
        }
        EXPECT_NE(expectedErr.find("edited.kst: warning: "), std::string::npos) << expectedErr;
        EXPECT_NE(expectedOut.find("abandoned at step 2"), std::string::npos);
    }
}

// The progress line is tested on a pseudo-terminal that the test opens itself.
// Runs the program with `arguments` in `folder`, its standard output into the
// file "stdout" there (or with `outputToo` into standard error's place) and its
// standard error into a pseudo-terminal when `terminal`, else into a pipe;
// gives what that place received.
std::string RunWithStandardError(const fs::path& folder, const std::vector<std::string>& arguments, bool terminal,
                                 bool outputToo, int& status) {
    int reading = -1;
    int writing = -1;
    if (terminal) {
        if (::openpty(&reading, &writing, nullptr, nullptr, nullptr) != 0) return "openpty failed";
    } else {
        int ends[2];
        if (::pipe(ends) != 0) return "pipe failed";
        reading = ends[0];
        writing = ends[1];
    }
    const std::string out = (folder / "stdout").string();
    std::vector<std::string> words = {KST99_BATCH_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int stdoutFile = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (stdoutFile < 0 || ::dup2(outputToo ? writing : stdoutFile, 1) < 0 || ::dup2(writing, 2) < 0 ||
            ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::close(reading);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(writing);
    std::string received;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(reading, buffer, sizeof buffer);
        if (count > 0) {
            received.append(buffer, static_cast<std::size_t>(count));
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // the end of the pipe, or EIO once the terminal's last writer is gone
        }
    }
    ::close(reading);
    int wait = 0;
    ::waitpid(child, &wait, 0);
    status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return received;
}

struct ProgressCase {
    const char* name;
    int files;
    bool terminal;
    bool outputToo;  // the step tables go to the same terminal
    bool shown;
};

TEST_F(BatchJobs, ProgressOnlyOnATerminalAndForLongRuns) {
    const std::vector<ProgressCase> cases = {
        {"long run on a terminal", 25, true, false, true},
        {"long run into a pipe", 25, false, false, false},
        {"short run on a terminal", 20, true, false, false},
        {"long run with the step tables on the same terminal", 25, true, true, true},
    };
    const std::vector<std::string> all = AnalysableFiles(25);
    std::string table;  // standard output: the same in every case of the same files
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"-j", "4"};
        arguments.insert(arguments.end(), all.begin(), all.begin() + c.files);
        int status = -1;
        std::string err = RunWithStandardError(folder_, arguments, c.terminal, c.outputToo, status);
        EXPECT_EQ(status, 1);  // weak.kst is abandoned
        // Only the message of the abandoned file; a terminal shows '\n' as "\r\n".
        const std::size_t message = err.find("weak.kst: step 2: Error : Total resistance practically zero.");
        EXPECT_NE(message, std::string::npos) << err;
        const std::string progress = std::to_string(c.files) + "/" + std::to_string(c.files) + " files, ";
        if (c.shown) {
            EXPECT_NE(err.find(progress), std::string::npos) << err;
            EXPECT_NE(err.find(" files/s"), std::string::npos) << err;
            // The line is taken away at the end: blanks over it, the cursor back at its start.
            EXPECT_TRUE(std::regex_search(err, std::regex(" left\r +\r$"))) << err;
        } else {
            // A terminal shows each line end as "\r\n"; no other '\r' is written.
            std::string lines = err;
            for (std::size_t at; (at = lines.find("\r\n")) != std::string::npos;) lines.erase(at, 1);
            EXPECT_EQ(lines.find('\r'), std::string::npos) << err;
            EXPECT_EQ(err.find("files/s"), std::string::npos) << err;
        }
        if (c.outputToo) {
            // Without the progress line and the message the terminal shows the
            // step tables whole: the line made way for each of them.
            std::string shown = std::regex_replace(err, std::regex("kst99-batch: [0-9]+/[0-9]+ files[^\r]*\r +\r"), "");
            for (std::size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.erase(at, 1);
            const std::size_t start = shown.find("kst99-batch: " + fs::path(all[3]).string() + ": step 2: ");
            const std::size_t end = shown.find("No output given.\n", start);
            ASSERT_NE(end, std::string::npos) << shown;
            shown.erase(start, end + 17 - start);
            EXPECT_EQ(shown, table);
        } else if (c.files == 25) {
            const std::string out = FileText(folder_ / "stdout");
            if (table.empty()) table = out;
            EXPECT_EQ(out, table);
        }
    }
}

TEST_F(BatchJobs, StandardInputTwiceIsReadInInputOrder) {
    const std::vector<std::string> files = AnalysableFiles(4);
    const std::string input = FileText(files[0]);
    std::string expected;
    for (const char* jobs : {"1", "8"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        SaveText("stdin", input);
        // Standard input is a pipe that brings the file in parts of 300 bytes, a
        // moment apart, so that two readers at once would each get some.
        const std::string command =
            "cd '" + folder_.string() + "' && { for part in 0 1 2 3 4; do dd if=stdin bs=300 skip=$part count=1 " +
            "status=none; sleep 0.1; done; dd if=stdin bs=300 skip=5 status=none; } | " + KST99_BATCH_PROGRAM + " -j " +
            jobs + " - '" + files[1] + "' - '" + files[2] + "' >out 2>err";
        const int wait = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(wait));
        EXPECT_EQ(WEXITSTATUS(wait), 3);  // the second '-' finds standard input at its end
        const std::string got = FileText(folder_ / "out") + "--\n" + FileText(folder_ / "err");
        if (expected.empty()) {
            expected = got;
            EXPECT_TRUE(got.starts_with("# -\n     0,")) << got;
            EXPECT_NE(got.find("# -\nnot read\n"), std::string::npos) << got;
        }
        EXPECT_EQ(got, expected);
    }
}

// The batch replaces its output files in two halves: written before, renamed
// after one sync for the group. Whatever happens in between, the target holds
// either its old or its new bytes, and no temporary file stays.
struct ReplacementCase {
    const char* name;
    bool groupSync;                                  // a FileSystemSync made before, synced after writing
    std::function<void(const fs::path&)> meanwhile;  // done to the target between the halves
    bool discard;                                    // given up instead of completed
    bool renamed;                                    // the new bytes are expected in place
};

TEST_F(Batch, ReplacementInTwoHalvesLeavesOldOrNewAndNoTemporaryFile) {
    const std::vector<ReplacementCase> cases = {
        {"each file synced on its own", false, nullptr, false, true},
        {"one sync for the file system", true, nullptr, false, true},
        {"given up", false, nullptr, true, false},
        {"the target became a folder that is not empty", true,
         [](const fs::path& target) {
             fs::remove(target);
             fs::create_directories(target / "inside");
         },
         false, false},
    };
    for (const ReplacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path outputs = folder_ / "outputs";
        fs::create_directories(outputs);
        const fs::path target = outputs / "a.csv";
        std::ofstream(target, std::ios::binary) << "old";
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        const auto sync = c.groupSync ? std::make_unique<FileSystemSync>(outputs.string()) : nullptr;
        PendingReplacement pending;
        FileError error;
        ASSERT_TRUE(PrepareReplacement(target.string(), "new", ReplacementSync::Later, pending, error)) << error.reason;
        ASSERT_FALSE(pending.temporary.empty());
        EXPECT_FALSE(pending.synced);
        EXPECT_EQ(FileText(target), "old");  // nothing is replaced before the rename
        if (sync && sync->Sync() && sync->Holds(pending.folder)) pending.synced = true;
        if (c.meanwhile) c.meanwhile(target);
        if (c.discard) {
            DiscardReplacement(pending);
        } else {
            EXPECT_EQ(CompleteReplacement(pending, error), c.renamed) << error.reason;
            if (!c.renamed) {
                EXPECT_FALSE(error.reason.empty());
            }
        }
        if (c.renamed) {
            EXPECT_EQ(FileText(target), "new");
            EXPECT_EQ(fs::status(target).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        } else if (!c.meanwhile) {
            EXPECT_EQ(FileText(target), "old");
        } else {
            EXPECT_TRUE(fs::is_directory(target / "inside"));
        }
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(outputs)) left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"a.csv"});
        fs::remove_all(outputs);
    }
}

TEST(Examples, AreWhatTheProgramWrites) {
    for (const ExampleFile& example : ExampleFiles()) {
        Problem problem;
        example.make(problem);
        std::ostringstream out;
        WriteDataFile(problem, out);
        const std::vector<std::string> written = Lines(out.str());
        const std::vector<std::string> stored = Lines(FileText(fs::path(KST99_SOURCE_DIR) / "examples" / example.name));
        ASSERT_EQ(stored.size(), written.size()) << example.name;
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (i == 6) continue;  // the identification of the installation that wrote it
            EXPECT_EQ(stored[i], written[i]) << example.name << " line " << i + 1;
        }
        EXPECT_EQ(stored[8], std::string(example.name) + ",");
    }
}

}  // namespace
}  // namespace kst

namespace kst {
namespace {

// The batch program's printed report: its paper, its date and its step table,
// read back with poppler's tools.
class BatchReport : public Batch {
protected:
    void SetUp() override {
        Batch::SetUp();
        const std::string probe = std::string(KST99_BATCH_PROGRAM) + " --help | grep -q -- --report";
        if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "kst99-batch is built without the report";
        if (std::system("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null") != 0)
            GTEST_SKIP() << "poppler-utils not installed";
    }
    // Runs the program with `options` and --report into the test folder; its exit status.
    int Report(const std::string& environment, const std::string& options, const std::string& input) {
        const std::string command = environment + " '" + KST99_BATCH_PROGRAM + "' " + options + " --report '" +
                                    (folder_ / "report.pdf").string() + "' '" + input + "' >'" +
                                    (folder_ / "stdout").string() + "' 2>'" + (folder_ / "stderr").string() + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Tool(const std::string& tool) {
        const std::string out = (folder_ / "tool.txt").string();
        const std::string command = tool + " '" + (folder_ / "report.pdf").string() + "' " +
                                    (tool.starts_with("pdftotext") ? "- " : "") + ">'" + out + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) return {};
        return FileText(out);
    }
};

TEST_F(BatchReport, AbandonedRunPrintsOnlyTheStepsItMade) {
    Problem p;
    InitNewProblem(p);
    p.stepForce[10] = 2600.0;
    const std::string input = Save("beyond.kst", p);
    ASSERT_EQ(Report("SOURCE_DATE_EPOCH=1798070400", "", input), 1);
    const std::string text = Tool("pdftotext -layout");
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("Analysis abandoned at step 10: Total resistance practically zero."), std::string::npos)
        << text;
    EXPECT_NE(text.find("Load Transfer"), std::string::npos) << text;
    EXPECT_EQ(text.find("Response of Pile Top"), std::string::npos);
    // Step 9 carries its displacement, step 10 and those after it none.
    static const std::regex row(R"(^\s*(\d+)\s+(-?\d+\.\d{3})(\s+(-?\d+\.\d{6}))?\s*$)");
    std::istringstream lines(text);
    std::string line;
    int rows = 0;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        EXPECT_EQ(std::stoi(m.str(1)), rows);
        EXPECT_EQ(m[4].matched, rows < 10) << line;
        ++rows;
    }
    EXPECT_EQ(rows, 21);
    EXPECT_NE(text.find("2026-12-24"), std::string::npos);
}

TEST_F(BatchReport, PaperAndDate) {
    const std::string input = SaveNew("new.kst");
    struct Case {
        const char* options;
        const char* pageSize;
    };
    const Case cases[] = {{"", "595 x 842 pts (A4)"},
                          {"--paper a4", "595 x 842 pts (A4)"},
                          {"--paper letter", "612 x 792 pts (letter)"},
                          {"--paper=letter", "612 x 792 pts (letter)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(Report("SOURCE_DATE_EPOCH=1798070400", c.options, input), 0) << FileText(folder_ / "stderr");
        EXPECT_NE(Tool("pdfinfo").find(c.pageSize), std::string::npos);
        const std::string text = Tool("pdftotext -layout");
        EXPECT_NE(text.find("2026-12-24"), std::string::npos) << text;
        EXPECT_NE(text.find("Analysis completed."), std::string::npos);
    }
    // The same date, the same words in the same places. The PDF's own time
    // stamp, which Qt writes to the second, is not a word of the report.
    const auto words = [this] {
        std::istringstream lines(Tool("pdftotext -bbox"));
        std::string kept;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("name=\"CreationDate\"") == std::string::npos) kept += line + '\n';
        }
        return kept;
    };
    ASSERT_EQ(Report("SOURCE_DATE_EPOCH=1798070400", "", input), 0);
    const std::string first = words();
    ASSERT_NE(first.find("2026-12-24"), std::string::npos);
    ASSERT_EQ(Report("SOURCE_DATE_EPOCH=1798070400", "", input), 0);
    EXPECT_EQ(words(), first);
    // Another day, another date; a value that is no time warns and takes today.
    ASSERT_EQ(Report("SOURCE_DATE_EPOCH=0", "", input), 0);
    EXPECT_NE(Tool("pdftotext -layout").find("1970-01-01"), std::string::npos);
    ASSERT_EQ(Report("SOURCE_DATE_EPOCH=yesterday", "", input), 0);
    EXPECT_NE(FileText(folder_ / "stderr").find("SOURCE_DATE_EPOCH"), std::string::npos);

    struct Refused {
        const char* options;
        const char* message;
    };
    const Refused refused[] = {{"--paper a3", "unknown paper 'a3'"}, {"--paper=", "unknown paper ''"}};
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.options);
        EXPECT_EQ(Report("", r.options, input), 2);
        EXPECT_NE(FileText(folder_ / "stderr").find(r.message), std::string::npos) << FileText(folder_ / "stderr");
    }
    // The paper is an option like the others: --help before it still helps.
    EXPECT_EQ(Report("", "--help --paper a3", input), 0);
    EXPECT_NE(FileText(folder_ / "stdout").find("--paper a4|letter"), std::string::npos);
}

}  // namespace
}  // namespace kst
