// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "OutsideClose.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QWidget>
#include <cstring>

namespace kst {
namespace {

// The X protocol's DestroyNotify event; the high bit of the type marks a sent event.
constexpr std::uint8_t kDestroyNotify = 17;
constexpr std::uint8_t kSentEventBit = 0x80;
// Byte offsets in the 32-byte event: type at 0, the destroyed window at 8.
constexpr std::size_t kWindowOffset = 8;

}  // namespace

bool IsDestructionOf(const void* xcbEvent, std::uint32_t window) {
    if (xcbEvent == nullptr || window == 0) return false;
    const auto* bytes = static_cast<const unsigned char*>(xcbEvent);
    if ((bytes[0] & ~kSentEventBit) != kDestroyNotify) return false;
    std::uint32_t destroyed = 0;
    std::memcpy(&destroyed, bytes + kWindowOffset, sizeof destroyed);
    return destroyed == window;
}

bool OutsideCloseFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != QByteArrayLiteral("xcb_generic_event_t")) return false;
    const auto window = static_cast<std::uint32_t>(window_.internalWinId());
    if (IsDestructionOf(message, window)) QCoreApplication::quit();
    return false;
}

}  // namespace kst
