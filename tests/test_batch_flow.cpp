// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The batch's mechanisms on their own: the flow of files between the workers
// and the writing thread, the progress line, the syncs a group of replaced
// outputs shares, and how an option takes its value.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <mutex>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/BatchOptions.h"
#include "app/FileFlow.h"
#include "app/ProgressLine.h"
#include "app/SyncGroup.h"

namespace {

namespace fs = std::filesystem;
using namespace kst;

// A folder of the test's own, removed at the end.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "kst99-batch-flow-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
    }
    ~TemporaryFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A pause of up to a millisecond that differs from file to file, so that the
// workers finish out of order.
void Scramble(std::size_t file) { std::this_thread::sleep_for(std::chrono::microseconds((file * 7919) % 1000)); }

// ------------------------------------------------------------------ FileFlow

// A flow that loses a file leaves its writer waiting for ever: after 30 s the
// case is told and the program ends, instead of the test hanging.
class Watchdog {
public:
    explicit Watchdog(const char* name)
        : thread_([this, name] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, std::chrono::seconds(30), [&] { return over_; })) {
                  std::cerr << "the case '" << name << "' hangs: a file never came out or a worker never ended\n";
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            over_ = true;
        }
        ended_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool over_ = false;
    std::jthread thread_;  // last: it starts once the rest is made
};

struct FlowCase {
    const char* name;
    std::size_t files;
    std::size_t window;
    std::size_t workers;
    bool slowWriter;    // the workers run ahead until the window holds them
    bool laggingFreer;  // the places are freed by a thread behind the writer, as with a study database
};

// The workers take, scramble and finish files; the writer awaits them one
// after another. Every file comes out, in input order, after its worker
// finished it, and never more than `window` files are taken and not written;
// behind a slow writer, the workers fill the window.
TEST(FileFlow, FilesComeOutInInputOrderWithAtMostWindowInFlight) {
    const FlowCase cases[] = {
        {"one worker, window of one", 30, 1, 1, false, false},
        {"more workers than places", 60, 4, 8, false, false},
        {"a wide window", 200, 32, 3, false, false},
        {"fewer files than places", 3, 16, 4, false, false},
        {"a slow writer", 40, 4, 8, true, false},
        {"a slow writer and one worker", 20, 3, 1, true, false},
        {"places freed behind the writer", 80, 4, 6, false, true},
        {"places freed behind the writer, window of one", 20, 1, 2, false, true},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Watchdog watchdog(c.name);
        std::vector<std::size_t> planned;
        FileFlow flow(c.files, c.window, [&](std::size_t file, bool&) {
            planned.push_back(file);
            return true;
        });
        std::vector<std::atomic<bool>> done(c.files);
        std::atomic<std::size_t> written{0};
        std::atomic<std::size_t> mostInFlight{0};
        std::vector<std::size_t> order;
        {
            std::vector<std::jthread> workers;
            for (std::size_t w = 0; w < c.workers; ++w) {
                workers.emplace_back([&] {
                    while (const std::optional<std::size_t> file = flow.Take()) {
                        const std::size_t inFlight = *file + 1 - written;
                        for (std::size_t most = mostInFlight; inFlight > most;) {
                            if (mostInFlight.compare_exchange_weak(most, inFlight)) break;
                        }
                        if (!c.slowWriter) Scramble(*file);
                        done[*file] = true;
                        flow.Done(*file);
                    }
                });
            }
            // Frees the places of the files handed over, one after another, a little late.
            std::mutex handMutex;
            std::condition_variable handed;
            std::size_t handedCount = 0;
            bool handingOver = false;
            std::jthread freer;
            if (c.laggingFreer) {
                freer = std::jthread([&] {
                    for (std::size_t f = 0;; ++f) {
                        {
                            std::unique_lock lock(handMutex);
                            handed.wait(lock, [&] { return handingOver || f < handedCount; });
                            if (f >= handedCount) return;
                        }
                        Scramble(f);
                        ++written;
                        flow.Written(f);
                    }
                });
            }
            for (std::size_t f = 0; f < flow.Count(); ++f) {
                if (!flow.Await(f)) {
                    ADD_FAILURE() << "file " << f << " never came out";
                    break;
                }
                EXPECT_TRUE(done[f]) << "file " << f << " came out before its worker finished it";
                order.push_back(f);
                if (c.slowWriter) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (c.laggingFreer) {
                    {
                        std::lock_guard lock(handMutex);
                        handedCount = f + 1;
                    }
                    handed.notify_one();
                } else {
                    ++written;
                    flow.Written(f);
                }
            }
            {
                std::lock_guard lock(handMutex);
                handingOver = true;
            }
            handed.notify_one();
        }
        std::vector<std::size_t> all(c.files);
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(order, all);
        EXPECT_EQ(planned, all);  // each file planned once, in input order
        EXPECT_LE(mostInFlight, c.window);
        if (c.slowWriter) {
            EXPECT_EQ(mostInFlight, c.window);
        }
    }
}

