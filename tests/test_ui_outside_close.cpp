// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The program ends when a tool destroys its main window on a bare X server.
#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdint>
#include <cstring>

#include "ui/OutsideClose.h"

namespace kst {
namespace {

// A 32-byte X event of `type` naming `window` where DestroyNotify puts it.
struct XEvent {
    unsigned char bytes[32] = {};
    XEvent(std::uint8_t type, std::uint32_t window) {
        bytes[0] = type;
        std::memcpy(bytes + 8, &window, sizeof window);
    }
};

TEST(OutsideClose, RecognisesTheDestructionOfItsWindowOnly) {
    constexpr std::uint32_t kWindow = 0x2000006;
    EXPECT_TRUE(IsDestructionOf(XEvent(17, kWindow).bytes, kWindow));
    EXPECT_TRUE(IsDestructionOf(XEvent(17 | 0x80, kWindow).bytes, kWindow));  // sent by another client
    EXPECT_FALSE(IsDestructionOf(XEvent(17, kWindow + 1).bytes, kWindow));    // another window, a box
    EXPECT_FALSE(IsDestructionOf(XEvent(18, kWindow).bytes, kWindow));        // unmapped, not destroyed
    EXPECT_FALSE(IsDestructionOf(XEvent(22, kWindow).bytes, kWindow));        // moved or resized
    EXPECT_FALSE(IsDestructionOf(XEvent(17, kWindow).bytes, 0));              // no X window yet
    EXPECT_FALSE(IsDestructionOf(nullptr, kWindow));
}

}  // namespace
}  // namespace kst
