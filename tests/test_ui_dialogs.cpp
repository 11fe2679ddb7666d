// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The platform's own dialogs (QtDialogs) as the window shows them, offscreen,
// each closed by the test as soon as it is up: message boxes that keep their
// text's lines and stand where they are asked to, file dialogs set up as the
// window's commands ask, and the keyboard back in the window afterwards.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "WindowDriver.h"
#include "model/CodePage.h"
#include "ui/HelpTexts.h"
#include "ui/QtDialogs.h"
#include "ui/StringGrid.h"
#include "ui/UnitKST.h"

using namespace kst;

namespace {

QString Shown(const std::string& bytes) { return QString::fromStdU16String(FromCodePage(bytes)); }

}  // namespace

class TestQtDialogs : public QObject, protected WindowDriver {
    Q_OBJECT

private slots:
    void init() { QVERIFY(OpenWindow()); }
    void cleanup() { CloseWindow(); }

    void aClosedBoxGivesTheWindowBackItsKeyboard() {
        // Without a window manager nobody else activates the window again
        // when a box closes: typing then still goes into the grid.
        QtDialogs real;
        QTimer::singleShot(0, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Ok)->click();
        });
        real.ShowMessage(form.get(), Latin("Steps."));
        QTRY_VERIFY(QApplication::activeWindow() == form.get());
        QVERIFY(Grid("MainGrid")->HasFocusInside());
    }

    void realMessageBoxes() {
        // The platform's boxes: the text shown as it is (indenting blanks,
        // line breaks, no markup), at the given screen position or, without
        // one, where the box itself goes.
        QtDialogs real;
        struct Seen {
            QString text;
            Qt::TextFormat format = Qt::AutoText;
            QPoint at;
            bool found = false;
        };
        const auto look = [](Seen& seen) {
            QTimer::singleShot(0, [&seen] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (box == nullptr) return;
                seen = {box->text(), box->textFormat(), box->pos(), true};
                box->button(QMessageBox::Ok)->click();
            });
        };
        Seen atPlot;
        look(atPlot);
        real.ShowMessageAt(form.get(), Latin("<b>No</b> equilibrium.\n   x"), QPoint(378, 241));
        QVERIFY(atPlot.found);
        QCOMPARE(atPlot.text, Latin("<b>No</b> equilibrium.\n   x"));
        QCOMPARE(atPlot.format, Qt::PlainText);
        QCOMPARE(atPlot.at, QPoint(378, 241));
        Seen wideAtPlot;  // widened for its lines, it keeps its corner
        look(wideAtPlot);
        real.ShowMessageAt(form.get(), QString::fromStdU16String(FromCodePage(GeneralHelpText())), QPoint(378, 241));
        QVERIFY(wideAtPlot.found);
        QCOMPARE(wideAtPlot.at, QPoint(378, 241));
        Seen help;
        look(help);
        real.ShowMessage(form.get(), QString::fromStdU16String(FromCodePage(GeneralHelpText())));
        QVERIFY(help.found);
        QCOMPARE(help.format, Qt::PlainText);
        QCOMPARE(help.text, QString::fromStdU16String(FromCodePage(GeneralHelpText())));
    }

    void helpBoxesKeepTheirLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("paragraphs");  // has lines written to be wrapped by the box
        QTest::newRow("main") << Shown(MainHelpText()) << true;
        QTest::newRow("general data") << Shown(GeneralHelpText()) << false;
        QTest::newRow("layers") << Shown(LayersHelpText()) << false;
        QTest::newRow("steps") << Shown(StepsHelpText()) << false;
    }
    void helpBoxesKeepTheirLines() {
        // The real box, as the help buttons show it: every line of the text
        // fits the label, so the box breaks no line of its own, and the box
        // stands where such a box stands, centred over the window.
        QFETCH(QString, text);
        QFETCH(bool, paragraphs);
        QtDialogs real;
        struct Seen {
            QString text;
            int room = 0;
            QFont font;
            QRect frame;
            QRect screen;
            bool found = false;
        };
        const auto look = [](Seen& seen) {
            QTimer::singleShot(0, [&seen] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (box == nullptr) return;
                auto* label = box->findChild<QLabel*>(Latin("qt_msgbox_label"));
                // The label's room, as far as the box shows it.
                if (label != nullptr)
                    seen = {label->text(),
                            std::min(label->contentsRect().width(), box->width() - label->x()),
                            label->font(),
                            box->frameGeometry(),
                            box->screen()->availableGeometry(),
                            true};
                box->button(QMessageBox::Ok)->click();
            });
        };
        Seen help;
        look(help);
        real.ShowMessage(form.get(), text);
        QVERIFY(help.found);
        QCOMPARE(help.text, text);
        const QFontMetrics metrics(help.font);
        int widest = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            widest = std::max(widest, metrics.horizontalAdvance(line));
            if (!paragraphs) QVERIFY2(metrics.horizontalAdvance(line) <= help.room, qPrintable(line));
        }
        if (paragraphs) QVERIFY(help.room > 600 && help.room < widest);
        QVERIFY(help.room >= metrics.horizontalAdvance(Latin("Notice.")));
        Seen small;
        look(small);
        real.ShowMessage(form.get(), Latin("Steps."));
        QVERIFY(small.found);
        // Centred where the small box is, unless held by an edge of the screen.
        const QPoint shift = help.frame.center() - small.frame.center();
        QVERIFY2(std::abs(shift.x()) <= 1 || help.frame.left() == help.screen.left() ||
                     help.frame.right() == help.screen.right(),
                 qPrintable(QString::number(shift.x())));
        QVERIFY2(std::abs(shift.y()) <= 1 || help.frame.top() == help.screen.top(),
                 qPrintable(QString::number(shift.y())));
    }

    void realFileDialogs() {
        // The platform's file dialogs, set up from what the window asks for.
        QtDialogs real;
        struct Seen {
            QStringList filters;
            QString suffix;
            QFileDialog::FileMode mode = QFileDialog::ExistingFile;
            QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
            bool confirms = true;
            QString folder;
            bool found = false;
        };
        const auto look = [](Seen& seen) {
            QTimer::singleShot(0, [&seen] {
                auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (dialog == nullptr) return;
                seen = {dialog->nameFilters(),
                        dialog->defaultSuffix(),
                        dialog->fileMode(),
                        dialog->acceptMode(),
                        !dialog->testOption(QFileDialog::DontConfirmOverwrite),
                        dialog->directory().absolutePath(),
                        true};
                dialog->reject();
            });
        };
        const QString folder = QDir::tempPath();
        Seen open;
        look(open);
        QVERIFY(!real.ChooseOpenPath(form.get(), {Latin("KST(*.kst)"), Latin("kst"), Latin("New.kst"), folder}));
        QVERIFY(open.found);
        QCOMPARE(open.filters, QStringList{Latin("KST(*.kst)")});
        QCOMPARE(open.suffix, Latin("kst"));
        QCOMPARE(open.mode, QFileDialog::AnyFile);
        QCOMPARE(open.accept, QFileDialog::AcceptOpen);
        QCOMPARE(open.folder, QDir(folder).absolutePath());
        Seen save;
        look(save);
        QVERIFY(!real.ChooseSavePath(form.get(), {Latin("KST (*.kst)"), Latin("kst"), Latin("New.kst"), folder}));
        QVERIFY(save.found);
        QCOMPARE(save.filters, QStringList{Latin("KST (*.kst)")});
        QCOMPARE(save.accept, QFileDialog::AcceptSave);
        QVERIFY(!save.confirms);
    }

    void acceptedFileDialogsGiveTheProposedPath_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("save") << true;
        QTest::newRow("open") << false;
    }
    void acceptedFileDialogsGiveTheProposedPath() {
        // Accepted as it opens, a dialog gives the proposed name in the folder
        // it started in, also for a file that does not exist yet.
        QFETCH(bool, save);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(QDir(folder.path()).mkpath(Latin("work")));
        const FileDialogRequest request{Latin("KST (*.kst)"), Latin("kst"), Latin("victim.kst"),
                                        folder.path() + Latin("/work")};
        QtDialogs real;
        QTimer::singleShot(0, [] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                QMetaObject::invokeMethod(dialog, "accept");
        });
        const std::optional<QString> chosen =
            save ? real.ChooseSavePath(form.get(), request) : real.ChooseOpenPath(form.get(), request);
        QVERIFY(chosen.has_value());
        QCOMPARE(*chosen, folder.path() + Latin("/work/victim.kst"));
    }
};

QTEST_MAIN(TestQtDialogs)
#include "test_ui_dialogs.moc"
