// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// Loading and saving problem files through real files in a temporary folder,
// including the faults a save must survive with the old file intact.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/RunAnalysis.h"
#include "datafile/DataFile.h"
#include "model/NumberText.h"
#include "ui/ProblemFiles.h"

namespace kst {
namespace {

// Tests SaveProblemFile, LoadProblemFile and the helpers for file names by looking at the bytes on
// disk, the folder's entries and the record in memory. The expected bytes come from the data-file
// writer itself, so most save tests check how the file is replaced, and the round trips check that
// reader and writer agree. The fixture tests share this one record, which SetUp refills before
// each of them. Saves that need a lower file-size limit or fewer rights run in a child process, so
// the test process keeps its own.
Problem problem;
// Handed to RunAnalysis by the one test that calculates; unlike the record above, SetUp does not
// reset it.
AnalysisWork work;

// Mixes CR LF with a bare LF and ends with bytes that are not valid UTF-8, so newline translation
// or re-encoding would show in a byte comparison as surely as an overwrite.
const QByteArray kOldFile = QByteArrayLiteral("# an earlier file\r\nkept byte for byte,\n\xb2\xb3\n");

// Every field the same, bit for bit (the padding at the end of the record aside).
::testing::AssertionResult SameProblem(const Problem& a, const Problem& b) {
    // The fields before resultsValid lie without gaps: compare them as bytes.
    static_assert(offsetof(Problem, resultsValid) == offsetof(Problem, resultStepCount) + sizeof a.resultStepCount);
    // Together with the assertion above, this stops the build if a field is put between layerQuake
    // and resultsValid, where new padding could slip in. Padding bytes have no defined value, so
    // comparing them could report a difference between equal records.
    static_assert(offsetof(Problem, resultStepCount) == offsetof(Problem, layerQuake) + sizeof a.layerQuake);
    const std::size_t fields = offsetof(Problem, resultsValid);
    for (std::size_t k = 0; k < fields; ++k) {
        // Comparing bytes is stricter than comparing doubles: 0.0 and -0.0 differ here, while two
        // NaNs with the same bits are equal.
        if (reinterpret_cast<const unsigned char*>(&a)[k] != reinterpret_cast<const unsigned char*>(&b)[k])
            return ::testing::AssertionFailure() << "the records differ at byte " << k;
    }
    // Compared by value, because the byte loop stops before this field and the padding that may
    // follow it.
    if (a.resultsValid != b.resultsValid) return ::testing::AssertionFailure() << "resultsValid differs";
    return ::testing::AssertionSuccess();
}

std::string WrittenText(const Problem& source) {
    // The writer gets a copy, so whatever it does to the record it is given, the caller's stays as
    // it was.
    Problem copy = source;
    std::ostringstream text;
    WriteDataFile(copy, text);
    return text.str();
}

// The round trips stand on the writer: a writer that writes nothing fails them.
bool WriterWritesANewProblem() {
    // Uses a record of its own, so the check can run at the start of a test without touching the
    // shared one.
    Problem p;
    InitNewProblem(p);
    return !WrittenText(p).empty();
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    // The marker keeps an unreadable file apart from an empty one; an empty result here could
    // match an expectation of no bytes.
    if (!file.open(QIODevice::ReadOnly)) return QByteArrayLiteral("<missing>");
    return file.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // The ASSERT macros return from the function they stand in, hence the void return type. A
    // failure here ends only this helper: the calling test is marked as failed but runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList Entries(const QString& folder) {
    // Hidden and system entries are included so that a temporary file left behind by a save shows
    // up, whatever its name. Tests compare the whole list, which proves both that the expected
    // file is there and that nothing else is.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs `body` in a child process and gives its exit code (or 128 + signal).
int InChild(const std::function<int()>& body) {
    // Resource limits, signal settings and namespaces changed by the body end with the child, so
    // later tests run under the usual conditions.
    const pid_t pid = fork();
    // _exit skips destructors and exit handlers: the child must neither remove the temporary
    // folder it shares with the parent nor carry on with the remaining tests. Only the low eight
    // bits of the code reach the parent, so a body should return small values.
    if (pid == 0) _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    // A child ended by signal 11 gives 139, which cannot be mistaken for the codes 0, 1, 2 and 77
    // that the bodies return; -1 above means that there was no child or no status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class ProblemFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // usable folder.
        ASSERT_TRUE(folder_.isValid());
        InitNewProblem(problem);
    }
    QString Path(const QString& name) const { return folder_.filePath(name); }
    QString Folder() const { return folder_.path(); }

    // GoogleTest builds a new fixture object for each test, so each one starts with an empty
    // folder; the destructor removes the folder with its contents.
    QTemporaryDir folder_;
};

// ---------------------------------------------------------------------------
// Names

struct SplitCase {
    const char* path;
    const char* folder;
    const char* name;
};

// GoogleTest finds this overload through the namespace of the argument and prints the path in its
// messages instead of the raw bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.path; }

class SplitChosenPathTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitChosenPathTest, SplitsAtTheLastSeparator) {
    const SplitCase& c = GetParam();
    const ChosenPath split = SplitChosenPath(QString::fromUtf8(c.path));
    EXPECT_EQ(split.folder, QString::fromUtf8(c.folder)) << c.path;
    EXPECT_EQ(split.name, QString::fromUtf8(c.name)) << c.path;
}

// A file directly under the root keeps "/" as its folder, since an empty folder is what a bare
// name gives. A trailing slash leaves an empty name, a backslash does not separate, and a long
// name comes back uncut.
INSTANTIATE_TEST_SUITE_P(
    Paths, SplitChosenPathTest,
    ::testing::Values(SplitCase{"/home/eng/piles/Pile.kst", "/home/eng/piles", "Pile.kst"},
                      SplitCase{"Pile.kst", "", "Pile.kst"}, SplitCase{"piles/2024/Pile.kst", "piles/2024", "Pile.kst"},
                      SplitCase{"/Pile.kst", "/", "Pile.kst"}, SplitCase{"/data/New.kst", "/data", "New.kst"},
                      SplitCase{"/data/piles.v2/noext", "/data/piles.v2", "noext"},
                      SplitCase{"/data/folder/", "/data/folder", ""},
                      SplitCase{"C:\\piles\\Pile.kst", "", "C:\\piles\\Pile.kst"},
                      SplitCase{"/d/A name far longer than thirty-nine characters, kept whole.kst", "/d",
                                "A name far longer than thirty-nine characters, kept whole.kst"},
                      SplitCase{"/d/Pfahl \xc3\xa4\xc3\xb6.kst", "/d", "Pfahl \xc3\xa4\xc3\xb6.kst"}));

struct SpareCase {
    int drawn;
    const char* name;
};

void PrintTo(const SpareCase& c, std::ostream* os) { *os << c.drawn; }

class SpareFileNameTest : public ::testing::TestWithParam<SpareCase> {};

TEST_P(SpareFileNameTest, FourDigitsAfterFile) {
    EXPECT_EQ(SpareFileNameFor(GetParam().drawn), QString::fromLatin1(GetParam().name));
}

// Draws below 1000 are raised by 1234 so that the number still has four digits: 0 gives 1234 and
// 999 gives 2233. From 1000 on the draw is used as it is, so 1000 gives a smaller number than 999
// does.
INSTANTIATE_TEST_SUITE_P(Draws, SpareFileNameTest,
                         ::testing::Values(SpareCase{0, "File1234"}, SpareCase{1, "File1235"},
                                           SpareCase{999, "File2233"}, SpareCase{1000, "File1000"},
                                           SpareCase{4711, "File4711"}, SpareCase{9998, "File9998"}));

TEST(SpareFileName, AlwaysFileAndFourDigitsInRange) {
    const QRegularExpression pattern(QStringLiteral("^File([0-9]{4})$"));
    // The pattern alone would let 0000 to 0999 and 9999 through, so the limits are checked as
    // well. Repeated calls make a stray value likely to show, but do not prove the range.
    for (int i = 0; i < 500; ++i) {
        const QString name = MakeSpareFileName();
        const QRegularExpressionMatch match = pattern.match(name);
        ASSERT_TRUE(match.hasMatch()) << name.toStdString();
        const int number = match.captured(1).toInt();
        EXPECT_GE(number, 1000);
        EXPECT_LE(number, 9998);
    }
}

// ---------------------------------------------------------------------------
// Save

TEST_F(ProblemFilesTest, SaveWritesWhatTheWriterWrites) {
    // Taken before the save, so a change that the save makes to the record cannot slip into the
    // expected text.
    const std::string expected = WrittenText(problem);
    ASSERT_TRUE(SaveProblemFile(Path(QStringLiteral("Pile.kst")), problem));
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("Pile.kst"))).toStdString(), expected);
    EXPECT_EQ(Entries(Folder()), QStringList{QStringLiteral("Pile.kst")});
}

