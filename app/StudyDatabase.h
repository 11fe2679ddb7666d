// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The study database of kst99-batch (--db): one SQLite file that holds, for
// every input of a study, its name, the SHA-256 of its bytes, its summary,
// its warnings and its steps, and with --db-detail the nodes and elements of
// every computed step. An input is written with all its rows in one
// transaction with others, so that the file holds each input it lists
// completely or not at all, whenever the program stops. The schema is in the
// README and the man page; PRAGMA user_version is kStudySchemaVersion.

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "BatchOutputs.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kst {

inline constexpr int kStudySchemaVersion = 1;

// One prepared statement; finalised when it goes.
class SqlStatement {
public:
    SqlStatement() = default;
    SqlStatement(sqlite3* database, const char* sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;
    SqlStatement(SqlStatement&& other) noexcept;
    SqlStatement& operator=(SqlStatement&& other) noexcept;

    bool Prepared() const { return statement_ != nullptr; }
    // Binds parameter `index` (from 1); every value of a statement is bound, never spliced in.
    SqlStatement& Bind(int index, std::string_view text);
    SqlStatement& Bind(int index, double value);
    SqlStatement& Bind(int index, long long value);
    SqlStatement& BindNull(int index);
    // Runs a statement that returns no rows, then resets it. False on an error.
    bool Run();
    // Steps a query: true while it gives a row (read it with Text/Integer), false at its end or on an error.
    bool NextRow();
    std::string Text(int column) const;
    long long Integer(int column) const;
    void Reset();

private:
    sqlite3_stmt* statement_ = nullptr;
};

// An open SQLite file; closed when it goes.
class SqlDatabase {
public:
    // Opens (creating it when `create`) the file at `path`, read-only when not `write`.
    bool Open(const std::string& path, bool write, std::string& error);
    ~SqlDatabase();
    SqlDatabase() = default;
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    sqlite3* Handle() const { return database_; }
    // Closes the file now (its statements must be gone).
    void Close();
    // Runs SQL text without values; false, with SQLite's words in `error`, on failure.
    bool Execute(const char* sql, std::string& error);
    std::string LastError() const;

private:
    sqlite3* database_ = nullptr;
};

// What the study stores of one input.
struct StudyInput {
    const std::string& name;    // as given
    const std::string& sha256;  // of the bytes read; empty when the file could not be read
    const InputSummary& summary;
    const std::vector<std::string>& corrections;  // warnings of the reading
    const std::vector<std::string>& advice;       // warnings on the mesh
    const BatchFileResult* result;                // the analysis, null when the file was not analysed
    bool detail;                                  // nodes and elements too (result has them)
};

// Statements that insert 1..kMostRows rows into one table at once, each
// prepared when first needed. The rows share their first `shared` values (the
// input, and the step of a node or an element) and number themselves in the
// next column: those are parameters 1..shared, and shared + 1 is the number
// of the first row, which the next rows count up from. Row r's own value c
// (from 0) is parameter FirstOfRow(r) + c.
class RowInsert {
public:
    static constexpr int kMostRows = 64;  // 64 rows of 9 own values stay below SQLite's least limit of 999
    RowInsert() = default;
    // `head`: "INSERT INTO steps (input, step, ...) VALUES "; `columns` in all.
    RowInsert(sqlite3* database, std::string head, int shared, int columns);
    int Shared() const { return shared_; }
    int FirstOfRow(int row) const { return shared_ + 2 + row * (columns_ - shared_ - 1); }
    // The statement for `rows` rows (1..kMostRows); one not Prepared when SQLite refused it.
    SqlStatement& For(int rows);

private:
    sqlite3* database_ = nullptr;
    std::string head_;
    int shared_ = 0;
    int columns_ = 0;
    std::vector<SqlStatement> statements_;  // by rows - 1
};

// Copies the log of a study database into its file on a thread and a
// connection of its own, so that the connection that writes seldom waits for
// the copy and its syncs. A copy is begun once the log holds kLogPages pages;
// each copies what the log holds then, while the writer goes on appending.
// Since the log begins anew only once all of it is copied, the writer copies
// the little that is left itself once the log holds kRestartPages pages.
class LogCopier {
public:
    static constexpr int kLogPages = 1000;  // as SQLite's own automatic copy
    static constexpr int kRestartPages = 4 * kLogPages;
    LogCopier() = default;
    ~LogCopier() { Stop(); }
    LogCopier(const LogCopier&) = delete;
    LogCopier& operator=(const LogCopier&) = delete;

    // Opens a second connection to `path` and takes over the copying of
    // `writer`'s log. False, with SQLite's words, when it cannot be opened
    // (the writer then keeps copying its log itself).
    bool Start(sqlite3* writer, const std::string& path, std::string& error);
    // Waits for a copy under way and closes the connection; the writer copies its log itself again.
    void Stop();

private:
    void Run();

    sqlite3* writer_ = nullptr;
    SqlDatabase database_;
    std::mutex mutex_;
    std::condition_variable due_;
    bool copyDue_ = false;
    bool over_ = false;
    std::thread thread_;
};

// The study database as the writing thread holds it.
class StudyDatabase {
public:
    // Opens or makes the study at `path`; false, with the reason, when it
    // cannot be opened or is no study of this program's schema.
    bool Open(const std::string& path, std::string& error);
    // Replaces what the study holds of `input.name` with `input`, inside the
    // transaction open now (one is begun when none is).
    bool Add(const StudyInput& input, std::string& error);
    // Commits the inputs added since the last commit.
    bool Commit(std::string& error);
    // Inputs added and not yet committed.
    std::size_t Pending() const { return pending_; }
    // Closes the database; what was not committed is rolled back.
    void Close();

private:
    // Inserts `count` rows through `insert`, kMostRows at a time, that share
    // the values `shared` and are numbered from `firstNumber`; `bind(statement,
    // first parameter, row)` binds the own values of row `row`. False on an error.
    template <typename Bind>
    bool InsertRows(RowInsert& insert, std::span<const long long> shared, long long firstNumber, int count, Bind bind);

    SqlDatabase database_;
    LogCopier copier_;
    SqlStatement begin_, commit_, find_, insertInput_, insertWarning_;
    std::array<SqlStatement, 5> remove_;  // an input's warnings, steps, nodes, elements, and itself
    RowInsert insertSteps_, insertNodes_, insertElements_;
    std::size_t pending_ = 0;
};

// A reading connection for --resume, one per worker.
class StudyLookup {
public:
    bool Open(const std::string& path, std::string& error);
    // The outcome stored for the input `name` with bytes `sha256` when the study
    // holds it completely (with nodes and elements when `detail`); nothing when not.
    std::optional<std::string> StoredOutcome(const std::string& name, const std::string& sha256, bool detail);

private:
    SqlDatabase database_;
    SqlStatement find_;
};

}  // namespace kst
