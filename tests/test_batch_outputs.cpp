// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// Where the batch's bytes land for every kind of output, what it does with
// inputs that are no data files, and the exit status it gives. Every case runs
// the real program in a temporary folder of its own; outputs that reach this
// process's standard output go through /dev/fd/1 or links made in that folder,
// and the device case runs in a private mount namespace, so that a fault can
// never replace anything outside the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/Batch.h"
#include "datafile/DataFile.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

const std::string kProgram = KST99_BATCH_PROGRAM;

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Runs `command` in a shell and gives its exit status (-1 when it did not exit).
int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string NewProblemText() {
    Problem problem;
    InitNewProblem(problem);
    std::ostringstream out;
    WriteDataFile(problem, out);
    return out.str();
}

class BatchFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per case; a parameterised case's name holds a '/'.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        folder_ = fs::temp_directory_path() / ("kst99-batch-files-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "reference");
        input_ = folder_ / "a.kst";
        WriteText(input_, NewProblemText());
        // What the outputs hold when written to plain files.
        const fs::path ref = folder_ / "reference";
        ASSERT_EQ(Shell("cd " + Quoted(folder_) + " && " + kProgram + " -o reference/out.kst --csv reference/out.csv" +
                        " --profiles reference/out.profiles.csv a.kst >reference/stdout 2>reference/stderr"),
                  0);
        table_ = FileText(ref / "stdout");
        csv_ = FileText(ref / "out.csv");
        ASSERT_TRUE(csv_.starts_with("step,force_kN,displacement_m,passes\n"));
        ASSERT_EQ(FileText(ref / "stderr"), "");
        fs::remove_all(ref);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Runs the batch in the test folder, "a.kst" its input; gives the exit status.
    int Batch(const std::string& arguments, const std::string& redirection = ">stdout 2>stderr") {
        return Shell("cd " + Quoted(folder_) + " && { " + kProgram + " " + arguments + " " + redirection + "; }");
    }

    fs::path folder_;
    fs::path input_;
    std::string table_;  // the step table on standard output
    std::string csv_;    // the --csv output
};

// ------------------------------------------------------------------ output kinds

struct OutputKind {
    const char* name;
    // Prepares the folder and gives the --csv argument.
    std::function<std::string(const fs::path& folder)> prepare;
    // How standard output leaves the program.
    const char* redirection;
    // Checks where the bytes landed and what is on disk.
    std::function<void(const fs::path& folder, const std::string& table, const std::string& csv)> check;
};

void PrintTo(const OutputKind& c, std::ostream* os) { *os << c.name; }

class OutputKinds : public BatchFiles, public ::testing::WithParamInterface<OutputKind> {};

TEST_P(OutputKinds, BytesLandWhereTheyBelong) {
    const std::string argument = GetParam().prepare(folder_);
    ASSERT_EQ(Batch("--csv " + argument + " a.kst", GetParam().redirection), 0) << FileText(folder_ / "stderr");
    EXPECT_EQ(FileText(folder_ / "stderr"), "");
    EXPECT_EQ(FileText(input_), NewProblemText());
    GetParam().check(folder_, table_, csv_);
}

const std::string kOldText = "an older file\n";

