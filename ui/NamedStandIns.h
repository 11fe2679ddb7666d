// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// Objects of the window that carry a name and little else, gathered here:
// the bitmap control `Image` (kept hidden, at the screen's size; the plots
// are painted on the window's surface), the print dialog `PrintDialog1`,
// whose settings the print command asks for anew each time, and the two font
// dialogs, whose "font" property holds the report's fonts as the report
// itself defines them: `FontDialog1` the title font, `FontDialog2` the text font.

class QLabel;
class QObject;
class QWidget;

namespace kst {

struct NamedStandIns {
    QLabel* Image = nullptr;
    QObject* PrintDialog1 = nullptr;
    QObject* FontDialog1 = nullptr;
    QObject* FontDialog2 = nullptr;
};

// Makes them: `Image` hidden on `surface`, the others owned by `owner`.
NamedStandIns MakeNamedStandIns(QWidget* surface, QObject* owner);

}  // namespace kst
