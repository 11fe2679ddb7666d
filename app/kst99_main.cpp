// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The KST99 window program: one window on a new problem, until Quit or close.
#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <clocale>
#include <exception>
#include <memory>

#include "analysis/AnalysisWork.h"
#include "model/Fonts.h"
#include "model/Problem.h"
#include "ui/OutsideClose.h"
#include "ui/QtDialogs.h"
#include "ui/UnitKST.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Qt has set the user's locale; numbers of the record never follow it.
    std::setlocale(LC_NUMERIC, "C");
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QString::fromLatin1(kst::kSansFamily));
    QApplication::setApplicationName(QStringLiteral("KST99"));
    QApplication::setApplicationVersion(QStringLiteral(KST99_VERSION_TEXT));
    // The installed kst99.desktop: Wayland compositors take the window's icon
    // and menu entry from it.
    QGuiApplication::setDesktopFileName(QStringLiteral("kst99"));
    try {
        // The record and the engine's work record live for the whole run.
        auto problem = std::make_unique<kst::Problem>();
        auto work = std::make_unique<kst::AnalysisWork>();
        kst::QtDialogs dialogs;
        kst::TFormKST form(*problem, *work, dialogs);
        kst::OutsideCloseFilter closedFromOutside(form);
        app.installNativeEventFilter(&closedFromOutside);
        form.show();
        // The grid has the keyboard from the start, also where no window
        // manager gives a new window the focus.
        form.activateWindow();
        return app.exec();
    } catch (const std::exception& error) {
        // Shown, and told to whoever started the program: it did not run to its end.
        QMessageBox::critical(nullptr, QStringLiteral("KST99"), QString::fromLocal8Bit(error.what()));
        return 1;
    }
}