TEST_F(ProblemFilesTest, SaveReplacesAnOldFileAndKeepsItsPermissions) {
    const QString path = Path(QStringLiteral("Pile.kst"));
    WriteBytes(path, kOldFile + kOldFile + kOldFile + kOldFile);  // longer than nothing, shorter than a data file
    // Mode 0640 differs from the 0644 a new file gets under the common umask and from the 0600
    // usual for temporary files, so a replacement that does not take over the old mode is noticed.
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(SaveProblemFile(path, problem));
    EXPECT_EQ(ReadBytes(path).toStdString(), WrittenText(problem));
    EXPECT_EQ(Entries(Folder()), QStringList{QStringLiteral("Pile.kst")});
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Owner and group stay where the process may set them (as root); the set-id
// bits survive the change of owner.
TEST_F(ProblemFilesTest, SaveKeepsOwnerAndGroupWhereItMay) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
    const QString path = Path(QStringLiteral("Pile.kst"));
    WriteBytes(path, kOldFile);
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(chown(name.constData(), 12345, 23456), 0);
    // The mode is set after the owner because chown may clear the set-id bits. The check below
    // masks with 07777 rather than 0777 so that the set-group-id bit counts too.
    ASSERT_EQ(chmod(name.constData(), 02640), 0);
    ASSERT_TRUE(SaveProblemFile(path, problem));
    struct stat info {};
    ASSERT_EQ(stat(name.constData(), &info), 0);
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 23456u);
    EXPECT_EQ(info.st_mode & 07777, 02640u);
    EXPECT_EQ(ReadBytes(path).toStdString(), WrittenText(problem));
}

