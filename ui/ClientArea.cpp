// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "ClientArea.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>

namespace kst {

ClientArea::ClientArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ClientArea"));
    setMouseTracking(true);
    setAutoFillBackground(true);
}

void ClientArea::paintEvent(QPaintEvent*) {
    if (plot.isNull()) return;
    QPainter painter(this);
    painter.drawImage(plotAt, plot);
}

void ClientArea::mouseMoveEvent(QMouseEvent* event) {
    // Only over the free surface, not over a control.
    if (childAt(event->position().toPoint()) == nullptr && mouseMoved) mouseMoved();
    event->accept();
}

void ClientArea::resizeEvent(QResizeEvent*) {
    if (toolbar != nullptr) toolbar->setGeometry(0, 0, width(), toolbar->height());
}

}  // namespace kst