// Stop after `taken` files (the window holds the workers there): no new file
// is taken, and the files taken still come out.
TEST(FileFlow, StopTakesNoNewFileAndTheTakenOnesComeOut) {
    const struct {
        const char* name;
        std::size_t taken;  // files taken before Stop, also the window
        std::size_t workers;
    } cases[] = {
        {"before any file is taken", 0, 2},
        {"after one file", 1, 1},
        {"with a full window and workers waiting", 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Watchdog watchdog(c.name);
        FileFlow flow(10, std::max<std::size_t>(c.taken, 1), [](std::size_t, bool&) { return true; });
        std::atomic<std::size_t> finished{0};
        std::vector<std::jthread> workers;
        if (c.taken == 0) flow.Stop();
        for (std::size_t w = 0; w < c.workers; ++w) {
            workers.emplace_back([&] {
                while (const std::optional<std::size_t> file = flow.Take()) {
                    flow.Done(*file);
                    ++finished;
                }
            });
        }
        while (finished < c.taken) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        flow.Stop();
        workers.clear();  // every worker ends: Take gives nothing once stopped
        ASSERT_EQ(flow.Count(), c.taken);
        EXPECT_EQ(flow.Take(), std::nullopt);
        for (std::size_t f = 0; f < c.taken; ++f) {
            EXPECT_TRUE(flow.Await(f)) << "file " << f;
            flow.Written(f);
        }
        EXPECT_FALSE(flow.Await(c.taken));
        EXPECT_EQ(flow.Take(), std::nullopt);  // a free place takes nothing either
    }
}

// Stream inputs ("-", a pipe) are read one after another in input order,
// however the workers reach them; plain files are read as they come.
// Naming and planning a file looks at the file system and may take a while:
// meanwhile the writer gets the files before it and frees their places.
TEST(FileFlow, ATakeUnderWayHoldsUpNeitherTheWriterNorItsPlaces) {
    const Watchdog watchdog("a take under way");
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> taking{false};
    FileFlow flow(3, 2, [&](std::size_t file, bool& stream) {
        stream = false;
        if (file == 1) {
            taking = true;
            released.wait();
        }
        return true;
    });
    ASSERT_EQ(flow.Take(), std::optional<std::size_t>(0));
    flow.Done(0);
    std::jthread worker([&] {
        while (const std::optional<std::size_t> file = flow.Take()) flow.Done(*file);
    });
    while (!taking) std::this_thread::yield();
    auto writer = std::async(std::launch::async, [&] {
        if (!flow.Await(0)) return false;
        flow.Written(0);
        return true;
    });
    const bool wrote = writer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(wrote) << "the writer waited for the take of the next file";
    release.set_value();
    EXPECT_TRUE(writer.get());
    for (std::size_t f = 1; f < 3; ++f) {
        ASSERT_TRUE(flow.Await(f)) << f;
        flow.Written(f);
    }
}

// The places may be freed a few at a time, behind the writer: a writer that
// waits for a file not yet taken gets it once one place is free, whether the
// writer begins to wait before that place is freed or after.
TEST(FileFlow, WriterWaitingForAFileNotTakenGetsItOnceAPlaceIsFree) {
    for (const bool waitFirst : {false, true}) {
        SCOPED_TRACE(waitFirst ? "waiting before the place is freed" : "waiting after");
        const Watchdog watchdog("a file not taken yet");
        FileFlow flow(9, 8, [](std::size_t, bool& stream) {
            stream = false;
            return true;
        });
        std::jthread worker([&] {
            while (const std::optional<std::size_t> file = flow.Take()) flow.Done(*file);
        });
        for (std::size_t f = 0; f < 8; ++f) ASSERT_TRUE(flow.Await(f));
        for (std::size_t f = 0; f + 1 < 7; ++f) flow.Written(f);
        std::future<bool> writer;
        if (waitFirst) writer = std::async(std::launch::async, [&] { return flow.Await(8); });
        flow.Written(6);  // one place of the window is still held, by file 7
        if (!waitFirst) writer = std::async(std::launch::async, [&] { return flow.Await(8); });
        const bool came = writer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(came) << "file 8 was never taken";
        flow.Written(7);
        EXPECT_TRUE(writer.get());
        flow.Written(8);
    }
}

TEST(FileFlow, StreamInputsAreReadInInputOrder) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string pipe = (folder.Path() / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string file = (folder.Path() / "a.kst").string();
    std::ofstream(file) << "a file\n";
    const struct {
        const char* name;
        std::vector<std::string> inputs;
        std::size_t workers;
    } cases[] = {
        {"standard input between files", {"-", file, "-", file, file, "-", "-", file, "-"}, 4},
        {"only streams", {"-", pipe, "-", pipe, "-", pipe, "-", pipe}, 8},
        {"one worker", {pipe, file, "-"}, 1},
    };
    EXPECT_TRUE(IsStreamInput("-"));
    EXPECT_TRUE(IsStreamInput(pipe));
    EXPECT_FALSE(IsStreamInput(file));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Watchdog watchdog(c.name);
        FileFlow flow(c.inputs.size(), c.inputs.size(), [&](std::size_t taken, bool& stream) {
            stream = IsStreamInput(c.inputs[taken]);
            return true;
        });
        std::mutex mutex;
        std::vector<std::size_t> streamsRead;
        {
            std::vector<std::jthread> workers;
            for (std::size_t w = 0; w < c.workers; ++w) {
                workers.emplace_back([&] {
                    while (const std::optional<std::size_t> taken = flow.Take()) {
                        // Later files reach their reading sooner.
                        std::this_thread::sleep_for(std::chrono::milliseconds(2 * (c.inputs.size() - *taken)));
                        flow.ReadInTurn(*taken, [&] {
                            if (!IsStreamInput(c.inputs[*taken])) return;
                            std::lock_guard lock(mutex);
                            streamsRead.push_back(*taken);
                        });
                        flow.Done(*taken);
                    }
                });
            }
            for (std::size_t f = 0; f < flow.Count(); ++f) {
                if (!flow.Await(f)) {
                    ADD_FAILURE() << "file " << f << " never came out";
                    break;
                }
                flow.Written(f);
            }
        }
        std::vector<std::size_t> streams;
        for (std::size_t f = 0; f < c.inputs.size(); ++f) {
            if (IsStreamInput(c.inputs[f])) streams.push_back(f);
        }
        EXPECT_EQ(streamsRead, streams);
    }
}