const OutputKind kOutputKinds[] = {
    {"RegularFile",
     [](const fs::path& f) {
         WriteText(f / "out.csv", kOldText);
         return std::string("out.csv");
     },
     ">stdout 2>stderr",
     [](const fs::path& f, const std::string& table, const std::string& csv) {
         EXPECT_EQ(FileText(f / "out.csv"), csv);
         EXPECT_EQ(FileText(f / "stdout"), table);
         EXPECT_EQ(Entries(f), (std::vector<std::string>{"a.kst", "out.csv", "stderr", "stdout"}));
     }},
    {"SymlinkToAFile",
     [](const fs::path& f) {
         fs::create_directories(f / "store");
         WriteText(f / "store/real.csv", kOldText);
         fs::create_symlink("store/real.csv", f / "link.csv");
         return std::string("link.csv");
     },
     ">stdout 2>stderr",
     [](const fs::path& f, const std::string&, const std::string& csv) {
         ASSERT_TRUE(fs::is_symlink(f / "link.csv"));
         EXPECT_EQ(fs::read_symlink(f / "link.csv"), "store/real.csv");
         EXPECT_EQ(FileText(f / "store/real.csv"), csv);
         EXPECT_EQ(Entries(f / "store"), std::vector<std::string>{"real.csv"});
         EXPECT_EQ(Entries(f), (std::vector<std::string>{"a.kst", "link.csv", "stderr", "stdout", "store"}));
     }},
    {"ChainOfTwoLinks",
     [](const fs::path& f) {
         fs::create_directories(f / "store");
         fs::create_directories(f / "links");
         WriteText(f / "store/real.csv", kOldText);
         fs::create_symlink("../store/real.csv", f / "links/second.csv");
         fs::create_symlink(f / "links/second.csv", f / "first.csv");
         return std::string("first.csv");
     },
     ">stdout 2>stderr",
     [](const fs::path& f, const std::string&, const std::string& csv) {
         EXPECT_TRUE(fs::is_symlink(f / "first.csv"));
         EXPECT_TRUE(fs::is_symlink(f / "links/second.csv"));
         EXPECT_EQ(FileText(f / "store/real.csv"), csv);
         EXPECT_EQ(Entries(f / "store"), std::vector<std::string>{"real.csv"});
         EXPECT_EQ(Entries(f / "links"), std::vector<std::string>{"second.csv"});
     }},
    {"FileOfMode600",
     [](const fs::path& f) {
         WriteText(f / "private.csv", kOldText);
         fs::permissions(f / "private.csv", fs::perms::owner_read | fs::perms::owner_write);
         return std::string("private.csv");
     },
     ">stdout 2>stderr",
     [](const fs::path& f, const std::string&, const std::string& csv) {
         EXPECT_EQ(FileText(f / "private.csv"), csv);
         struct stat status {};
         ASSERT_EQ(::stat((f / "private.csv").c_str(), &status), 0);
         EXPECT_EQ(status.st_mode & 07777, 0600u);
         EXPECT_EQ(Entries(f), (std::vector<std::string>{"a.kst", "private.csv", "stderr", "stdout"}));
     }},
    {"NameAsLongAsTheSystemAllows", [](const fs::path&) { return std::string(255 - 4, 'n') + ".csv"; },
     ">stdout 2>stderr",
     [](const fs::path& f, const std::string&, const std::string& csv) {
         EXPECT_EQ(FileText(f / (std::string(255 - 4, 'n') + ".csv")), csv);
         EXPECT_EQ(Entries(f).size(), 4u);
     }},
    {"DevFd1RedirectedToAFile", [](const fs::path&) { return std::string("/dev/fd/1"); }, ">stdout 2>stderr",
     [](const fs::path& f, const std::string& table, const std::string& csv) {
         // After the step table, in the same file: the descriptor is written through.
         EXPECT_EQ(FileText(f / "stdout"), table + csv);
         EXPECT_EQ(Entries(f), (std::vector<std::string>{"a.kst", "stderr", "stdout"}));
     }},
    {"LinkToOwnDescriptor",
     [](const fs::path& f) {
         fs::create_symlink("/proc/self/fd/1", f / "out.csv");
         return std::string("out.csv");
     },
     ">stdout 2>stderr",
     [](const fs::path& f, const std::string& table, const std::string& csv) {
         EXPECT_EQ(FileText(f / "stdout"), table + csv);
         ASSERT_TRUE(fs::is_symlink(f / "out.csv"));
         EXPECT_EQ(fs::read_symlink(f / "out.csv"), "/proc/self/fd/1");
     }},
    {"DevFd1ThatIsAPipe", [](const fs::path&) { return std::string("/dev/fd/1"); }, "2>stderr | cat >stdout",
     [](const fs::path& f, const std::string& table, const std::string& csv) {
         EXPECT_EQ(FileText(f / "stdout"), table + csv);
     }},
    {"NamedPipe",
     [](const fs::path& f) {
         EXPECT_EQ(::mkfifo((f / "pipe").c_str(), 0600), 0);
         return std::string("pipe");
     },
     // A reader of the pipe runs beside the batch.
     "2>stderr >stdout & cat pipe >received; wait $!",
     [](const fs::path& f, const std::string& table, const std::string& csv) {
         EXPECT_TRUE(fs::is_fifo(f / "pipe"));
         EXPECT_EQ(FileText(f / "received"), csv);
         EXPECT_EQ(FileText(f / "stdout"), table);
     }},
    {"Dash", [](const fs::path&) { return std::string("-"); }, ">stdout 2>stderr",
     [](const fs::path& f, const std::string& table, const std::string& csv) {
         EXPECT_EQ(FileText(f / "stdout"), table + csv);
         EXPECT_EQ(Entries(f), (std::vector<std::string>{"a.kst", "stderr", "stdout"}));
     }},
};