// The reasons a failed save gives, for the window's message.
TEST_F(ProblemFilesTest, FailedSaveSaysWhy) {
    ASSERT_TRUE(QDir(Folder()).mkdir(QStringLiteral("Folder.kst")));
    WriteBytes(Path(QStringLiteral("plain")), kOldFile);
    // A parent that is a plain file gives the same reason as a parent that does not exist. The
    // last case has a good parent, but the target itself is a folder.
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {Path(QStringLiteral("missing/Pile.kst")), "The folder does not exist."},
        {Path(QStringLiteral("plain/Pile.kst")), "The folder does not exist."},
        {Path(QStringLiteral("Folder.kst")), "Is a directory."},
    };
    for (const auto& c : cases) {
        QString reason;
        EXPECT_FALSE(SaveProblemFile(c.path, problem, reason)) << c.path.toStdString();
        EXPECT_EQ(reason.toStdString(), c.reason) << c.path.toStdString();
    }
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("plain"))), kOldFile);
}

TEST(FileNameRefusal, NamesTheRecordCannotHold) {
    // An empty refusal means that the name is accepted. The two runs of n mark the limit, with 39
    // accepted and 40 refused. A comma is refused because the reader ends a name at its first
    // comma. The accepted special characters exist in Latin-1, while U+6869 does not.
    const struct {
        QString name;
        const char* refusal;
    } cases[] = {
        {QStringLiteral("Pile.kst"), ""},
        {QString(39, QLatin1Char('n')), ""},
        {QStringLiteral("M\u00fcller \u00b2.kst"), ""},
        {QString(40, QLatin1Char('n')), "The name is longer than 39 characters."},
        {QStringLiteral("\u6869.kst"), "The name holds characters that a data file cannot store."},
        {QStringLiteral("a,b.kst"), "The name holds characters that a data file cannot store."},
        {QStringLiteral("a\\b.kst"), "The name holds characters that a data file cannot store."},
        {QStringLiteral("a\tb.kst"), "The name holds characters that a data file cannot store."},
        {QStringLiteral("a\rb.kst"), "The name holds characters that a data file cannot store."},
    };
    for (const auto& c : cases) EXPECT_EQ(FileNameRefusal(c.name).toStdString(), c.refusal) << c.name.toStdString();
}

