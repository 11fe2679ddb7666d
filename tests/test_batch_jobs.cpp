// Several files at a time: whatever -j N is, standard output, standard error,
// every output file and the exit status are those of one file after another,
// and the progress line shows only on a terminal. Every case works in a
// temporary folder of its own; the terminal is a pseudo-terminal the test
// opens itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/Batch.h"
#include "app/Examples.h"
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

class BatchJobs : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("kst99-batch-jobs-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "in");
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Add(const std::string& name, const std::string& text) {
        const fs::path path = folder_ / "in" / name;
        WriteText(path, text);
        return path.string();
    }

    // Piles of several lengths, loads and meshes, the examples, and a file
    // whose last step is beyond the pile's capacity: `count` files in all.
    std::vector<std::string> AnalysableFiles(int count) {
        std::vector<std::string> inputs;
        for (const ExampleFile& example : ExampleFiles()) {
            Problem problem;
            InitNewProblem(problem);
            example.make(problem);
            inputs.push_back(Add(example.name, DataFileText(problem)));
        }
        Problem weak;
        InitNewProblem(weak);
        weak.stepCount = 2;
        weak.stepForce[1] = 1000.0;
        weak.stepForce[2] = 2351.0;
        inputs.push_back(Add("weak.kst", DataFileText(weak)));
        for (int i = 0; static_cast<int>(inputs.size()) < count; ++i) {
            Problem problem;
            InitNewProblem(problem);
            problem.elementCount = 10 + 37 * i;
            problem.stepCount = 3 + i % 7;
            for (int s = 1; s <= problem.stepCount; ++s) problem.stepForce[s] = 90.0 * s + 13.0 * i;
            problem.layerThickness[0] = 4.0 + 0.5 * i;
            inputs.push_back(Add("pile-" + std::to_string(i) + ".kst", DataFileText(problem)));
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
        return Add("edited.kst", text);
    }

    // Runs the batch in-process; gives the exit status, keeps both streams.
    int Run(std::vector<std::string> arguments) {
        std::ostringstream out, err;
        const std::vector<BatchOutputKind> kinds = StandardBatchOutputs();
        const int status = RunBatch(arguments, kinds, out, err);
        out_ = out.str();
        err_ = err.str();
        return status;
    }

    fs::path folder_;
    std::string out_;
    std::string err_;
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
    mixed.insert(mixed.begin() + 1, (folder_ / "in" / "missing.kst").string());
    mixed.insert(mixed.begin() + 7, (folder_ / "in").string());  // a folder
    mixed.insert(mixed.begin() + 12, Add("binary.kst", std::string("KST\0\x01", 5)));
    mixed.push_back((folder_ / "in" / "missing-too.kst").string());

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

// ------------------------------------------------------------------ the program

// Runs the program with `arguments` in `folder`, its standard output into the
// file "stdout" there and its standard error into a pseudo-terminal when
// `terminal`, else into a pipe; gives what standard error received.
std::string RunWithStandardError(const fs::path& folder, const std::vector<std::string>& arguments, bool terminal,
                                 int& status) {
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
    std::vector<std::string> words = {kProgram};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int stdoutFile = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (stdoutFile < 0 || ::dup2(stdoutFile, 1) < 0 || ::dup2(writing, 2) < 0 || ::chdir(folder.c_str()) != 0)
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
    bool shown;
};

TEST_F(BatchJobs, ProgressOnlyOnATerminalAndForLongRuns) {
    const std::vector<ProgressCase> cases = {
        {"long run on a terminal", 25, true, true},
        {"long run into a pipe", 25, false, false},
        {"short run on a terminal", 20, true, false},
    };
    const std::vector<std::string> all = AnalysableFiles(25);
    std::string table;  // standard output: the same in every case of the same files
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"-j", "4"};
        arguments.insert(arguments.end(), all.begin(), all.begin() + c.files);
        int status = -1;
        std::string err = RunWithStandardError(folder_, arguments, c.terminal, status);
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
        if (c.files == 25) {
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
        WriteText(folder_ / "stdin", input);
        const std::string command = "cd '" + folder_.string() + "' && " + kProgram + " -j " + jobs + " - '" + files[1] +
                                    "' - '" + files[2] + "' <stdin >out 2>err";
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

}  // namespace
}  // namespace kst
