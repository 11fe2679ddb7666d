// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// Open and Save of the real window with files that are no data files, names
// that hold folders, and every way a save can fail. Dialogs are scripted; the
// files live in a temporary folder. The disk-full and read-only cases need the
// small file systems that tests/run_in_mount_namespace.sh mounts for them (in a
// private mount namespace) and skip, saying so, where there are none.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "FakeDialogs.h"
#include "ProblemCompare.h"
#include "WindowDriver.h"
#include "datafile/DataFile.h"
#include "ui/Dialogs.h"
#include "ui/GridRules.h"
#include "ui/StringGrid.h"
#include "ui/UnitKST.h"

using namespace kst;
using kst::testing::FirstDifference;

namespace {

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray NewProblemFile(const char* fileName) {
    Problem problem;
    InitNewProblem(problem);
    SetText(problem.fileName, fileName);
    std::ostringstream out;
    WriteDataFile(problem, out);
    return QByteArray::fromStdString(out.str());
}

// A folder named by the environment, or an empty text.
QString FolderFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? QString::fromLocal8Bit(value) : QString();
}

}  // namespace

class TestFiles : public QObject, protected WindowDriver {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;

    QString Path(const QString& name) const { return folder->filePath(name); }
    QString Path(const char* name) const { return Path(Latin(name)); }
    // Every cell of the three grids, row by row.
    QStringList GridTexts() const {
        QStringList texts;
        for (const char* name : {"MainGrid", "SoilGrid", "StepsGrid"}) {
            const StringGrid* grid = Grid(name);
            for (int row = 0; row < grid->RowCount(); ++row)
                for (int col = 0; col < grid->ColCount(); ++col) texts << grid->Cell(col, row);
        }
        return texts;
    }
    void TypeFileName(const QString& text) {
        ClickCell(Grid("MainGrid"), 1, kGeneralFileNameRow);
        Press(Qt::Key_A, Qt::ControlModifier);
        Type(text);
        Press(Qt::Key_Return);
    }

private slots:
    void init() {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        QVERIFY(OpenWindow());
    }
    void cleanup() { CloseWindow(); }

    // ---- Open of what is no data file