// Open refuses what is no data file, changing nothing.
TEST_F(ProblemFilesTest, LoadRefusesWhatIsNoDataFile) {
    const std::string good = WrittenText(problem);
    // The cases are a good file with one zero byte added, the start of a PNG image, and a good
    // file whose count of 20 is replaced by 9999999. The image needs its length of 16 spelled out,
    // since its zero bytes would otherwise end it early. The search for "3, 20" must succeed:
    // replace throws when given npos, so a change to the defaults of a new problem has to be
    // followed here.
    const QByteArray cases[] = {
        QByteArray::fromStdString(good) + QByteArray(1, '\0'),
        QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
        QByteArray::fromStdString(
            std::string(good).replace(good.find("       3,       20,"), 18, "       3, 9999999,")),
    };
    // These two values set the record apart from a new one, so a failed load that resets or partly
    // fills it is caught by the comparison.
    problem.stepDisplacement[3] = 0.25;
    problem.resultsValid = true;
    const Problem before = problem;
    for (const QByteArray& bytes : cases) {
        WriteBytes(Path(QStringLiteral("bad.kst")), bytes);
        EXPECT_FALSE(LoadProblemFile(Path(QStringLiteral("bad.kst")), problem));
        EXPECT_TRUE(SameProblem(before, problem));
    }
    // A file edited elsewhere, with a byte-order mark and carriage returns, still opens.
    std::string edited = "\xEF\xBB\xBF" + good;
    // Each line feed becomes a lone carriage return, not a CR LF pair, so the file holds no line
    // feed at all.
    for (std::size_t at = edited.find('\n'); at != std::string::npos; at = edited.find('\n', at)) edited[at] = '\r';
    WriteBytes(Path(QStringLiteral("edited.kst")), QByteArray::fromStdString(edited));
    EXPECT_TRUE(LoadProblemFile(Path(QStringLiteral("edited.kst")), problem));
}

TEST_F(ProblemFilesTest, SaveThroughALinkReplacesTheFileItNames) {
    ASSERT_TRUE(QDir(Folder()).mkdir(QStringLiteral("store")));
    const QString target = Path(QStringLiteral("store/Real.kst"));
    const QString link = Path(QStringLiteral("Pile.kst"));
    WriteBytes(target, kOldFile);
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(SaveProblemFile(link, problem));
    // Renaming the new file over the link would leave a plain file here and the old text in the
    // store; this check and the next rule out both.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadBytes(target).toStdString(), WrittenText(problem));
    EXPECT_EQ(Entries(Path(QStringLiteral("store"))), QStringList{QStringLiteral("Real.kst")});
}

TEST_F(ProblemFilesTest, SaveIntoAMissingFolderFails) {
    const QString path = Path(QStringLiteral("missing/Pile.kst"));
    EXPECT_FALSE(SaveProblemFile(path, problem));
    // The failed save must not create the missing folder either.
    EXPECT_TRUE(Entries(Folder()).isEmpty());
}