// A file whose outputs the plan refuses ends the flow there: the files before
// it come out, it and those after it are never taken.
TEST(FileFlow, PlanRefusalEndsTheFlowAtThatFile) {
    const struct {
        const char* name;
        std::size_t refused;
        std::size_t window;
        std::size_t workers;
    } cases[] = {
        {"the first file", 0, 4, 2},
        {"a file in the middle", 5, 2, 3},
        {"the last file", 11, 4, 4},
        {"a file beyond the first window", 9, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Watchdog watchdog(c.name);
        std::vector<std::size_t> planned;
        FileFlow flow(12, c.window, [&](std::size_t file, bool&) {
            planned.push_back(file);
            return file != c.refused;
        });
        std::vector<std::size_t> order;
        {
            std::vector<std::jthread> workers;
            for (std::size_t w = 0; w < c.workers; ++w) {
                workers.emplace_back([&] {
                    while (const std::optional<std::size_t> file = flow.Take()) {
                        EXPECT_LT(*file, c.refused);
                        Scramble(*file);
                        flow.Done(*file);
                    }
                });
            }
            for (std::size_t f = 0; f < c.refused && flow.Await(f); ++f) {
                order.push_back(f);
                flow.Written(f);
            }
        }
        std::vector<std::size_t> before(c.refused);
        std::iota(before.begin(), before.end(), 0);
        EXPECT_EQ(order, before);
        ASSERT_EQ(flow.Count(), c.refused);
        EXPECT_FALSE(flow.Await(c.refused));
        before.push_back(c.refused);
        EXPECT_EQ(planned, before);  // planned in order, the refused file once, none after it
    }
}

// ------------------------------------------------------------------ ProgressLine

// One step of a progress case: Update(done) at `ms` after the start, or Clear when done is 0.
struct ProgressStep {
    int ms;
    std::size_t done;
};

std::string Blanked(std::size_t width) { return '\r' + std::string(width, ' ') + '\r'; }

TEST(ProgressLine, WritesRewritesAndMakesWay) {
    const std::string first = "kst99-batch: 1/100 files, 1 files/s, 1:39 left";    // 99 files at 1 a second
    const std::string fifth = "kst99-batch: 5/100 files, 4 files/s, 0:25 left";    // 3.85 a second
    const std::string sixth = "kst99-batch: 6/100 files, 5 files/s, 0:17 left";    // 5.45 a second
    const std::string last = "kst99-batch: 100/100 files, 91 files/s, 0:00 left";  // 90.9 a second
    const struct {
        const char* name;
        std::size_t total;
        bool shown;
        std::vector<ProgressStep> steps;
        std::string written;
    } cases[] = {
        {"not on a terminal", 100, false, {{1000, 1}, {2000, 2}, {0, 0}}, ""},
        {"a short run", ProgressLine::kLeastFiles, true, {{1000, 1}, {2000, 2}, {0, 0}}, ""},
        {"after the first file", 100, true, {{1000, 1}}, first},
        {"no time passed: no rate, no time left", 100, true, {{0, 1}}, "kst99-batch: 1/100 files, 0 files/s"},
        {"a later file within 200 ms is not shown", 100, true, {{1000, 1}, {1100, 2}, {1199, 3}}, first},
        {"a later file after 200 ms replaces the line",
         100,
         true,
         {{1000, 1}, {1100, 2}, {1300, 5}},
         first + Blanked(first.size()) + fifth},
        {"the line is cleared once", 100, true, {{1000, 1}, {0, 0}, {0, 0}}, first + Blanked(first.size())},
        {"after making way it comes back at once",
         100,
         true,
         {{1000, 1}, {0, 0}, {1100, 6}},
         first + Blanked(first.size()) + sixth},
        {"the last file is shown at once",
         100,
         true,
         {{1000, 1}, {1100, 100}, {0, 0}},
         first + Blanked(first.size()) + last + Blanked(last.size())},
        {"nothing to clear", 100, true, {{0, 0}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressLine::Clock::time_point now{};
        std::ostringstream err;
        ProgressLine progress(err, c.total, c.shown, [&] { return now; });
        const ProgressLine::Clock::time_point start = now;
        for (const ProgressStep& step : c.steps) {
            if (step.done == 0) {
                progress.Clear();
            } else {
                now = start + std::chrono::milliseconds(step.ms);
                progress.Update(step.done);
            }
        }
        EXPECT_EQ(err.str(), c.written);
    }
}

// ------------------------------------------------------------------ SyncGroup

// Whether a sync of the file system of `folder` vouches for what was written
// there: false on systems whose syncfs reports no write-back errors.
bool SyncsWork(const fs::path& folder) { return FileSystemSync(folder.string()).Sync(); }

// A second file system of the test's own, from tests/run_in_mount_namespace.sh; empty without one.
fs::path SecondFileSystem() {
    const char* folder = std::getenv("KST99_FULL_FOLDER");
    return folder != nullptr ? fs::path(folder) : fs::path();
}

struct SyncCase {
    const char* name;
    std::vector<std::string> targets;  // under the test's folder; "2:" under the second file system
    std::size_t fileSystems;           // syncs the group makes
    std::vector<bool> vouched;         // per target: the group's sync vouches for it (when syncs work)
};

bool OnSecondFileSystem(const SyncCase& c) {
    return std::any_of(c.targets.begin(), c.targets.end(),
                       [](const std::string& target) { return target.find("2:") != std::string::npos; });
}

// Prepares the targets of `c` through one group, syncs it, and completes
// them: the group makes one sync per file system; an output that its syncs
// leave in doubt (a link from one file system to a file on another) is synced
// on its own when it is completed. Each target ends up with its new text, and
// no temporary file stays.
void CheckSyncGroup(const SyncCase& c, const fs::path& second) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const auto place = [&](const std::string& name) {
        return name.starts_with("2:") ? second / name.substr(2) : folder.Path() / name;
    };
    std::vector<fs::path> targets, files;  // the outputs named, and the files they replace
    for (const std::string& target : c.targets) {
        const std::size_t arrow = target.find('>');
        targets.push_back(place(target.substr(0, arrow)));
        files.push_back(arrow == std::string::npos ? targets.back() : place(target.substr(arrow + 1)));
        fs::create_directories(targets.back().parent_path());
        fs::create_directories(files.back().parent_path());
        std::ofstream(files.back(), std::ios::binary) << "old";
        if (arrow != std::string::npos) fs::create_symlink(files.back(), targets.back());
    }
    SyncGroup group;
    std::vector<PendingReplacement> pending(targets.size());
    for (std::size_t t = 0; t < targets.size(); ++t) {
        FileError error;
        ASSERT_TRUE(group.Prepare(targets[t], "new " + std::to_string(t), pending[t], error)) << error.reason;
        ASSERT_FALSE(pending[t].temporary.empty());
    }
    EXPECT_EQ(group.FileSystems(), c.fileSystems);
    group.Sync();
    const bool syncsWork = SyncsWork(folder.Path()) && (second.empty() || SyncsWork(second));
    for (std::size_t t = 0; t < targets.size(); ++t) {
        EXPECT_EQ(pending[t].synced, syncsWork && c.vouched[t]) << targets[t];
        EXPECT_EQ(FileText(files[t]), "old");  // nothing is replaced before the rename
    }
    std::set<std::string> renamed;
    for (std::size_t t = 0; t < targets.size(); ++t) {
        FileError error;
        EXPECT_TRUE(CompleteReplacement(pending[t], error)) << error.reason;
        renamed.insert(pending[t].folder);
        EXPECT_EQ(FileText(targets[t]), "new " + std::to_string(t));
        if (targets[t] != files[t]) {
            EXPECT_TRUE(fs::is_symlink(targets[t]));
        }
    }
    SyncRenamedFolders(renamed);
    EXPECT_TRUE(renamed.empty());
    std::vector<fs::path> left;
    for (const fs::path& top : {folder.Path(), second}) {
        if (top.empty()) continue;
        for (const auto& entry : fs::recursive_directory_iterator(top)) {
            if (entry.is_regular_file() || entry.is_symlink()) left.push_back(entry.path());
        }
    }
    std::vector<fs::path> expected = files;
    for (std::size_t t = 0; t < targets.size(); ++t) {
        if (targets[t] != files[t]) expected.push_back(targets[t]);
    }
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);  // no temporary file stays
    for (const fs::path& file : files) {
        if (!second.empty() && file.string().starts_with(second.string())) fs::remove(file);
    }
}

const SyncCase kSyncCases[] = {
    {"two files in one folder", {"a/x.csv", "a/y.csv"}, 1, {true, true}},
    {"three folders on one file system", {"a/x.csv", "b/x.csv", "a/b/z.csv", "b/y.csv"}, 1, {true, true, true, true}},
    {"a link to a file in another folder", {"a/link.csv>b/real.csv"}, 1, {true}},
    {"two file systems", {"a/x.csv", "2:x.csv", "2:y.csv", "b/x.csv"}, 2, {true, true, true, true}},
    {"a link to a file on another file system", {"a/link.csv>2:real.csv", "a/x.csv"}, 1, {false, true}},
};

TEST(SyncGroup, OnOneFileSystem) {
    for (const SyncCase& c : kSyncCases) {
        if (!OnSecondFileSystem(c)) CheckSyncGroup(c, {});
    }
}

// Run by ctest in a private mount namespace, which gives the second file system.
TEST(SyncGroup, OnTwoFileSystems) {
    const fs::path second = SecondFileSystem();
    if (second.empty()) GTEST_SKIP() << "no second file system (tests/run_in_mount_namespace.sh gives one)";
    for (const SyncCase& c : kSyncCases) {
        if (OnSecondFileSystem(c)) CheckSyncGroup(c, second);
    }
}

// ------------------------------------------------------------------ option values

struct OptionCase {
    std::vector<std::string> arguments;
    std::string told;   // the first line on standard error; empty: the options are taken
    std::string taken;  // what they set: "jobs N", "csv OUT", "o OUT", "summary OUT", "paper VALUE"
};

// Every option with a value takes it after '=' (long options), right after
// its letter (-j) or as the next argument; one that lacks it says so.
TEST(OptionValue, AfterTheSignOrInTheNextArgument) {
    const OptionCase cases[] = {
        {{"-j", "3", "a.kst"}, "", "jobs 3"},
        {{"-j3", "a.kst"}, "", "jobs 3"},
        {{"--jobs", "5", "a.kst"}, "", "jobs 5"},
        {{"--jobs=6", "a.kst"}, "", "jobs 6"},
        {{"a.kst", "-j"}, "option -j needs an argument", ""},
        {{"a.kst", "--jobs"}, "option --jobs needs an argument", ""},
        {{"--jobs=", "a.kst"}, "the number of files at a time must be a whole number from 1 to 1024: ''", ""},
        {{"-j=4", "a.kst"}, "the number of files at a time must be a whole number from 1 to 1024: '=4'", ""},
        {{"--csv", "out.csv", "a.kst"}, "", "csv out.csv"},
        {{"--csv=out.csv", "a.kst"}, "", "csv out.csv"},
        {{"--csv=a=b.csv", "a.kst"}, "", "csv a=b.csv"},
        {{"--csv=", "a.kst"}, "option --csv needs an argument", ""},
        {{"--csv", "", "a.kst"}, "option --csv needs an argument", ""},
        {{"a.kst", "--csv"}, "option --csv needs an argument", ""},
        {{"-o", "out.kst", "a.kst"}, "", "o out.kst"},
        {{"-o=out.kst", "a.kst"}, "unknown option '-o=out.kst'", ""},
        {{"--summary=s.csv", "a.kst"}, "", "summary s.csv"},
        {{"--summary", "s.csv", "a.kst"}, "", "summary s.csv"},
        {{"--summary=", "a.kst"}, "option --summary needs an argument", ""},
        {{"--summary", "", "a.kst"}, "option --summary needs an argument", ""},
        {{"a.kst", "--summary"}, "option --summary needs an argument", ""},
        {{"a.kst", "--files-from"}, "option --files-from needs an argument", ""},
        {{"--paper", "letter", "a.kst"}, "", "paper letter"},
        {{"--paper=a4", "a.kst"}, "", "paper a4"},
        {{"--paper=", "a.kst"}, "the kind refuses ''", ""},
        {{"a.kst", "--paper"}, "option --paper needs an argument", ""},
    };
    for (const OptionCase& c : cases) {
        std::string trace;
        for (const std::string& argument : c.arguments) trace += "'" + argument + "' ";
        SCOPED_TRACE(trace);
        // A kind with a setting of its own, kept where the kind puts it.
        std::string paper;
        std::vector<BatchOutputKind> kinds = {
            {"-o", ".kst", "OUT.kst", "",
             [](const BatchFileResult&, const std::string&, std::string&) { return true; }},
            {"--csv", ".csv", "OUT.csv", "",
             [](const BatchFileResult&, const std::string&, std::string&) { return true; }, false, "--paper",
             [&paper](const std::string& value, std::string& error) {
                 paper = value;
                 error = "the kind refuses '" + value + "'";
                 return !value.empty();
             }},
        };
        BatchOptions options;
        std::ostringstream out, err;
        const std::optional<int> status = ParseBatchOptions(c.arguments, kinds, options, out, err);
        if (!c.told.empty()) {
            EXPECT_EQ(status, 2);
            EXPECT_EQ(err.str(), "kst99-batch: " + c.told + "\nTry 'kst99-batch --help'.\n");
            continue;
        }
        EXPECT_EQ(status, std::nullopt) << err.str();
        std::string taken;
        if (c.taken.starts_with("jobs")) taken += "jobs " + std::to_string(options.jobs);
        for (const BatchOutputRequest& request : options.requests)
            taken +=
                std::string(request.kind->option + (request.kind->option[1] == '-' ? 2 : 1)) + " " + request.argument;
        if (!options.summary.empty()) taken += "summary " + options.summary;
        if (!paper.empty()) taken += "paper " + paper;
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(options.inputs, std::vector<std::string>{"a.kst"});
    }
}

}  // namespace
