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
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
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
    EXPECT_EQ(out.substr(csv + csv_.size(), 43), "step,depth_m,displacement_m,axial_force_kN\n");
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
     {"kst99-batch: IN/weak.kst: step 2: Error : Total resistance practically zero. No equilibrium possible. "
      "Insufficient strength. No output given."}},
    {"Usage", {"--bogus", "IN/good.kst"}, 2, {"kst99-batch: unknown option '--bogus'"}},
    {"NotRead",
     {"IN/missing.kst", "IN/good.kst"},
     3,
     {"kst99-batch: IN/missing.kst: cannot be read: No such file or directory"}},
    {"NotReadWinsOverAbandoned", {"IN/weak.kst", "IN/missing.kst"}, 3, {}},
    {"MissingFolderOfAnOutput",
     {"-o", "IN/no/such/folder.kst", "IN/good.kst"},
     2,
     {"kst99-batch: no such folder: 'IN/no/such'"}},
    {"MissingFolderOfACallOutput",
     {"--summary", "IN/no/such/s.csv", "IN/good.kst"},
     2,
     {"kst99-batch: no such folder: 'IN/no/such'"}},
    {"OutputNotWritten",
     {"-o", "IN/good.kst/folder.kst", "IN/good.kst"},
     2,
     {"kst99-batch: no such folder: 'IN/good.kst'"}},
    {"OptionWithAnEmptyArgument", {"--csv=", "IN/good.kst"}, 2, {"kst99-batch: option --csv needs an argument"}},
    {"ResumeNeedsADatabase", {"--resume", "IN/good.kst"}, 2, {"kst99-batch: option --resume needs --db"}},
    {"NullNeedsAList", {"-0", "IN/good.kst"}, 2, {"kst99-batch: option --null needs --files-from"}},
    {"CorrectionsAreWarnings",
     {"IN/corrected.kst"},
     0,
     {"kst99-batch: IN/corrected.kst: warning: the file holds 12 layers; layers 11 to 12 are ignored",
      "kst99-batch: IN/corrected.kst: warning: line 23: the value '2.0D02' is read as 2"}},
    {"StrictRefusesCorrections",
     {"--strict", "IN/corrected.kst", "IN/good.kst"},
     3,
     {"kst99-batch: IN/corrected.kst: warning: the file holds 12 layers; layers 11 to 12 are ignored",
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

// ------------------------------------------------------------------ what a replacement may not do

// A file the user may not write is not replaced, as a shell's '>' refuses it,
// although the folder would allow the rename. Run as user nobody on a
// root-owned file in a folder of this test's own.
TEST_F(BatchFiles, FileTheUserMayNotWriteIsNotReplaced) {
    if (::geteuid() != 0 || Shell("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "needs root and setpriv";
    const fs::path open = folder_ / "open";
    fs::create_directories(open);
    fs::permissions(open, fs::perms::all);
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    WriteText(open / "in.kst", NewProblemText());
    WriteText(open / "out.kst", "old\n");
    fs::permissions(open / "out.kst", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(Shell("cd " + Quoted(open) + " && setpriv --reuid=nobody --regid=nogroup --clear-groups " + kProgram +
                    " -o out.kst in.kst >stdout.txt 2>stderr.txt"),
              3);
    EXPECT_NE(FileText(open / "stderr.txt").find("'out.kst' not written: Permission denied\n"), std::string::npos)
        << FileText(open / "stderr.txt");
    EXPECT_EQ(FileText(open / "out.kst"), "old\n");
    struct stat status {};
    ASSERT_EQ(::stat((open / "out.kst").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0u);
    for (const std::string& entry : Entries(open)) EXPECT_FALSE(entry.starts_with(".kst99-")) << entry;
}

// A file with several names is replaced under the name given, with a warning
// that the others keep the old text.
TEST_F(BatchFiles, HardLinkedOutputIsReplacedWithAWarning) {
    WriteText(folder_ / "out.csv", "old\n");
    fs::create_hard_link(folder_ / "out.csv", folder_ / "other.csv");
    EXPECT_EQ(Batch("--csv out.csv a.kst"), 0);
    EXPECT_EQ(FileText(folder_ / "out.csv"), csv_);
    EXPECT_EQ(FileText(folder_ / "other.csv"), "old\n");
    EXPECT_EQ(FileText(folder_ / "stderr"),
              "kst99-batch: out.csv: warning: it has 1 other name (hard links), which keep the old text\n");
}

// An output that reaches an input through a descriptor, and a file output
// that is standard output itself, are refused before anything is written.
TEST_F(BatchFiles, OutputsThatAliasAnInputOrStandardOutputAreRefused) {
    const std::string before = FileText(input_);
    struct Case {
        const char* arguments;
        const char* redirection;
        const char* refusal;
    };
    for (const Case& c : {Case{"-o /dev/fd/3 a.kst", "3<>a.kst >stdout 2>stderr",
                               "kst99-batch: refused: -o output '/dev/fd/3' would overwrite the input 'a.kst'\n"},
                          Case{"--csv out.csv a.kst", ">out.csv 2>stderr",
                               "kst99-batch: refused: --csv output 'out.csv' would overwrite standard output\n"}}) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(Batch(c.arguments, c.redirection), 2);
        EXPECT_EQ(FileText(folder_ / "stderr"), c.refusal);
        EXPECT_EQ(FileText(input_), before);
    }
    EXPECT_EQ(FileText(folder_ / "out.csv"), "");  // the shell's own '>' emptied it; the batch wrote nothing
}

// The temporaries of a run that has ended (killed, power loss) go with the
// next run that writes into their folder; anything else stays.
TEST_F(BatchFiles, TemporariesOfEndedRunsAreRemoved) {
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    fs::create_directories(folder_ / "out");
    const std::string stale = ".kst99-" + std::to_string(ended) + "-AbC123";
    WriteText(folder_ / "out" / stale, "half a table");
    WriteText(folder_ / "out" / ".kst99-notes", "not ours");
    WriteText(folder_ / "out" / ".kst99-Xy12ab", "made before names held a process id");
    EXPECT_EQ(Batch("--csv out a.kst"), 0);
    EXPECT_EQ(Entries(folder_ / "out"), (std::vector<std::string>{".kst99-Xy12ab", ".kst99-notes", "a.csv"}));
}

// A closed standard output is an output failure: exit 3, also with other outputs.
TEST_F(BatchFiles, ClosedPipeIsAnOutputFailure) {
    // More step tables than a pipe holds, so that the writing meets the closed pipe.
    std::string list;
    for (int i = 0; i < 300; ++i) list += "a.kst\n";
    WriteText(folder_ / "list.txt", list);
    fs::create_directories(folder_ / "out");
    for (const char* arguments : {"--files-from list.txt", "--summary out/summary.csv --files-from list.txt"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(Shell("cd " + Quoted(folder_) + " && { " + kProgram + " " + arguments +
                        " 2>stderr; echo $? >status; } | head -c 1 >/dev/null"),
                  0);
        EXPECT_EQ(FileText(folder_ / "status"), "3\n") << FileText(folder_ / "stderr");
        for (const std::string& entry : Entries(folder_ / "out")) EXPECT_FALSE(entry.starts_with(".kst99-"));
    }
}

// ------------------------------------------------------------------ studies

// A study of many inputs in a folder of its own, run as a child process of
// this test, so that signals go to that child alone.
class Study : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder_ = fs::temp_directory_path() / ("kst99-study-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "in");
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Writes `count` variants of the new problem (loads 80..100 %) and their list.
    void MakeInputs(int count) {
        std::ofstream list(folder_ / "list.txt", std::ios::binary);
        for (int i = 0; i < count; ++i) {
            Problem problem;
            InitNewProblem(problem);
            for (double& force : problem.stepForce) force *= 1.0 - 0.002 * (i % 100);
            const std::string name = "in/pile-" + std::to_string(i) + ".kst";
            std::ostringstream text;
            WriteDataFile(problem, text);
            WriteText(folder_ / name, text.str());
            list << name << '\n';
        }
    }

    // Starts the program in the study folder with `arguments`, its standard
    // output and error into files there.
    pid_t Start(const std::vector<std::string>& arguments, const std::string& tag = "run") {
        const std::string out = (folder_ / (tag + ".out")).string(), err = (folder_ / (tag + ".err")).string();
        fs::remove(out);
        fs::remove(err);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(folder_.c_str()) != 0) ::_exit(126);
            std::freopen(out.c_str(), "w", stdout);
            std::freopen(err.c_str(), "w", stderr);
            std::vector<char*> argv = {const_cast<char*>(kProgram.c_str())};
            for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv(kProgram.c_str(), argv.data());
            ::_exit(127);
        }
        return pid;
    }
    int Wait(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
    // Runs to the end and gives the exit status.
    int RunToEnd(const std::vector<std::string>& arguments, const std::string& tag = "run") {
        const int status = Wait(Start(arguments, tag));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Starts a run, waits until `begun` (at most 4 s), then sends `signal`.
    int Interrupt(const std::vector<std::string>& arguments, int signal, const std::function<bool()>& begun) {
        const pid_t pid = Start(arguments);
        for (int i = 0; i < 400 && !begun(); ++i) ::usleep(10000);
        ::kill(pid, signal);
        return Wait(pid);
    }
    // Whether the run has written at least 40 lines to standard output.
    bool Written() { return Lines(FileText(folder_ / "run.out")) >= 40; }
    static std::size_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

    // The text the sqlite3 shell gives for `query` on the database `name`.
    std::string Sql(const std::string& name, const std::string& query) {
        const fs::path result = folder_ / "query.txt", sql = folder_ / "query.sql";
        WriteText(sql, query + ";\n");
        Shell("sqlite3 " + Quoted(folder_ / name) + " <" + Quoted(sql) + " >" + Quoted(result) + " 2>&1");
        return FileText(result);
    }
    // Everything a study holds, in an order that does not depend on the row ids.
    std::string Content(const std::string& name) {
        return Sql(name,
                   "SELECT i.name, i.sha256, i.detail, i.outcome, i.last_step, i.message, i.warnings, i.elements, "
                   "i.capacity_compression_kN, i.capacity_tension_kN, i.max_force_kN, i.displacement_at_max_force_m, "
                   "i.max_displacement_m, i.final_force_kN, i.final_displacement_m, i.shaft_force_at_max_kN, "
                   "i.point_force_at_max_kN, i.steps_not_converged, i.passes, "
                   "(SELECT group_concat(s.step || ':' || s.force_kN || ':' || s.displacement_m || ':' || s.passes) "
                   " FROM steps s WHERE s.input = i.id) FROM inputs i ORDER BY i.name");
    }
    // Inputs listed whose steps are not all there: none, whenever the program stopped.
    std::string Incomplete(const std::string& name) {
        return Sql(name,
                   "SELECT name FROM inputs i WHERE outcome != 'not read' AND "
                   "(SELECT count(*) FROM steps s WHERE s.input = i.id) != i.last_step + 1");
    }
    std::vector<std::string> Temporaries(const fs::path& folder) {
        std::vector<std::string> found;
        for (const std::string& entry : Entries(folder))
            if (entry.starts_with(".kst99-")) found.push_back(entry);
        return found;
    }

    fs::path folder_;
};

// Inputs beyond those planned before the run are planned as they are taken:
// an output that would overwrite an input taken later, or another output, stops
// the run there; the inputs before are written and the outputs of the whole
// call keep their old text.
TEST_F(Study, ConflictFarDownTheListStopsTheRunThere) {
    MakeInputs(1100);
    const std::string names = FileText(folder_ / "list.txt");
    struct Case {
        const char* option;
        const char* extra;  // the 1101st input
        const char* refusal;
    };
    for (const Case& c :
         {Case{"-o", "out/pile-0.kst",
               "kst99-batch: refused: the input 'out/pile-0.kst' would be overwritten by the -o output of "
               "'in/pile-0.kst'\n"
               "kst99-batch: refused: -o output 'out/pile-0.kst' would overwrite the -o output of 'in/pile-0.kst'\n"},
          Case{"--csv", "in/pile-7.kst",
               "kst99-batch: refused: --csv output 'out/pile-7.csv' would overwrite the --csv output of "
               "'in/pile-7.kst'\n"}}) {
        SCOPED_TRACE(c.option);
        fs::remove_all(folder_ / "out");
        fs::create_directories(folder_ / "out");
        WriteText(folder_ / "out/summary.csv", "old\n");
        WriteText(folder_ / "list.txt", names + c.extra + "\n");
        EXPECT_EQ(RunToEnd({"-j", "4", c.option, "out", "--summary", "out/summary.csv", "--files-from", "list.txt"}),
                  2);
        EXPECT_EQ(FileText(folder_ / "run.err"),
                  std::string(c.refusal) + "kst99-batch: stopped after 1100 of 1101 files\n");
        EXPECT_EQ(FileText(folder_ / "out/summary.csv"), "old\n");
        EXPECT_EQ(Temporaries(folder_ / "out"), std::vector<std::string>{});
        EXPECT_EQ(Entries(folder_ / "out").size(), 1101u);  // the summary and one output per input written
    }
}

// --table, --db and --summary of a list of inputs, by lines and by NULs, hold
// the same inputs in the same order.
TEST_F(Study, TableDatabaseAndListsAgree) {
    MakeInputs(30);
    WriteText(folder_ / "list.txt", FileText(folder_ / "list.txt") + "in/missing.kst\n");
    std::string nul = FileText(folder_ / "list.txt");
    std::replace(nul.begin(), nul.end(), '\n', '\0');
    WriteText(folder_ / "list0.txt", nul);
    struct Case {
        const char* name;
        std::vector<std::string> list;
    };
    for (const Case& c : {Case{"lines", {"--files-from", "list.txt"}}, Case{"nul", {"-0", "--files-from=list0.txt"}},
                          Case{"stdin", {"--files-from", "-"}}}) {
        SCOPED_TRACE(c.name);
        fs::remove(folder_ / "s.sqlite");
        std::vector<std::string> arguments = {"-j", "3", "--table", "t.csv", "--summary", "s.csv", "--db", "s.sqlite"};
        arguments.insert(arguments.end(), c.list.begin(), c.list.end());
        if (std::string(c.name) == "stdin") {
            ASSERT_EQ(Shell("cd " + Quoted(folder_) + " && " + kProgram +
                            " --table t.csv --summary s.csv --db s.sqlite --files-from - <list.txt >run.out 2>run.err"),
                      3);
        } else {
            ASSERT_EQ(RunToEnd(arguments), 3) << FileText(folder_ / "run.err");
        }
        const std::string table = FileText(folder_ / "t.csv");
        EXPECT_EQ(Lines(table), 1u + 30u * 21u);
        EXPECT_TRUE(table.starts_with("file,step,force_kN,displacement_m,passes\nin/pile-0.kst,0,0,0,0\n"));
        EXPECT_NE(table.find("\nin/pile-29.kst,20,0,"), std::string::npos);
        EXPECT_EQ(Lines(FileText(folder_ / "s.csv")), 32u);
        EXPECT_EQ(Sql("s.sqlite", "PRAGMA integrity_check; PRAGMA user_version; PRAGMA journal_mode;"), "ok\n1\nwal\n");
        EXPECT_EQ(Sql("s.sqlite", "SELECT count(*), sum(outcome = 'not read') FROM inputs"), "31|1\n");
        EXPECT_EQ(Sql("s.sqlite", "SELECT count(*) FROM steps"), "630\n");
        EXPECT_EQ(Incomplete("s.sqlite"), "");
        // The same bytes are named by the same digest.
        EXPECT_EQ(Sql("s.sqlite", "SELECT count(DISTINCT sha256) FROM inputs WHERE name LIKE 'in/pile-%'"), "30\n");
    }
    // --db-detail: every node and element of every step.
    fs::remove(folder_ / "s.sqlite");
    ASSERT_EQ(RunToEnd({"--db", "s.sqlite", "--db-detail", "in/pile-0.kst"}), 0);
    EXPECT_EQ(Sql("s.sqlite", "SELECT count(*) FROM nodes; SELECT count(*) FROM elements;"), "20020\n20000\n");
    EXPECT_EQ(Sql("s.sqlite", "SELECT axial_force_kN FROM nodes WHERE step = 10 AND node = 0"), "2000.0\n");
}

// SIGKILL at any moment leaves a database that passes its check and holds
// every input it lists completely; --resume then analyses only the rest and
// gives what one run gives.
TEST_F(Study, ResumeAfterKillGivesWhatOneRunGives) {
    MakeInputs(1500);
    ASSERT_EQ(RunToEnd({"-j", "2", "--db", "whole.sqlite", "--files-from", "list.txt"}), 0);
    const std::string whole = Content("whole.sqlite");
    ASSERT_EQ(Lines(whole), 1500u);
    const int status = Interrupt({"-j", "2", "--db", "cut.sqlite", "--files-from", "list.txt"}, SIGKILL, [&] {
        return fs::exists(folder_ / "cut.sqlite") && Sql("cut.sqlite", "SELECT count(*) > 0 FROM inputs") == "1\n";
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(Sql("cut.sqlite", "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(Incomplete("cut.sqlite"), "");
    const std::string listed = Sql("cut.sqlite", "SELECT count(*) FROM inputs");
    EXPECT_LT(std::stoi(listed), 1500) << "the run ended before it was killed";

    ASSERT_EQ(RunToEnd({"-j", "2", "--db", "cut.sqlite", "--resume", "--files-from", "list.txt"}, "resume"), 0);
    EXPECT_EQ(Content("cut.sqlite"), whole);
    // The inputs of the first run are not analysed again.
    const std::string resumed = FileText(folder_ / "resume.out");
    EXPECT_NE(resumed.find("# in/pile-0.kst\nin the study database: completed\n"), std::string::npos);
    EXPECT_NE(resumed.find("# in/pile-1499.kst\n     0,"), std::string::npos);
    // An input whose bytes changed is analysed again.
    WriteText(folder_ / "in/pile-0.kst", FileText(folder_ / "in/pile-1.kst"));
    ASSERT_EQ(RunToEnd({"--db", "cut.sqlite", "--resume", "in/pile-0.kst"}, "changed"), 0);
    EXPECT_TRUE(FileText(folder_ / "changed.out").ends_with("completed\n"));
}

// SIGINT, SIGTERM and SIGHUP: the files written are whole, the outputs of the
// whole call keep their old text, no temporary file is left, the run says
// how far it came and ends by the signal.
TEST_F(Study, InterruptLeavesNoHalfWrittenOutput) {
    MakeInputs(1500);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::remove_all(folder_ / "out");
        fs::create_directories(folder_ / "out");
        WriteText(folder_ / "out/summary.csv", "old\n");
        fs::remove(folder_ / "study.sqlite");
        const int status = Interrupt({"-j", "2", "--csv", "out", "--summary", "out/summary.csv", "--db", "study.sqlite",
                                      "--files-from", "list.txt"},
                                     signal, [&] { return Written(); });
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        const std::string err = FileText(folder_ / "run.err");
        std::smatch match;
        ASSERT_TRUE(
            std::regex_search(err, match, std::regex("kst99-batch: interrupted after ([0-9]+) of 1500 files\n")))
            << err;
        const std::size_t written = std::stoul(match[1]);
        EXPECT_LT(written, 1500u);
        EXPECT_EQ(FileText(folder_ / "out/summary.csv"), "old\n");
        EXPECT_EQ(Temporaries(folder_ / "out"), std::vector<std::string>{});
        // Every input written has its whole table, and no other has one.
        EXPECT_EQ(Entries(folder_ / "out").size(), written + 1);
        for (const std::string& entry : Entries(folder_ / "out")) {
            if (entry == "summary.csv") continue;
            EXPECT_EQ(Lines(FileText(folder_ / "out" / entry)), 22u) << entry;
        }
        const std::string tables = FileText(folder_ / "run.out");
        EXPECT_EQ(std::count(tables.begin(), tables.end(), '#'), static_cast<long>(written));
        // The study holds the inputs written, each whole, and is closed.
        EXPECT_EQ(Sql("study.sqlite", "PRAGMA integrity_check; SELECT count(*) FROM inputs"),
                  "ok\n" + std::to_string(written) + "\n");
        EXPECT_EQ(Incomplete("study.sqlite"), "");
        EXPECT_FALSE(fs::exists(folder_ / "study.sqlite-wal"));
    }
}

}  // namespace
}  // namespace kst
