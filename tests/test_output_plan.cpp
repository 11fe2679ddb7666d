// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The inputs of a batch call as the run reads them, and the plan of its
// outputs: which names come out, and which outputs are refused because they
// would replace an input or another output. Each case works in a temporary
// folder of its own; descriptors are reached through /dev/fd/N of files and
// pipes the case made itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/BatchOutputs.h"
#include "app/InputList.h"
#include "app/OutputPlan.h"
#include "datafile/FileAccess.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

// Checks the names an InputList gives back and the verdicts an OutputPlan reaches about them, on
// real files, links, pipes and FIFOs. A list is opened once and then read by count, by index or
// through cursors. The planning tests hand that opened list to a plan and call Plan once for each
// input, in list order, with its index and name. A verdict is read in two places: the return value
// of Plan and the text gathered in Refusals(). Files, links and descriptors must be in place
// before the plan is asked about them, and descriptors must stay open until it has answered.
class Folder {
public:
    // mkdtemp writes the chosen name over the six X's in place, so the pattern has to be a
    // modifiable string and not a literal.
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "kst99-plan-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    // remove_all deletes a symbolic link itself and does not follow it.
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }
    // The name may hold folders, as in "in/a.kst"; missing ones are created first. The stream is a
    // temporary, closed at the end of its statement, so the text is in the file before the path is
    // returned. Binary mode keeps CR, LF and NUL bytes as given.
    std::string Write(const std::string& name, const std::string& text) const {
        const fs::path path = path_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

private:
    fs::path path_;
};

// Starts a cursor of its own on each call, so it reads the whole list whatever other cursors have
// done.
std::vector<std::string> AllNames(const InputList& list) {
    std::vector<std::string> names;
    InputList::Cursor cursor = list.Begin();
    std::string name;
    while (cursor.Next(name)) names.push_back(name);
    return names;
}

// The expected names must not be empty, because the test takes the last of them with back().
struct ListCase {
    const char* name;
    std::vector<std::string> given;
    std::string text;  // of the list; empty: no list
    bool nullSeparated;
    std::vector<std::string> names;
};

TEST(InputList, NamesOfArgumentsAndList) {
    // The NUL-separated text is built with its length, 14 = 7 + 1 + 5 + 1, because a plain literal
    // would end at its first NUL.
    const std::vector<ListCase> cases = {
        {"arguments only", {"a.kst", "-"}, "", false, {"a.kst", "-"}},
        {"lines, an empty one skipped, no line end at the end",
         {},
         "a.kst\nb c.kst\n\nd.kst",
         false,
         {"a.kst", "b c.kst", "d.kst"}},
        {"arguments first", {"x.kst"}, "a.kst\n", false, {"x.kst", "a.kst"}},
        {"NUL-separated names keep their line ends",
         {},
         std::string("a\nb.kst\0c.kst\0", 14),
         true,
         {"a\nb.kst", "c.kst"}},
        {"a CR stays in the name", {}, "a.kst\r\n", false, {"a.kst\r"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        // An empty path tells Open that there is no list, which leaves the arguments alone to
        // supply the names.
        const std::string list = c.text.empty() ? std::string() : folder.Write("list", c.text);
        InputList inputs;
        std::string error;
        ASSERT_TRUE(inputs.Open(c.given, list, c.nullSeparated, error)) << error;
        EXPECT_EQ(inputs.Count(), c.names.size());
        EXPECT_EQ(AllNames(inputs), c.names);
        // An index counts through arguments and list together: with x.kst as argument and a.kst in
        // the list, index 1 is a.kst.
        EXPECT_EQ(inputs.NameAt(c.names.size() - 1), c.names.back());
    }
}

TEST(InputList, LongListIsReadInPiecesByIndependentCursors) {
    Folder folder;
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 5000; ++i) {
        // The run of 0 to 96 x's varies the length of the names, so line ends fall at irregular
        // offsets and a piece can end inside a name.
        expected.push_back("study/variant-" + std::string(static_cast<std::size_t>(i % 97), 'x') + std::to_string(i) +
                           ".kst");
        text += expected.back() + '\n';
    }
    // 3 << 16 is 196608 bytes. The check keeps the list long enough for the test to mean something
    // if the names above are ever shortened.
    ASSERT_GT(text.size(), std::size_t{3} << 16);
    const std::string list = folder.Write("list", text);
    InputList inputs;
    std::string error;
    ASSERT_TRUE(inputs.Open({}, list, false, error)) << error;
    ASSERT_EQ(inputs.Count(), expected.size());
    // A second cursor, started half way through the first, reads from the start.
    InputList::Cursor first = inputs.Begin();
    std::string name;
    for (int i = 0; i < 2500; ++i) ASSERT_TRUE(first.Next(name));
    EXPECT_EQ(name, expected[2499]);
    // This full read happens while the first cursor stands after name 2499. Shared reading state
    // would spoil either this result or the position checked below.
    EXPECT_EQ(AllNames(inputs), expected);
    while (first.Next(name)) {
    }
    EXPECT_EQ(first.Position(), expected.size());
    // Next returns false both at the true end and when names have gone missing; Shortened tells
    // the two apart.
    EXPECT_FALSE(first.Shortened());
    EXPECT_EQ(inputs.NameAt(4321), expected[4321]);
}

TEST(InputList, PipeIsReadOnceAndKept) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The writer closes its end after the text, since a reader of a pipe sees the end only when no
    // write end is open.
    std::thread writer([&] {
        const std::string text = "a.kst\nb.kst\n";
        EXPECT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(ends[1]);
    });
    InputList inputs;
    std::string error;
    const bool opened = inputs.Open({}, "/dev/fd/" + std::to_string(ends[0]), false, error);
    // The join comes before the read end is closed, or a late write could raise SIGPIPE. It also
    // comes before the ASSERT, which returns from the test: destroying a thread that is still
    // joinable ends the program.
    writer.join();
    ::close(ends[0]);
    ASSERT_TRUE(opened) << error;
    // The descriptor is closed by now and a pipe's bytes can be read only once, so both readings
    // must come from what the list kept.
    EXPECT_EQ(AllNames(inputs), (std::vector<std::string>{"a.kst", "b.kst"}));
    EXPECT_EQ(AllNames(inputs), (std::vector<std::string>{"a.kst", "b.kst"}));
}

