// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The small pictures of the toolbar and help buttons and the window's icon,
// drawn in code.

#include <QIcon>

namespace kst {

QIcon OpenPicture();    // an opening folder
QIcon NewPicture();     // a blank sheet with a folded corner
QIcon SavePicture();    // a diskette
QIcon PrintPicture();   // a printer with a sheet
QIcon CalcPicture();    // a pile in the ground under a load arrow
QIcon HelpPicture();    // a question mark
QIcon WindowPicture();  // the program's icon: pile, load and response curve

}  // namespace kst
