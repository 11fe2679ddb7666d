// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "NamedStandIns.h"

#include <QLabel>
#include <QObject>

#include "report/PrinterCanvas.h"

namespace kst {
namespace {

// The parent given here deletes the object along with itself, so callers keep a bare pointer and
// must not use it once the owner is gone.
QObject* NamedObject(QObject* owner, const char* name) {
    auto* object = new QObject(owner);
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

}  // namespace

NamedStandIns MakeNamedStandIns(QWidget* surface, QObject* owner) {
    NamedStandIns standIns;
    standIns.Image = new QLabel(surface);
    standIns.Image->setObjectName(QStringLiteral("Image"));
    standIns.Image->hide();
    standIns.PrintDialog1 = NamedObject(owner, "PrintDialog1");
    standIns.FontDialog1 = NamedObject(owner, "FontDialog1");
    // QObject declares no "font" property, so this adds a dynamic one, found by that exact name.
    // It holds the font as it was at this call.
    standIns.FontDialog1->setProperty("font", ReportTitleFont());
    standIns.FontDialog2 = NamedObject(owner, "FontDialog2");
    standIns.FontDialog2->setProperty("font", ReportTextFont());
    return standIns;
}

}  // namespace kst