TEST(InputList, ListThatLosesNamesWhileTheRunReadsIsTold) {
    Folder folder;
    const std::string list = folder.Write("list", "a.kst\nb.kst\nc.kst\n");
    InputList inputs;
    std::string error;
    ASSERT_TRUE(inputs.Open({}, list, false, error)) << error;
    // Six bytes are exactly "a.kst\n", so the cut falls between two names: the first is still
    // whole, and the two others that Open saw are gone.
    fs::resize_file(list, 6);
    InputList::Cursor cursor = inputs.Begin();
    std::string name;
    EXPECT_TRUE(cursor.Next(name));
    EXPECT_EQ(name, "a.kst");
    EXPECT_FALSE(cursor.Next(name));
    EXPECT_TRUE(cursor.Shortened());
}

TEST(InputList, ListThatCannotBeRead) {
    Folder folder;
    // The expected reasons are the system's own texts for ENOENT and EISDIR. Both must come from
    // Open, before a name is asked for.
    for (const auto& [list, reason] : {std::pair{folder.Path() / "missing", "No such file or directory"},
                                       std::pair{folder.Path(), "Is a directory"}}) {
        InputList inputs;
        std::string error;
        EXPECT_FALSE(inputs.Open({}, list.string(), false, error));
        EXPECT_EQ(error, reason);
    }
}

// One call to plan: its inputs (paths under the case's folder, or as they
// stand when absolute), its output options and what the plan must refuse.
struct PlanCase {
    const char* name;
    std::vector<std::string> inputs;
    std::vector<std::pair<const char*, std::string>> outputs;  // option, argument ("@N": /dev/fd of input N)
    std::string summary;                                       // --summary, or empty
    std::vector<std::string> refusals;  // in order; <TMP> stands for the case's folder, <FD> for the descriptor
};

// The parameter is the filter setting given to the plan. Each case expects the same refusals under
// either setting.
class OutputPlanTest : public testing::TestWithParam<OutputPlan::Filters> {};

