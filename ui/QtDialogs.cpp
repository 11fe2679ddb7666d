// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageRanges>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QScreen>
#include <algorithm>

namespace kst {
namespace {

constexpr const char* kTitle = "KST99";
constexpr int kParagraphWidth = 640;  // pixels of a box line that wraps a paragraph

// The window that opened a box or dialog gets the keyboard back when it
// closes, also where no window manager hands it back.
void GiveBackFocus(QWidget* parent) {
    if (parent == nullptr) return;
    QWidget* window = parent->window();
    if (window->isVisible() && QApplication::activeWindow() != window) window->activateWindow();
}

// A plain message box whose text lines keep their own breaks: the label is
// made as wide as the widest line, so that the box wraps no line of its
// own, however narrow the box would make itself. A line wider than the
// screen holds (a paragraph written as one line) is wrapped as the box does.
// The box keeps the centre of its default position, or the top-left corner
// it was given.
class LinesBox final : public QMessageBox {
public:
    LinesBox(const QString& text, QWidget* parent, const QPoint* at)
        : QMessageBox(QMessageBox::NoIcon, QString::fromLatin1(kTitle), QString(), QMessageBox::Ok, parent) {
        // Shown as it is: a text that looks like markup is no markup here.
        setTextFormat(Qt::PlainText);
        setText(text);
        label_ = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (at != nullptr) {
            at_ = *at;
            move(*at);
        }
    }

protected:
    // The box sizes itself anew at every layout request, wrapping its text
    // again; once sized here, it keeps this size.
    bool event(QEvent* event) override {
        if (sized_ && event->type() == QEvent::LayoutRequest) return QDialog::event(event);
        return QMessageBox::event(event);
    }
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (label_ == nullptr || layout() == nullptr) return;
        const QScreen* shown = screen();
        const QRect area = shown != nullptr ? shown->availableGeometry() : QRect(0, 0, 1024, 768);
        const QFontMetrics metrics(label_->font());
        const int chrome = 2 * std::max(0, label_->x());  // the box's margins on both sides
        const int widest = std::max(0, area.width() - 40 - chrome);
        int needed = 0;
        bool paragraphs = false;
        for (const QString& line : text().split(QLatin1Char('\n'))) {
            const int w = metrics.horizontalAdvance(line) + 2;
            paragraphs = paragraphs || w > widest;
            if (w <= widest) needed = std::max(needed, w);
        }
        // Wrapped, if at all, at word boundaries and not narrower than a
        // comfortable line; otherwise not wrapped at all.
        label_->setWordWrap(false);
        if (paragraphs) {
            label_->setWordWrap(true);
            needed = std::min(widest, std::max(needed, kParagraphWidth));
        }
        const QPoint centre = frameGeometry().center();
        label_->setMinimumWidth(needed);
        layout()->activate();
        const int w = std::max(paragraphs ? 0 : width(), layout()->totalMinimumSize().width());
        const int h =
            layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : layout()->totalMinimumSize().height();
        setFixedSize(w, std::max(h, layout()->totalMinimumSize().height()));
        sized_ = true;
        if (at_) {
            move(*at_);
            return;
        }
        QRect placed = frameGeometry();
        placed.moveCenter(centre);
        placed.moveLeft(
            std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() + 1 - placed.width())));
        placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() + 1 - placed.height())));
        move(placed.topLeft());
    }

private:
    QLabel* label_ = nullptr;
    std::optional<QPoint> at_;
    bool sized_ = false;
};

void ShowBox(QWidget* parent, const QString& text, const QPoint* at) {
    LinesBox box(text, parent, at);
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

// The platform's print dialog, with its "Pages" field read here: the dialog
// of this Qt refuses every text in it ("2", "1-2", "1,3") as bad syntax. A
// page list the field holds becomes the printer's page range, applied by the
// report itself, so that a range without a page of the report sends nothing
// to the print server either.
class ReportPrintDialog final : public QPrintDialog {
public:
    ReportPrintDialog(QPrinter* printer, QWidget* parent) : QPrintDialog(printer, parent), printer_(printer) {}

    void accept() override {
        auto* pages = findChild<QRadioButton*>(QStringLiteral("pagesRadioButton"));
        auto* field = findChild<QLineEdit*>(QStringLiteral("pagesLineEdit"));
        auto* all = findChild<QRadioButton*>(QStringLiteral("printAll"));
        if (pages == nullptr || field == nullptr || all == nullptr || !pages->isChecked()) {
            QPrintDialog::accept();
            return;
        }
        const QPageRanges ranges = QPageRanges::fromString(field->text().simplified().remove(u' '));
        if (ranges.isEmpty()) {
            QMessageBox::warning(this, QString::fromLatin1(kTitle),
                                 QStringLiteral("\"%1\" is not a list of pages. Give pages and ranges of pages "
                                                "separated by commas, such as 2 or 1-2 or 1,3.")
                                     .arg(field->text()));
            return;
        }
        // The dialog sets up everything else from its other fields.
        all->setChecked(true);
        QPrintDialog::accept();
        if (result() == QDialog::Accepted) {
            printer_->setPrintRange(QPrinter::PageRange);
            printer_->setPageRanges(ranges);
        } else {
            pages->setChecked(true);
        }
    }

private:
    QPrinter* printer_;
};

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
    ReportPrintDialog dialog(&printer, parent);
    const int answer = dialog.exec();
    GiveBackFocus(parent);
    return answer == QDialog::Accepted;
}

}  // namespace kst