TEST_F(ProblemFilesTest, SaveOverAFolderFails) {
    ASSERT_TRUE(QDir(Folder()).mkdir(QStringLiteral("Pile.kst")));
    // With a file inside, the test also shows that the save did not clear the folder away to make
    // room.
    WriteBytes(Path(QStringLiteral("Pile.kst/inside")), kOldFile);
    EXPECT_FALSE(SaveProblemFile(Path(QStringLiteral("Pile.kst")), problem));
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("Pile.kst/inside"))), kOldFile);
    EXPECT_EQ(Entries(Folder()), QStringList{QStringLiteral("Pile.kst")});
}

// A writable file in a folder that lets nobody create a file: the new text
// cannot go beside it, and the old file is not overwritten in place.
TEST_F(ProblemFilesTest, SaveInAReadOnlyFolderFailsAndKeepsTheOldFile) {
    const QString sub = Path(QStringLiteral("readonly"));
    ASSERT_TRUE(QDir(Folder()).mkdir(QStringLiteral("readonly")));
    const QString path = sub + QStringLiteral("/Pile.kst");
    WriteBytes(path, kOldFile);
    // The file is writable for everyone and only its folder refuses new entries. A save that fell
    // back to overwriting in place would therefore succeed, and the exit code would give it away.
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0666), 0);
    ASSERT_EQ(chmod(QFile::encodeName(sub).constData(), 0555), 0);
    // The enclosing folder is opened up so that the child can still reach the read-only one after
    // giving up its rights.
    ASSERT_EQ(chmod(QFile::encodeName(Folder()).constData(), 0755), 0);
    constexpr int kCannotDropPrivilege = 77;
    // Giving up root cannot be allowed to affect the tests that follow, so it happens in a child.
    // A forked child also has a single thread, which unshare demands for a new user namespace.
    const int code = InChild([&] {
        // Root ignores folder permissions; in a user namespace of its own it is
        // an unprivileged stranger to these files.
        if (geteuid() == 0 && unshare(CLONE_NEWUSER) != 0) return kCannotDropPrivilege;
        return SaveProblemFile(path, problem) ? 0 : 1;
    });
    // Restored before the skip below can return; otherwise an ordinary user could not delete the
    // file inside, and the temporary folder would stay behind.
    chmod(QFile::encodeName(sub).constData(), 0755);
    if (code == kCannotDropPrivilege) GTEST_SKIP() << "running as root without user namespaces";
    EXPECT_EQ(code, 1) << "the save should have failed";
    EXPECT_EQ(ReadBytes(path), kOldFile);
    EXPECT_EQ(Entries(sub), QStringList{QStringLiteral("Pile.kst")});
}

// The file-size limit stops the writing part way: with SIGXFSZ ignored the
// write is cut short or fails with EFBIG.
class SaveUnderSizeLimit : public ProblemFilesTest, public ::testing::WithParamInterface<int> {};

TEST_P(SaveUnderSizeLimit, FailsAndKeepsTheOldFileUnlessTheTextFits) {
    const std::string text = WrittenText(problem);
    ASSERT_FALSE(text.empty()) << "the data-file writer wrote nothing";
    const int size = static_cast<int>(text.size());
    // Parameters: 0 and up count bytes from the start, negative ones back from the end.
    const rlim_t limit = static_cast<rlim_t>(GetParam() >= 0 ? GetParam() : size + 1 + GetParam());
    // For a text of 1500 bytes, parameter -1 gives 1500 + 1 - 1 = 1500, which just fits, and -2
    // gives 1499, one byte short. Working out the expectation from the real size keeps the case of
    // 700 right even if the text becomes shorter than that.
    const bool fits = limit >= static_cast<rlim_t>(size);
    const QString path = Path(QStringLiteral("Pile.kst"));
    WriteBytes(path, kOldFile);
    // The old file is written before this point, and the limit applies to the child alone, so the
    // test's own writing is never cut short.
    const int code = InChild([&] {
        // The default action of SIGXFSZ ends the process, so the save would never get to report
        // its failure or tidy up.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit small{limit, limit};
        // Code 2 matches neither expected result, so a limit that could not be set fails the test
        // instead of passing for a failed save.
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 2;
        return SaveProblemFile(path, problem) ? 0 : 1;
    });
    EXPECT_EQ(code, fits ? 0 : 1) << "limit " << limit << " of " << size << " bytes";
    EXPECT_EQ(ReadBytes(path), fits ? QByteArray::fromStdString(text) : kOldFile);
    // After a failure this shows that the partly written text was removed as well.
    EXPECT_EQ(Entries(Folder()), QStringList{QStringLiteral("Pile.kst")});
}