TEST_P(OutputPlanTest, RefusesWhatWouldReplaceAnInputOrAnotherOutput) {
    const std::vector<PlanCase> cases = {
        {"distinct names into folders", {"in/a.kst", "in/b.kst"}, {{"-o", "out"}, {"--csv", "out"}}, "", {}},
        {"one name twice into a folder",
         {"in/a.kst", "other/a.kst"},
         {{"--csv", "out"}},
         "",
         {"kst99-batch: refused: --csv output '<TMP>/out/a.csv' would overwrite the --csv output of '<TMP>/in/a.kst'"}},
        {"two kinds meeting in one name",
         {"in/a.kst", "in/a.profiles.kst"},
         {{"--csv", "out"}, {"--profiles", "out"}},
         "",
         {"kst99-batch: refused: --csv output '<TMP>/out/a.profiles.csv' would overwrite the --profiles output of "
          "'<TMP>/in/a.kst'"}},
        {"an output onto its own input",
         {"in/a.kst"},
         {{"-o", "in"}},
         "",
         {"kst99-batch: refused: -o output '<TMP>/in/a.kst' would overwrite the input '<TMP>/in/a.kst'"}},
        {"an input reached by a link to an earlier output",
         {"in/a.kst", "link.kst"},
         {{"-o", "out"}},
         "",
         {"kst99-batch: refused: the input '<TMP>/link.kst' would be overwritten by the -o output of "
          "'<TMP>/in/a.kst'"}},
        {"the summary onto an input",
         {"in/a.kst", "in/b.kst"},
         {},
         "in/b.kst",
         {"kst99-batch: refused: the --summary output would overwrite the input '<TMP>/in/b.kst'"}},
        {"a descriptor reaching an input",
         {"in/a.kst", "in/b.kst"},
         {{"--csv", "@1"}},
         "",
         {"kst99-batch: refused: the input '<TMP>/in/b.kst' would be overwritten by the --csv output of "
          "'<TMP>/in/a.kst'",
          "kst99-batch: refused: --csv output '<FD>' would overwrite the input '<TMP>/in/b.kst'"}},
        {"one input twice, outputs to a descriptor", {"in/a.kst", "in/a.kst"}, {{"--csv", "@x"}}, "", {}},
    };
    const std::vector<BatchOutputKind> kinds = StandardBatchOutputs();
    // Returns a pointer into kinds, so that vector must outlive the requests and the plan. An
    // option missing from the table gives a null pointer.
    const auto kindOf = [&](const char* option) {
        for (const BatchOutputKind& kind : kinds) {
            if (std::string(kind.option) == option) return &kind;
        }
        // The cast gives both return statements the same type, which a lambda with a deduced
        // return type requires.
        return static_cast<const BatchOutputKind*>(nullptr);
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        // Refusals show resolved paths, so the expected text is built from the canonical folder in
        // case the temporary folder is itself reached through a link.
        const std::string tmp = fs::canonical(folder.Path()).string();
        for (const char* file : {"in/a.kst", "in/b.kst", "other/a.kst", "in/a.profiles.kst", "x"})
            folder.Write(file, "text");
        fs::create_directory(folder.Path() / "out");
        // This file exists before planning, yet "-o out" is accepted for distinct names: replacing
        // an older output is no conflict. It becomes one only when an input reaches the file, as
        // link.kst does.
        folder.Write("out/a.kst", "an earlier output");
        fs::create_symlink(folder.Path() / "out/a.kst", folder.Path() / "link.kst");
        std::vector<std::string> names;
        for (const std::string& input : c.inputs) names.push_back(tmp + "/" + input);
        std::vector<int> descriptors;
        std::vector<BatchOutputRequest> requests;
        std::string descriptorPath;
        for (const auto& [option, argument] : c.outputs) {
            std::string target = tmp + "/" + argument;
            if (argument[0] == '@') {
                // "@1" opens the second input, as the index counts from zero; "@x" opens a file
                // that is no input of the case.
                const std::string file = argument == "@x" ? tmp + "/x" : names[std::stoul(argument.substr(1))];
                descriptors.push_back(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
                target = descriptorPath = "/dev/fd/" + std::to_string(descriptors.back());
            }
            // The last field says whether the target is a folder: true for "out" and "in", false
            // for a descriptor of a regular file.
            requests.push_back({kindOf(option), target, fs::is_directory(target)});
        }
        std::vector<CallOutputRequest> calls;
        if (!c.summary.empty()) calls.push_back({"--summary", tmp + "/" + c.summary, "summary.csv"});
        InputList inputs;
        std::string error;
        ASSERT_TRUE(inputs.Open(names, "", false, error));
        OutputPlan plan(inputs, requests, calls, GetParam());
        std::vector<BatchOutputTarget> targets;
        bool planned = true;
        // Plan stands before planned in the condition, so the short circuit cannot skip it. Inputs
        // after a refused one are still planned, and the descriptor case can collect both of its
        // refusals.
        for (std::size_t f = 0; f < names.size(); ++f) planned = plan.Plan(f, names[f], targets) && planned;
        std::string expected;
        for (std::string line : c.refusals) {
            for (const auto& [from, to] :
                 {std::pair<std::string, std::string>{"<TMP>", tmp}, {"<FD>", descriptorPath}}) {
                // The search resumes behind the inserted text, so a replacement is not searched
                // again. The line is a copy, which leaves the case itself unchanged.
                for (std::size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size()))
                    line.replace(at, from.size(), to);
            }
            expected += line + '\n';
        }
        EXPECT_EQ(plan.Refusals(), expected);
        EXPECT_EQ(planned, c.refusals.empty());
        for (const int descriptor : descriptors) ::close(descriptor);
    }
}