INSTANTIATE_TEST_SUITE_P(Targets, OutputKinds, ::testing::ValuesIn(kOutputKinds),
                         [](const ::testing::TestParamInfo<OutputKind>& param) {
                             return std::string(param.param.name);
                         });

// /dev/null, in a private mount namespace: the device is bound onto a file of
// the test folder, so that even a rename that came back could replace only that.
TEST_F(BatchFiles, DeviceIsWrittenIntoAndStaysADevice) {
    if (Shell("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no private mount namespace (unshare -rm)";
    WriteText(folder_ / "null", "");
    const std::string inside = "mount --bind /dev/null null && test -c null || exit 77; " + kProgram +
                               " --csv null -o null a.kst >stdout 2>stderr; s=$?; test -c null || s=99; exit $s";
    const int status = Shell("cd " + Quoted(folder_) + " && unshare -rm sh -c \"" + inside + "\"");
    if (status == 77) GTEST_SKIP() << "no bind mount of /dev/null in a private mount namespace";
    EXPECT_EQ(status, 0) << FileText(folder_ / "stderr");
    EXPECT_EQ(FileText(folder_ / "stdout"), table_);
    EXPECT_EQ(FileText(folder_ / "null"), "");  // the file under the device was never touched
    EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"a.kst", "null", "stderr", "stdout"}));
}

// Several outputs share standard output in the order of the help.
TEST_F(BatchFiles, EveryOutputToStandardOutputInTheOrderOfTheHelp) {
    ASSERT_EQ(Batch("--profiles - --csv /dev/fd/1 -o - a.kst"), 0) << FileText(folder_ / "stderr");
    const std::string out = FileText(folder_ / "stdout");
    ASSERT_TRUE(out.starts_with(table_ + "##########"));
    const std::size_t csv = out.find(csv_);
    ASSERT_NE(csv, std::string::npos);
    EXPECT_EQ(out.substr(csv + csv_.size(), 28), "step,depth_m,displacement_m\n");
    EXPECT_NE(out.find("#  File Name\na.kst,\n"), std::string::npos);  // -o names the problem after its input
    // With several inputs, each file's table is followed by its own outputs.
    fs::copy_file(input_, folder_ / "b.kst");
    ASSERT_EQ(Batch("--csv - a.kst b.kst"), 0) << FileText(folder_ / "stderr");
    std::string second = table_;
    second.replace(0, std::string("# a.kst").size(), "# b.kst");
    EXPECT_EQ(FileText(folder_ / "stdout"), table_ + csv_ + second + csv_);
}

TEST_F(BatchFiles, DashAsInputReadsStandardInput) {
    EXPECT_EQ(Batch("-o from-stdin.kst -", "<a.kst >stdout 2>stderr"), 0) << FileText(folder_ / "stderr");
    std::string expected = table_;
    expected.replace(0, std::string("# a.kst").size(), "# -");
    EXPECT_EQ(FileText(folder_ / "stdout"), expected);
    EXPECT_NE(FileText(folder_ / "from-stdin.kst").find("\nfrom-stdin.kst,\n"), std::string::npos);
}

// ------------------------------------------------------------------ hostile inputs

struct HostileInput {
    const char* name;
    std::function<std::string(const fs::path& folder)> prepare;  // gives the input's path, "" to skip
    const char* message;                                         // after "kst99-batch: PATH: "
};

void PrintTo(const HostileInput& c, std::ostream* os) { *os << c.name; }

class HostileInputs : public BatchFiles, public ::testing::WithParamInterface<HostileInput> {};

