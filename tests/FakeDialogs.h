// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// A scripted stand-in for the window's dialogs: records every box and dialog
// shown, and answers file and print dialogs from queues set up by the test.

#include <QApplication>
#include <QLineEdit>
#include <QPoint>
#include <QPrinter>
#include <QString>
#include <QTest>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "ui/Dialogs.h"

namespace kst {

class FakeDialogs final : public Dialogs {
public:
    struct Message {
        QString text;
        std::optional<QPoint> at;  // set for a box at a screen position
    };
    struct FileDialog {
        bool save = false;
        FileDialogRequest request;
    };

    std::vector<Message> messages;
    std::vector<FileDialog> fileDialogs;
    int printDialogs = 0;

    std::deque<QString> paths;  // answers of the file dialogs; a null string or none left: cancel
    bool printAnswer = false;
    QString printToFile;  // when set, the "user" chose to print into this PDF file
    // When set, what the "user" changed in the dialog (paper, range, copies, a printer).
    std::function<void(QPrinter&)> setUpPrinter;
    // Like a real modal box, take the keyboard focus into a window of its own while shown.
    bool takeFocus = false;
    // Runs while a message box is "open", e.g. to look at the window under it.
    std::function<void(const Message&)> whileShown;
    // Runs while the print dialog is "open": the record as it will be printed.
    std::function<void()> whilePrintDialog;

    void ShowMessage(QWidget*, const QString& text) override { Record({text, std::nullopt}); }
    void ShowMessageAt(QWidget*, const QString& text, QPoint at) override { Record({text, at}); }
    std::optional<QString> ChooseOpenPath(QWidget*, const FileDialogRequest& request) override {
        return Choose(false, request);
    }
    std::optional<QString> ChooseSavePath(QWidget*, const FileDialogRequest& request) override {
        return Choose(true, request);
    }
    bool ChoosePrinter(QWidget*, QPrinter& printer) override {
        ++printDialogs;
        StealFocus();
        if (whilePrintDialog) whilePrintDialog();
        if (!printToFile.isEmpty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printToFile);
        }
        if (setUpPrinter) setUpPrinter(printer);
        return printAnswer;
    }

private:
    void Record(const Message& message) {
        messages.push_back(message);
        StealFocus();
        if (whileShown) whileShown(message);
    }
    std::optional<QString> Choose(bool save, const FileDialogRequest& request) {
        fileDialogs.push_back({save, request});
        StealFocus();
        if (paths.empty()) return std::nullopt;
        const QString answer = paths.front();
        paths.pop_front();
        if (answer.isNull()) return std::nullopt;
        return answer;
    }
    void StealFocus() {
        if (!takeFocus) return;
        QWidget* owner = QApplication::activeWindow();
        QLineEdit box;
        box.show();
        box.activateWindow();
        (void)QTest::qWaitForWindowActive(&box);
        box.setFocus();
        QApplication::processEvents();
        box.hide();
        if (owner != nullptr) {
            owner->activateWindow();
            (void)QTest::qWaitForWindowActive(owner);
        }
    }
};

}  // namespace kst