    void openOfNoDataFileChangesNothing_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("bytes");  // written to the path first unless null
        QTest::newRow("picture") << Latin("picture.kst")
                                 << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10", 24);
        QTest::newRow("data file with a NUL") << Latin("nul.kst") << (NewProblemFile("nul.kst") + QByteArray(1, '\0'));
        QTest::newRow("counts above a million")
            << Latin("counts.kst")
            << NewProblemFile("counts.kst").replace("       3,       20,", "       3,  2000000,");
        QTest::newRow("program") << Latin("/bin/ls") << QByteArray();
        QTest::newRow("endless zeros") << Latin("/dev/zero") << QByteArray();
        QTest::newRow("missing") << Latin("missing.kst") << QByteArray();
        QTest::newRow("folder") << Latin(".") << QByteArray();
    }
    void openOfNoDataFileChangesNothing() {
        QFETCH(QString, path);
        QFETCH(QByteArray, bytes);
        const QString full = path.startsWith(QLatin1Char('/')) ? path : Path(path);
        if (!bytes.isNull()) QVERIFY(WriteBytes(full, bytes));
        if (!QFileInfo::exists(full)) {
            if (path.startsWith(QLatin1Char('/'))) QSKIP("this machine has no such file");
        }
        // A problem of the user's, with a name of its own.
        TypeFileName(Latin("mine.kst"));
        ClickCell(Grid("SoilGrid"), 1, 1);
        Type("7.5");
        Press(Qt::Key_Return);
        const Problem before = *problem;
        const QStringList cells = GridTexts();
        OpenFrom(full);
        QCOMPARE(Messages(), QStringList({Latin("Unable to load datafile")}));
        QCOMPARE(FirstDifference(*problem, before), std::string());
        QCOMPARE(GridTexts(), cells);
        QCOMPARE(std::string(problem->fileName), std::string("mine.kst"));
    }

    // ---- names that hold a folder

    void openedFileNameWithAFolderSavesOnlyIntoTheChosenFolder_data() {
        QTest::addColumn<QString>("record");  // record 2; "TMP" stands for the test folder
        QTest::newRow("absolute") << Latin("TMP/victims/victim.kst");
        QTest::newRow("parent") << Latin("../victim.kst");
        QTest::newRow("backslashes") << Latin("..\\victims\\victim.kst");
    }
    void openedFileNameWithAFolderSavesOnlyIntoTheChosenFolder() {
        QFETCH(QString, record);
        record.replace(Latin("TMP"), folder->path());
        QVERIFY(QDir(folder->path()).mkpath(Latin("victims")));
        QVERIFY(QDir(folder->path()).mkpath(Latin("work")));
        const QByteArray victim("the victim's own bytes\n");
        QVERIFY(WriteBytes(Path("victims/victim.kst"), victim));
        QVERIFY(WriteBytes(Path("victim.kst"), victim));
        // Record 2 written as another program might: whole, however long.
        QVERIFY(WriteBytes(Path("work/in.kst"),
                           NewProblemFile("in.kst").replace("\nin.kst,\n", "\n" + record.toLatin1() + ",\n")));

        OpenFrom(Path("work/in.kst"));
        QCOMPARE(Messages().join(Latin("|")), QString());
        QCOMPARE(std::string(problem->fileName), std::string("victim.kst"));
        QCOMPARE(Grid("MainGrid")->Cell(1, kGeneralFileNameRow), Latin("victim.kst"));

        // The save dialog proposes the bare name in the folder last chosen; Enter takes it.
        dialogs->fileDialogs.clear();
        Click("SpeedButtonSave");
        QCOMPARE(dialogs->fileDialogs.size(), std::size_t(1));
        const FileDialogRequest request = dialogs->fileDialogs[0].request;
        QCOMPARE(request.proposedName, Latin("victim.kst"));
        QCOMPARE(request.initialFolder, Path("work"));
        dialogs->messages.clear();  // that dialog was cancelled
        // The real dialog, set up that way and accepted at once, gives that
        // path (test_ui_dialogs, acceptedFileDialogsGiveTheProposedPath).
        SaveAs(Path("work/victim.kst"));
        QCOMPARE(Messages().join(Latin("|")), QString());
        QVERIFY(FileBytes(Path("work/victim.kst")).contains("\nvictim.kst,\n"));
        QCOMPARE(FileBytes(Path("victims/victim.kst")), victim);
        QCOMPARE(FileBytes(Path("victim.kst")), victim);
    }

    void typedFileNameKeepsNoFolder_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("proposed");  // by the save dialog, which adds .kst to a name without a '.'
        const auto n = [](int count) { return QString(count, QLatin1Char('n')); };
        QTest::newRow("absolute") << Latin("/any/folder/victim.kst") << Latin("victim.kst") << Latin("victim.kst");
        QTest::newRow("parent") << Latin("../victim.kst") << Latin("victim.kst") << Latin("victim.kst");
        QTest::newRow("backslashes") << Latin("C:\\work\\pile.kst") << Latin("pile.kst") << Latin("pile.kst");
        QTest::newRow("mixed") << Latin("a\\b/c.kst") << Latin("c.kst") << Latin("c.kst");
        QTest::newRow("folder only") << Latin("folder/") << QString() << QString();
        QTest::newRow("plain") << Latin("pile.kst") << Latin("pile.kst") << Latin("pile.kst");
        QTest::newRow("long folder, long name")
            << (Latin("/") + QString(50, QLatin1Char('f')) + Latin("/") + n(45)) << n(39) << n(35);
        QTest::newRow("35 characters without a suffix") << n(35) << n(35) << n(35);
        QTest::newRow("36 characters without a suffix") << n(36) << n(36) << n(35);
        QTest::newRow("39 characters with a '.'")
            << (n(37) + Latin(".k")) << (n(37) + Latin(".k")) << (n(37) + Latin(".k"));
    }
    void typedFileNameKeepsNoFolder() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, proposed);
        TypeFileName(typed);
        QCOMPARE(QString::fromLatin1(problem->fileName), kept);
        QCOMPARE(Grid("MainGrid")->Cell(1, kGeneralFileNameRow), kept);
        dialogs->fileDialogs.clear();
        Click("SpeedButtonSave");  // cancelled
        QCOMPARE(dialogs->fileDialogs.at(0).request.proposedName, proposed);
        QCOMPARE(dialogs->fileDialogs.at(0).request.initialFolder, QDir::currentPath());
        // The proposed name, as the dialog completes it, can be saved.
        if (!proposed.isEmpty()) {
            const QString completed = proposed.contains(QLatin1Char('.')) ? proposed : proposed + Latin(".kst");
            dialogs->messages.clear();
            SaveAs(Path(completed));
            QCOMPARE(Messages(), QStringList());
            QVERIFY(QFile::exists(Path(completed)));
        }
        // The commit rule itself, as the grid applies it.
        Problem p;
        InitNewProblem(p);
        const GeneralCommit commit = CommitGeneralText(p, kGeneralFileNameRow, typed.toStdString());
        QCOMPARE(QString::fromStdString(commit.cellText), kept);
        QCOMPARE(QString::fromLatin1(p.fileName), kept);
    }

    // ---- every way a save can fail: two lines, and the old file intact

    void saveFailureSaysWhy_data() {
        QTest::addColumn<QString>("where");  // "TMP", "FULL" or "READONLY" folder, then the name
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder") << Latin("TMP/no/such/folder/old.kst") << Latin("The folder does not exist.");
        QTest::newRow("folder is a file") << Latin("TMP/old.kst/old.kst") << Latin("The folder does not exist.");
        QTest::newRow("name of 40 characters") << (Latin("TMP/") + QString(36, QLatin1Char('n')) + Latin(".kst"))
                                               << Latin("The name is longer than 39 characters.");
        QTest::newRow("name outside the code page")
            << (Latin("TMP/") + QString::fromUtf8("\u6869.kst"))
            << Latin("The name holds characters that a data file cannot store.");
        QTest::newRow("name with a comma")
            << Latin("TMP/a,b.kst") << Latin("The name holds characters that a data file cannot store.");
        QTest::newRow("name with a backslash")
            << Latin("TMP/a\\b.kst") << Latin("The name holds characters that a data file cannot store.");
        QTest::newRow("a folder of that name") << Latin("TMP/sub") << Latin("Is a directory.");
        QTest::newRow("read-only folder") << Latin("UNWRITABLE/old.kst") << Latin("The folder cannot be written.");
        QTest::newRow("read-only file system") << Latin("READONLY/old.kst") << Latin("The folder cannot be written.");
        QTest::newRow("full disk") << Latin("FULL/old.kst") << Latin("The disk is full.");
    }
    void saveFailureSaysWhy() {
        QFETCH(QString, where);
        QFETCH(QString, reason);
        const QString kind = where.section(QLatin1Char('/'), 0, 0);
        QString base = folder->path();
        if (kind == Latin("FULL")) base = FolderFromEnvironment("KST99_FULL_FOLDER");
        if (kind == Latin("READONLY")) base = FolderFromEnvironment("KST99_READONLY_FOLDER");
        if (base.isEmpty()) QSKIP("needs the small file systems that run_in_mount_namespace.sh mounts");
        if (kind == Latin("UNWRITABLE")) {
            if (geteuid() == 0) QSKIP("root may write into any folder");
            base = Path("unwritable");
            QVERIFY(QDir().mkpath(base));
        }
        QVERIFY(QDir(folder->path()).mkpath(Latin("sub")));

        // The old file: saved by the window itself, or made read-only by the runner.
        const QString oldPath = base + Latin("/old.kst");
        if (kind != Latin("READONLY")) {
            SaveAs(oldPath);
            QCOMPARE(Messages(), QStringList());
        }
        const QByteArray old = FileBytes(oldPath);
        QVERIFY(old != QByteArray("<missing>"));
        if (kind == Latin("UNWRITABLE")) QVERIFY(QFile::setPermissions(base, QFile::ReadOwner | QFile::ExeOwner));
        const QString fillerPath = base + Latin("/filler");
        if (kind == Latin("FULL")) {
            QFile filler(fillerPath);
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(512, 'x');
            while (filler.write(block) == block.size()) {
            }
        }

        TypeFileName(Latin("Changed.kst"));
        dialogs->messages.clear();
        SaveAs(base + where.mid(kind.size()));
        if (kind == Latin("UNWRITABLE"))
            QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (kind == Latin("FULL")) QFile::remove(fillerPath);

        QCOMPARE(Messages(), QStringList({Latin("Datafile not saved.\n") + reason}));
        QCOMPARE(std::string(problem->fileName), std::string("Changed.kst"));
        QCOMPARE(FileBytes(oldPath), old);
        for (const QString& name : QDir(base).entryList(QDir::Files | QDir::Hidden | QDir::System))
            QVERIFY2(!name.startsWith(Latin(".kst99")), qPrintable(name));  // no temporary file left
        QFile::remove(oldPath);
    }

    void cancelKeepsTheOneLine() {
        Click("SpeedButtonSave");
        QCOMPARE(Messages(), QStringList({Latin("Datafile not saved.")}));
    }
};

// The real file dialog keeps its last folder in Qt's settings
// ($XDG_CONFIG_HOME/QtProject.conf): they go to a folder of the test's own.
int main(int argc, char** argv) {
    QTemporaryDir settings;
    if (!settings.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QApplication application(argc, argv);
    application.setAttribute(Qt::AA_Use96Dpi, true);
    TestFiles test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_ui_files.moc"