// A conflict far down a long list: the plan keeps no name, and still names
// the input whose output came first.
// The one look at an input that planning makes also tells whether it is a
// stream, as IsStreamInput does; an input planned before still gets told.
TEST(OutputPlan, TellsStreamInputsAsTheFlowDoes) {
    Folder folder;
    const std::string file = folder.Write("in/a.kst", "x");
    const std::string fifo = (folder.Path() / "fifo").string();
    // Nobody writes to this FIFO, so a blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> names = {file, "-", fifo, (folder.Path() / "missing.kst").string(),
                                            (folder.Path() / "in").string()};
    const std::vector<bool> streams = {false, true, true, false, false};
    InputList inputs;
    std::string error;
    ASSERT_TRUE(inputs.Open(names, "", false, error));
    OutputPlan plan(inputs, {}, {});
    std::vector<BatchOutputTarget> targets;
    for (const bool again : {false, true}) {
        for (std::size_t f = 0; f < names.size(); ++f) {
            SCOPED_TRACE(names[f] + (again ? " planned again" : ""));
            // Starts from the opposite of the expected answer, so a call that left the flag
            // untouched would fail, also in the second round.
            bool stream = !streams[f];
            plan.Plan(f, names[f], targets, &stream);
            EXPECT_EQ(stream, streams[f]);
            EXPECT_EQ(stream, IsStream(names[f]) || names[f] == "-");
        }
    }
}

TEST(OutputPlan, ConflictFarDownALongList) {
    Folder folder;
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "in/pile-" + std::to_string(i) + ".kst\n";
    // Only the last part of the name counts in an output folder: this input and in/pile-17.kst,
    // 2983 places earlier, both lead to out/pile-17.csv. The test creates none of these inputs.
    text += "elsewhere/pile-17.kst\n";
    const std::string list = folder.Write("list", text);
    fs::create_directory(folder.Path() / "out");
    const std::vector<BatchOutputKind> kinds = StandardBatchOutputs();
    // Relies on --csv being the second entry of the standard kinds, as the expected refusal shows.
    const std::vector<BatchOutputRequest> requests = {{&kinds[1], (folder.Path() / "out").string(), true}};
    InputList inputs;
    std::string error;
    ASSERT_TRUE(inputs.Open({}, list, false, error));
    OutputPlan plan(inputs, requests, {});
    InputList::Cursor cursor = inputs.Begin();
    std::string name;
    std::vector<BatchOutputTarget> targets;
    std::size_t file = 0;
    for (; cursor.Next(name); ++file) {
        if (!plan.Plan(file, name, targets)) break;
    }
    // The break skips the increment, so file is still the index of the refused input: 3000, the
    // one after pile-0 to pile-2999.
    EXPECT_EQ(file, 3000u);
    // The output folder appears resolved although the request gave it as it stood, while the input
    // appears just as the list spells it.
    EXPECT_EQ(plan.Refusals(), "kst99-batch: refused: --csv output '" +
                                   (fs::canonical(folder.Path()) / "out/pile-17.csv").string() +
                                   "' would overwrite the --csv output of 'in/pile-17.kst'\n");
}

INSTANTIATE_TEST_SUITE_P(Filters, OutputPlanTest,
                         testing::Values(OutputPlan::Filters::Sized, OutputPlan::Filters::Saturated),
                         [](const testing::TestParamInfo<OutputPlan::Filters>& param) {
                             // The returned text becomes the end of the test's name, so a failure
                             // shows which setting it belongs to.
                             return param.param == OutputPlan::Filters::Sized ? std::string("Sized")
                                                                              : std::string("Saturated");
                         });

}  // namespace
}  // namespace kst
