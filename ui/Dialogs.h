// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// Everything modal that the window shows, behind one seam: the program passes
// the real Qt dialogs (QtDialogs.h), tests a scripted fake that records what was
// shown. Each call returns when the user has closed the box or dialog.

#include <QPoint>
#include <QString>
#include <optional>

class QPrinter;
class QWidget;

namespace kst {

// What a file dialog is set up with before it is shown.
struct FileDialogRequest {
    QString filter;         // one entry, e.g. "KST(*.kst)"
    QString defaultSuffix;  // added to a name typed without one
    QString proposedName;   // the file name shown when the dialog opens
    QString initialFolder;  // where the dialog starts
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A plain message box with an OK button at its default position.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    // The same box with its top-left corner at a screen position.
    virtual void ShowMessageAt(QWidget* parent, const QString& text, QPoint screenTopLeft) = 0;
    // A file-open dialog that accepts names of files that do not exist.
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<QString> ChooseOpenPath(QWidget* parent, const FileDialogRequest& request) = 0;
    // A file-save dialog that replaces an existing file without asking.
    virtual std::optional<QString> ChooseSavePath(QWidget* parent, const FileDialogRequest& request) = 0;
    // The print dialog for `printer`; true when the user chose to print.
    virtual bool ChoosePrinter(QWidget* parent, QPrinter& printer) = 0;
};

}  // namespace kst
