// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The window's own surface below the menu bar: it carries the controls, shows
// the plot square over its right half and reports mouse moves over itself.

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>

class QFrame;

namespace kst {

class ClientArea final : public QWidget {
public:
    explicit ClientArea(QWidget* parent);

    // The toolbar panel, kept as wide as the surface.
    QFrame* toolbar = nullptr;
    QImage plot;  // null when no plot is shown
    QPoint plotAt;
    // Called when the mouse moves over the free surface, not over a control.
    std::function<void()> mouseMoved;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace kst