// Nothing, 1 byte, part of the file, one byte short of it, exactly the file.
INSTANTIATE_TEST_SUITE_P(Limits, SaveUnderSizeLimit, ::testing::Values(0, 1, 700, -2, -1));

// ---------------------------------------------------------------------------
// Load

TEST_F(ProblemFilesTest, LoadOfAMissingFileOrAFolderChangesNothing) {
    problem.stepDisplacement[3] = 0.25;
    problem.resultsValid = true;
    const Problem before = problem;
    EXPECT_FALSE(LoadProblemFile(Path(QStringLiteral("absent.kst")), problem));
    // A folder and an empty path are refused like a missing file; the single comparison at the end
    // covers all three calls.
    EXPECT_FALSE(LoadProblemFile(Folder(), problem));
    EXPECT_FALSE(LoadProblemFile(QString(), problem));
    EXPECT_TRUE(SameProblem(before, problem));
}

struct EarlyEnd {
    // Also used as the suffix of the test's name, so it must be unique and made of letters, digits
    // and underscores.
    const char* name;
    const char* text;
};

void PrintTo(const EarlyEnd& c, std::ostream* os) { *os << c.name; }

class LoadOfAnEarlyEnd : public ProblemFilesTest, public ::testing::WithParamInterface<EarlyEnd> {};

TEST_P(LoadOfAnEarlyEnd, ChangesNothing) {
    const QString path = Path(QStringLiteral("short.kst"));
    WriteBytes(path, QByteArray(GetParam().text));
    problem.stepDisplacement[3] = 0.25;
    problem.resultsValid = true;
    const Problem before = problem;
    EXPECT_FALSE(LoadProblemFile(path, problem));
    EXPECT_TRUE(SameProblem(before, problem));
}