TEST_P(HostileInputs, AreNamedRefusedAndChangeNothing) {
    const std::string path = GetParam().prepare(folder_);
    if (path.empty()) GTEST_SKIP() << "this machine has no such input";
    fs::create_directories(folder_ / "out");
    const auto before = fs::exists(path) && fs::is_regular_file(path) ? FileText(path) : std::string();
    EXPECT_EQ(Batch("-o out --csv out --profiles out '" + path + "'"), 3);
    EXPECT_EQ(FileText(folder_ / "stderr"), "kst99-batch: " + path + ": " + GetParam().message + "\n");
    EXPECT_EQ(FileText(folder_ / "stdout"), "# " + path + "\nnot read\n");
    EXPECT_TRUE(fs::is_empty(folder_ / "out"));
    if (fs::is_regular_file(path)) {
        EXPECT_EQ(FileText(path), before);
    }
}

const HostileInput kHostileInputs[] = {
    {"Program", [](const fs::path&) { return fs::exists("/bin/ls") ? std::string("/bin/ls") : std::string(); },
     "not a KST99 data file"},
    {"Picture",
     [](const fs::path& f) {
         WriteText(f / "picture.kst", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20));
         return (f / "picture.kst").string();
     },
     "not a KST99 data file"},
    {"DataFileWithANul",
     [](const fs::path& f) {
         WriteText(f / "nul.kst", NewProblemText() + std::string(1, '\0'));
         return (f / "nul.kst").string();
     },
     "not a KST99 data file"},
    {"EndlessZeros", [](const fs::path&) { return std::string("/dev/zero"); },
     "not a KST99 data file: it is larger than 64 MiB"},
    {"LargerThan64MiB",
     [](const fs::path& f) {
         WriteText(f / "huge.kst", NewProblemText());
         fs::resize_file(f / "huge.kst", (std::uintmax_t{64} << 20) + 1);
         return (f / "huge.kst").string();
     },
     "not a KST99 data file: it is larger than 64 MiB"},
    {"CountsAboveAMillion",
     [](const fs::path& f) {
         std::string text = NewProblemText();
         text.replace(text.find("       3,       20,"), 18, "       3,  5000000,");
         WriteText(f / "counts.kst", text);
         return (f / "counts.kst").string();
     },
     "not a KST99 data file: its counts call for more than one million records"},
    {"UnreadableMemory", [](const fs::path&) { return std::string("/proc/self/mem"); },
     "cannot be read: Input/output error"},
    {"Folder",
     [](const fs::path& f) {
         fs::create_directories(f / "folder.kst");
         return (f / "folder.kst").string();
     },
     "is a folder, not a data file"},
    {"Missing", [](const fs::path& f) { return (f / "missing.kst").string(); },
     "cannot be read: No such file or directory"},
    {"Truncated",
     [](const fs::path& f) {
         const std::string text = NewProblemText();
         WriteText(f / "short.kst", text.substr(0, text.size() / 2));
         return (f / "short.kst").string();
     },
     "not a complete data file (it ends before the last record its counts call for); not analysed"},
};

INSTANTIATE_TEST_SUITE_P(Inputs, HostileInputs, ::testing::ValuesIn(kHostileInputs),
                         [](const ::testing::TestParamInfo<HostileInput>& param) {
                             return std::string(param.param.name);
                         });

// ------------------------------------------------------------------ corrections and exit status

// The new problem with 12 layers and one force written with a D exponent.
std::string CorrectedFileText() {
    std::string text = NewProblemText();
    text.replace(text.find("       3,       20,"), 18, "      12,       20,");
    text.replace(text.find("     1,     200.000,"), 20, "     1,      2.0D02,");
    const std::string layer = "     3,   10.000,   10.000,   10.000,    0.100,    0.020,\n";
    std::string more;
    for (int i = 4; i <= 12; ++i) {
        std::string line = layer;
        line.replace(0, 6, (i < 10 ? "     " : "    ") + std::to_string(i));
        more += line;
    }
    return text.replace(text.find(layer) + layer.size(), 0, more);
}

