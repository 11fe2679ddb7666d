// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The real dialogs of the platform behind the window's Dialogs: message boxes
// that keep the lines of their text, file dialogs set up as asked, and the
// print dialog. Each returns the keyboard to the window that opened it.

#include "Dialogs.h"

namespace kst {

class QtDialogs final : public Dialogs {
public:
    void ShowMessage(QWidget* parent, const QString& text) override;
    void ShowMessageAt(QWidget* parent, const QString& text, QPoint screenTopLeft) override;
    std::optional<QString> ChooseOpenPath(QWidget* parent, const FileDialogRequest& request) override;
    std::optional<QString> ChooseSavePath(QWidget* parent, const FileDialogRequest& request) override;
    bool ChoosePrinter(QWidget* parent, QPrinter& printer) override;
};

}  // namespace kst