// The fourth line of a file without comments begins with the number of layers and the number of
// steps. In "in_the_steps" it says 1 and 2, so records 0, 1 and 2 are due, but the text ends after
// 1. In "before_the_last_layer" it says 2 and 1: both step records are there, but only one of the
// two layers.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadOfAnEarlyEnd,
    ::testing::Values(EarlyEnd{"empty", ""}, EarlyEnd{"comments_only", "# one\n# two\n"},
                      EarlyEnd{"after_names", "#\nSite,\nShort.kst,\nA pile,\n"},
                      EarlyEnd{"in_the_steps",
                               "Site,\nShort.kst,\nA pile,\n 1, 2, 10, 1999,\n 2000.0, 3.0, 100.0, 0.02,\n"
                               " 0, 0.0, 0.0,\n 1, 100.0, 0.0,\n"},
                      EarlyEnd{"before_the_last_layer",
                               "Site,\nShort.kst,\nA pile,\n 2, 1, 10, 1999,\n 2000.0, 3.0, 100.0, 0.02,\n"
                               " 0, 0.0, 0.0,\n 1, 100.0, 0.0,\n 1, 5.0, 10.0, 10.0, 0.1, 0.02,\n"}),
    [](const ::testing::TestParamInfo<EarlyEnd>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// Round trips through the real reader and writer

void EditProblem(Problem& p) {
    // The comma is deliberate: it lets the round trip show where the reader ends a name. The
    // numbers have few decimals because the tests compare them exactly after a trip through text;
    // one with more digits than the writer keeps would come back changed.
    SetText(p.problemName, "Quay wall, pile 7");
    p.layerCount = 2;
    p.stepCount = 4;
    p.elementCount = 40;
    p.version = 2024;
    p.axialStiffness = 1500000.5;
    p.circumference = 2.125;
    p.pointResistance = 250.0;
    p.pointQuake = 0.015;
    const double forces[] = {0.0, 400.0, 800.0, -200.0, 0.0};
    // Step 0 is the state before the first step, so four steps need five forces.
    for (int i = 0; i <= 4; ++i) p.stepForce[i] = forces[i];
    p.layerThickness[0] = 4.5;
    p.layerThickness[1] = 12.25;
    p.layerShearStrength[1] = 22.5;
    p.layerUnitWeight[1] = 9.5;
    p.layerStressRatio[1] = 0.35;
    p.layerQuake[1] = 0.01;
}

TEST_F(ProblemFilesTest, OpenEditSaveOpenRoundTrip) {
    ASSERT_TRUE(WriterWritesANewProblem()) << "the data-file writer wrote nothing";
    const QString path = Path(QStringLiteral("Pile.kst"));
    SetText(problem.fileName, "Pile.kst");
    EditProblem(problem);
    ASSERT_TRUE(SaveProblemFile(path, problem));

    Problem opened;
    // The second record starts from the defaults, so the edited values found in it below can only
    // have come from the file.
    InitNewProblem(opened);
    ASSERT_TRUE(LoadProblemFile(path, opened));
    EXPECT_STREQ(opened.fileName, "Pile.kst");
    EXPECT_STREQ(opened.problemName, "Quay wall");  // a name is read up to its first comma
    EXPECT_EQ(opened.layerCount, 2);
    EXPECT_EQ(opened.stepCount, 4);
    EXPECT_EQ(opened.elementCount, 40);
    EXPECT_EQ(opened.version, 2024);
    EXPECT_EQ(opened.axialStiffness, 1500000.5);
    EXPECT_EQ(opened.circumference, 2.125);
    EXPECT_EQ(opened.pointQuake, 0.015);
    EXPECT_EQ(opened.stepForce[3], -200.0);
    EXPECT_EQ(opened.layerThickness[1], 12.25);
    EXPECT_EQ(opened.layerStressRatio[1], 0.35);
    EXPECT_FALSE(opened.resultsValid);

    // Edit, save over it, open again.
    opened.stepForce[2] = 900.0;
    // Without a comma, the new name has to come back whole.
    SetText(opened.problemName, "Quay wall pile 7b");
    ASSERT_TRUE(SaveProblemFile(path, opened));
    Problem reopened;
    InitNewProblem(reopened);
    ASSERT_TRUE(LoadProblemFile(path, reopened));
    EXPECT_EQ(reopened.stepForce[2], 900.0);
    EXPECT_STREQ(reopened.problemName, "Quay wall pile 7b");
    EXPECT_EQ(Entries(Folder()), QStringList{QStringLiteral("Pile.kst")});
}

// The step records as the file holds them: number, force, displacement.
std::string StepRecord(int step, double force, double displacement) {
    // Uses the project's own number formatting, and the tests look for the whole line, so a change
    // of width, decimals or separators in the writer must be repeated here.
    return FormatInteger(step, 6) + "," + FormatFixed(force, 12, 3) + "," + FormatFixed(displacement, 12, 6) + ",\n";
}

TEST_F(ProblemFilesTest, SaveAfterCalculateWritesEveryDisplacementAndAfterAnEditZeros) {
    ASSERT_TRUE(WriterWritesANewProblem()) << "the data-file writer wrote nothing";
    EditProblem(problem);
    SilentObserver observer;
    ASSERT_EQ(RunAnalysis(problem, work, observer), AnalysisOutcome::Completed);
    const QString path = Path(QStringLiteral("Pile.kst"));
    ASSERT_TRUE(SaveProblemFile(path, problem));
    const std::string calculated = ReadBytes(path).toStdString();
    for (int i = 0; i <= problem.stepCount; ++i) {
        EXPECT_NE(calculated.find(StepRecord(i, problem.stepForce[i], problem.stepDisplacement[i])), std::string::npos)
            << "step " << i;
    }
    // Without this the loop above would also pass for a calculation that left every displacement
    // at zero.
    EXPECT_NE(problem.stepDisplacement[2], 0.0);

    problem.resultsValid = false;  // what every edit of the input does
    ASSERT_TRUE(SaveProblemFile(path, problem));
    const std::string edited = ReadBytes(path).toStdString();
    for (int i = 0; i <= problem.stepCount; ++i) {
        EXPECT_NE(edited.find(StepRecord(i, problem.stepForce[i], 0.0)), std::string::npos) << "step " << i;
        // The save does more than write zeros: with resultsValid false it also clears the old
        // displacements in the caller's record.
        EXPECT_EQ(problem.stepDisplacement[i], 0.0);
    }
}

// Comment lines before the records put them across the edges of the blocks in
// which the file is read.
class LoadAfterComments : public ProblemFilesTest, public ::testing::WithParamInterface<int> {};

TEST_P(LoadAfterComments, ReadsTheSameProblem) {
    ASSERT_TRUE(WriterWritesANewProblem()) << "the data-file writer wrote nothing";
    EditProblem(problem);
    const QString plain = Path(QStringLiteral("plain.kst"));
    ASSERT_TRUE(SaveProblemFile(plain, problem));
    QByteArray padding;
    const int size = GetParam();
    while (padding.size() < size) {
        const qsizetype line = std::min<qsizetype>(100, size - padding.size());
        // A comment line needs at least two bytes, the # and the line feed, so a single byte left
        // over becomes an empty line. A size of 4095 gives 40 lines of 100 bytes and one of 95,
        // made of #, 93 times x and a line feed.
        padding += line == 1 ? QByteArray("\n") : '#' + QByteArray(line - 2, 'x') + '\n';
    }
    const QString padded = Path(QStringLiteral("padded.kst"));
    WriteBytes(padded, padding + ReadBytes(plain));

    // The yardstick is the plain file as loaded, not the record that was saved: loading cuts the
    // problem name at its comma, so the saved record would differ anyway.
    Problem expected;
    InitNewProblem(expected);
    ASSERT_TRUE(LoadProblemFile(plain, expected));
    Problem opened;
    InitNewProblem(opened);
    ASSERT_TRUE(LoadProblemFile(padded, opened));
    EXPECT_TRUE(SameProblem(expected, opened));
}

// The sizes gather around 4096 and just below twice that. With 4095 the first byte of the plain
// file lands at offset 4095 and the second at 4096, so a boundary there splits its opening line;
// the other sizes shift the split.
INSTANTIATE_TEST_SUITE_P(Padding, LoadAfterComments, ::testing::Values(4000, 4090, 4094, 4095, 4096, 8190, 20000));

TEST_F(ProblemFilesTest, LoadKeepsTheIdentificationOfThisInstallation) {
    ASSERT_TRUE(WriterWritesANewProblem()) << "the data-file writer wrote nothing";
    const QString path = Path(QStringLiteral("Other.kst"));
    // Both texts differ from what this installation would fill in, so the checks can tell which
    // value won: the identification is the local one, while the file name comes from the record.
    SetText(problem.userIdentification, "Some other office");
    SetText(problem.fileName, "Recorded.kst");
    ASSERT_TRUE(SaveProblemFile(path, problem));
    Problem opened;
    InitNewProblem(opened);
    ASSERT_TRUE(LoadProblemFile(path, opened));
    EXPECT_STREQ(opened.userIdentification, InstallationIdentification());
    EXPECT_STREQ(opened.fileName, "Recorded.kst");  // the record, not the name on disk
}

}  // namespace
}  // namespace kst
