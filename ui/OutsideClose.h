// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// On a bare X server there is no window manager to ask the program to close:
// a tool destroys the main window outright. The program then ends, exit code
// 0, as if the window had been closed through its frame.

#include <QAbstractNativeEventFilter>
#include <cstdint>

class QWidget;

namespace kst {

// True when `xcbEvent` (an xcb_generic_event_t) reports the destruction of
// the X window `window`.
bool IsDestructionOf(const void* xcbEvent, std::uint32_t window);

// Quits the application when the X window of `window` is destroyed by someone
// else. A window that Qt itself replaces no longer has that X window, so it
// does not count.
class OutsideCloseFilter final : public QAbstractNativeEventFilter {
public:
    explicit OutsideCloseFilter(const QWidget& window) : window_(window) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    const QWidget& window_;
};

}  // namespace kst
