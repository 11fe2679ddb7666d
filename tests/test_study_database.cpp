// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The study database's writer on its own: its log is copied into the file
// while it writes, and an input it holds already is replaced whole. Each case
// works in a temporary folder of its own.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/StudyDatabase.h"
#include "model/Problem.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

class StudyFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kst99-study-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    std::string Path() const { return (folder_ / "study.sqlite").string(); }

    // The first column of every row `query` gives, as text, "|" between rows.
    std::string Query(const std::string& query) const {
        sqlite3* database = nullptr;
        std::string rows;
        if (sqlite3_open_v2(Path().c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(database, query.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
                while (sqlite3_step(statement) == SQLITE_ROW) {
                    const auto* text = sqlite3_column_text(statement, 0);
                    rows += (rows.empty() ? "" : "|") + std::string(text ? reinterpret_cast<const char*>(text) : "");
                }
            } else {
                rows = sqlite3_errmsg(database);
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(database);
        return rows;
    }

    fs::path folder_;
};

// An analysed input of the new problem, with (zero) nodes and elements for
// every step, so that each input fills many pages.
struct Analysed {
    Analysed() {
        InitNewProblem(*problem);
        summary->lastStep = problem->stepCount;
        summary->outcome = AnalysisOutcome::Completed;
        for (int s = 1; s <= problem->stepCount; ++s) summary->passes[s] = s;
        const std::size_t nodes = static_cast<std::size_t>(problem->elementCount) + 1;
        depths.assign(nodes, 0.0);
        profiles.assign(nodes * static_cast<std::size_t>(problem->stepCount), 0.0);
        elements.assign(static_cast<std::size_t>(problem->elementCount) * problem->stepCount, ElementResult{});
        inputSummary.outcome = "completed";
        inputSummary.analysed = true;
        inputSummary.lastStep = problem->stepCount;
        inputSummary.elements = problem->elementCount;
    }
    bool AddTo(StudyDatabase& database, const std::string& name, const std::string& sha256, std::string& error) {
        const BatchFileResult result{name,          *problem,        *summary,        problem->elementCount + 1,
                                     depths.data(), profiles.data(), profiles.data(), elements.data()};
        const std::vector<std::string> none;
        return database.Add(StudyInput{name, sha256, inputSummary, none, none, &result, true}, error);
    }

    std::unique_ptr<Problem> problem = std::make_unique<Problem>();
    std::unique_ptr<AnalysisSummary> summary = std::make_unique<AnalysisSummary>();
    std::vector<double> depths, profiles;
    std::vector<ElementResult> elements;
    InputSummary inputSummary;
};

// The log is copied into the file as the study grows, beside the writer:
// it stays a small part of what the study holds instead of holding all of
// it until the end.
TEST_F(StudyFolder, LogIsCopiedWhileTheStudyIsWritten) {
    Analysed analysed;
    StudyDatabase database;
    std::string error;
    ASSERT_TRUE(database.Open(Path(), error)) << error;
    const auto add = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            if (!analysed.AddTo(database, "in/pile-" + std::to_string(i) + ".kst", "digest", error) ||
                !database.Commit(error))
                return false;
        }
        return true;
    };
    // Some 2,000 pages, fewer than the writer copies itself: the copy beside
    // it puts them into the file while the study stays open.
    ASSERT_TRUE(add(0, 10)) << error;
    const auto start = std::chrono::steady_clock::now();
    while (fs::file_size(Path()) < (4u << 20) && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(fs::file_size(Path()), 4u << 20) << "the log was not copied into the file";
    constexpr int kInputs = 40;
    ASSERT_TRUE(add(10, kInputs)) << error;
    // The log begins anew once it holds kRestartPages pages (of 4 KiB) and
    // is copied: it never holds much more than that and the last commits.
    const std::uintmax_t bound = LogCopier::kRestartPages * 4096ull + (4u << 20);
    const std::uintmax_t log = fs::file_size(Path() + "-wal"), file = fs::file_size(Path());
    ASSERT_GT(file, 3 * bound / 2) << "too small a study to tell";
    EXPECT_LT(log, bound) << "log " << log << " bytes, file " << file << " bytes";
    database.Close();
    EXPECT_FALSE(fs::exists(Path() + "-wal"));
    EXPECT_EQ(Query("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Query("SELECT count(*) FROM inputs"), std::to_string(kInputs));
    EXPECT_EQ(Query("SELECT count(*) FROM elements"), std::to_string(kInputs * 20 * 1000));
}

// An input the study holds, from an earlier call or earlier in this one, is
// replaced with all its rows; no row of the old one is left.
TEST_F(StudyFolder, InputHeldAlreadyIsReplacedWhole) {
    Analysed analysed;
    std::string error;
    {
        StudyDatabase database;
        ASSERT_TRUE(database.Open(Path(), error)) << error;
        for (const char* name : {"a.kst", "b.kst", "a.kst"})
            ASSERT_TRUE(analysed.AddTo(database, name, "first", error)) << error;
        ASSERT_TRUE(database.Commit(error)) << error;
        database.Close();
    }
    {
        StudyDatabase database;
        ASSERT_TRUE(database.Open(Path(), error)) << error;
        analysed.problem->stepCount = 10;
        analysed.summary->lastStep = 10;
        analysed.inputSummary.lastStep = 10;
        ASSERT_TRUE(analysed.AddTo(database, "b.kst", "second", error)) << error;
        ASSERT_TRUE(database.Commit(error)) << error;
        database.Close();
    }
    EXPECT_EQ(Query("SELECT name || ':' || sha256 || ':' || last_step FROM inputs ORDER BY name"),
              "a.kst:first:20|b.kst:second:10");
    for (const char* table : {"steps", "nodes", "elements"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(Query(std::string("SELECT count(*) FROM ") + table + " WHERE input NOT IN (SELECT id FROM inputs)"),
                  "0");
        EXPECT_EQ(Query(std::string("SELECT group_concat(n) FROM (SELECT count(DISTINCT step) AS n FROM ") + table +
                        " GROUP BY input ORDER BY input)"),
                  std::string(table) == "steps" ? "21,11" : "20,10");
    }
}

}  // namespace
}  // namespace kst
