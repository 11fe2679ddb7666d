// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// Drives the real main window as a user would, for the window tests: the
// records and the window they share, and clicks and keys sent where a user
// would send them.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "FakeDialogs.h"
#include "analysis/AnalysisWork.h"
#include "model/Problem.h"
#include "ui/StringGrid.h"
#include "ui/UnitKST.h"

namespace kst {

inline QString Latin(const char* text) { return QString::fromLatin1(text); }

class WindowDriver {
protected:
    std::unique_ptr<Problem> problem;
    std::unique_ptr<AnalysisWork> work;
    std::unique_ptr<FakeDialogs> dialogs;
    std::unique_ptr<TFormKST> form;

    // A new window on a new problem, shown and active; false if it never became active.
    bool OpenWindow() {
        problem = std::make_unique<Problem>();
        work = std::make_unique<AnalysisWork>();
        dialogs = std::make_unique<FakeDialogs>();
        form = std::make_unique<TFormKST>(*problem, *work, *dialogs);
        form->show();
        form->activateWindow();
        return QTest::qWaitForWindowActive(form.get());
    }
    void CloseWindow() {
        form.reset();
        dialogs.reset();
    }

    template <typename T = QWidget>
    T* Find(const char* name) const {
        return form->findChild<T*>(Latin(name));
    }
    StringGrid* Grid(const char* name) const { return Find<StringGrid>(name); }

    // A click where the user would click: on the editor when it covers the cell.
    void ClickCell(StringGrid* grid, int col, int row) {
        const QPoint at = grid->CellRect(col, row).center();
        QWidget* target = grid->childAt(at);
        if (target == nullptr) target = grid;
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(grid, at));
    }
    // A right-click where the user would make it, sent through the window, so
    // that the widget under the pointer gets its context menu as from a mouse.
    void RightClickCell(StringGrid* grid, int col, int row) {
        const QPoint at = grid->mapTo(form.get(), grid->CellRect(col, row).center());
        QTest::mouseClick(form->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    }
    // Keys go where the keyboard focus is.
    // Characters beyond ASCII arrive as key events that carry only their text.
    void Type(const QString& text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            QWidget* target = QApplication::focusWidget();
            if (text[i].unicode() < 128) {
                QTest::keyClick(target, text[i].toLatin1());
                continue;
            }
            const qsizetype n = text[i].isHighSurrogate() ? 2 : 1;
            const QString character = text.mid(i, n);
            QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, character, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, character, Qt::NoModifier);
            i += n - 1;
        }
    }
    void Type(const char* text) { Type(Latin(text)); }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    void Click(const char* button) { QTest::mouseClick(Find<QToolButton>(button), Qt::LeftButton); }
    void Trigger(const char* action) { Find<QAction>(action)->trigger(); }
    // Save and Open through the toolbar, the file dialog answering with `path`.
    void SaveAs(const QString& path) {
        dialogs->paths.push_back(path);
        Click("SpeedButtonSave");
    }
    void OpenFrom(const QString& path) {
        dialogs->paths.push_back(path);
        Click("SpeedButtonOpen");
    }
    // The texts of the boxes shown so far.
    QStringList Messages() const {
        QStringList texts;
        for (const auto& m : dialogs->messages) texts << m.text;
        return texts;
    }
};

}  // namespace kst