struct ExitCase {
    const char* name;
    std::vector<std::string> arguments;  // "IN/" stands for the test folder
    int status;
    std::vector<std::string> errorLines;  // lines standard error must hold
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ExitStatus : public ::testing::TestWithParam<ExitCase> {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("kst99-batch-exit-" + std::to_string(::getpid()) + "-" + std::string(GetParam().name));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        WriteText(folder_ / "good.kst", NewProblemText());
        WriteText(folder_ / "corrected.kst", CorrectedFileText());
        Problem weak;
        InitNewProblem(weak);
        weak.stepCount = 2;
        weak.stepForce[2] = 2351.0;  // beyond the capacity of 2350 kN
        std::ostringstream text;
        WriteDataFile(weak, text);
        WriteText(folder_ / "weak.kst", text.str());
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_P(ExitStatus, TellsWhatHappened) {
    std::vector<std::string> arguments;
    for (std::string argument : GetParam().arguments) {
        if (argument.starts_with("IN/")) argument = (folder_ / argument.substr(3)).string();
        arguments.push_back(argument);
    }
    std::ostringstream out, err;
    const std::vector<BatchOutputKind> kinds = StandardBatchOutputs();
    EXPECT_EQ(RunBatch(arguments, kinds, out, err), GetParam().status);
    for (std::string line : GetParam().errorLines) {
        for (std::size_t at = line.find("IN/"); at != std::string::npos; at = line.find("IN/", at))
            line.replace(at, 3, folder_.string() + "/");
        EXPECT_NE(err.str().find(line + "\n"), std::string::npos) << line << "\n" << err.str();
    }
}

const ExitCase kExitCases[] = {
    {"Completed", {"IN/good.kst"}, 0, {}},
    {"Abandoned",
     {"IN/weak.kst", "IN/good.kst"},
     1,
     {"IN/weak.kst: step 2: Error : Total resistance practically zero."}},
    {"Usage", {"--bogus", "IN/good.kst"}, 2, {"kst99-batch: unknown option '--bogus'"}},
    {"NotRead",
     {"IN/missing.kst", "IN/good.kst"},
     3,
     {"kst99-batch: IN/missing.kst: cannot be read: No such file or directory"}},
    {"NotReadWinsOverAbandoned", {"IN/weak.kst", "IN/missing.kst"}, 3, {}},
    {"OutputNotWritten",
     {"-o", "IN/no/such/folder.kst", "IN/good.kst"},
     3,
     {"kst99-batch: IN/good.kst: -o output 'IN/no/such/folder.kst' not written: No such file or directory"}},
    {"CorrectionsAreWarnings",
     {"IN/corrected.kst"},
     0,
     {"IN/corrected.kst: warning: the file holds 12 layers; layers 11 to 12 are ignored",
      "IN/corrected.kst: warning: line 23: the value '2.0D02' is read as 2"}},
    {"StrictRefusesCorrections",
     {"--strict", "IN/corrected.kst", "IN/good.kst"},
     3,
     {"IN/corrected.kst: warning: the file holds 12 layers; layers 11 to 12 are ignored",
      "kst99-batch: IN/corrected.kst: not analysed: the file needed corrections and --strict is given"}},
    {"StrictAcceptsWhatTheProgramWrites", {"--strict", "IN/good.kst"}, 0, {}},
};

INSTANTIATE_TEST_SUITE_P(Runs, ExitStatus, ::testing::ValuesIn(kExitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& param) { return std::string(param.param.name); });

// A file refused under --strict is not analysed: its outputs are not written,
// and its place in the output says so.
TEST_F(BatchFiles, StrictWritesNothingForACorrectedFile) {
    WriteText(folder_ / "corrected.kst", CorrectedFileText());
    fs::create_directories(folder_ / "out");
    EXPECT_EQ(Batch("--strict -o out --csv out corrected.kst a.kst"), 3);
    EXPECT_EQ(FileText(folder_ / "stdout"), "# corrected.kst\nnot read\n" + table_);
    EXPECT_EQ(Entries(folder_ / "out"), (std::vector<std::string>{"a.csv", "a.kst"}));
    // Without --strict the corrected file is analysed: as ten layers.
    EXPECT_EQ(Batch("corrected.kst"), 0);
    EXPECT_TRUE(FileText(folder_ / "stdout").ends_with("completed\n"));
}

}  // namespace
}  // namespace kst
