#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include "Dialogs.h"

namespace kst {
namespace {

constexpr const char* kTitle = "KST99";

// The window that opened a box or dialog gets the keyboard back when it
// closes, also where no window manager hands it back.
void GiveBackFocus(QWidget* parent) {
    if (parent == nullptr) return;
    QWidget* window = parent->window();
    if (window->isVisible() && QApplication::activeWindow() != window) window->activateWindow();
}

void ShowBox(QWidget* parent, const QString& text, const QPoint* at) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kTitle), QString(), QMessageBox::Ok, parent);
    // Shown as it is: a text that looks like markup is no markup here.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    if (at != nullptr) box.move(*at);
    box.exec();
    GiveBackFocus(parent);
}

std::optional<QString> ChoosePath(QWidget* parent, const FileDialogRequest& request, bool save) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (save) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilter(request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.initialFolder.isEmpty()) dialog.setDirectory(request.initialFolder);
    dialog.selectFile(request.proposedName);
    const int answer = dialog.exec();
    GiveBackFocus(parent);
    if (answer != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return QDir::fromNativeSeparators(files.first());
}

}  // namespace

void QtDialogs::ShowMessage(QWidget* parent, const QString& text) { ShowBox(parent, text, nullptr); }

void QtDialogs::ShowMessageAt(QWidget* parent, const QString& text, QPoint screenTopLeft) {
    ShowBox(parent, text, &screenTopLeft);
}

std::optional<QString> QtDialogs::ChooseOpenPath(QWidget* parent, const FileDialogRequest& request) {
    return ChoosePath(parent, request, false);
}

std::optional<QString> QtDialogs::ChooseSavePath(QWidget* parent, const FileDialogRequest& request) {
    return ChoosePath(parent, request, true);
}

bool QtDialogs::ChoosePrinter(QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    const int answer = dialog.exec();
    GiveBackFocus(parent);
    return answer == QDialog::Accepted;
}

}  // namespace kst
