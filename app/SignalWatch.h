// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// SIGINT, SIGTERM and SIGHUP during a batch call.

#include <signal.h>

#include <atomic>
#include <thread>

#include "FileFlow.h"

namespace kst {

// Watches for SIGINT, SIGTERM and SIGHUP while a call runs: they are blocked
// in the constructing thread (and so in every thread it starts afterwards)
// and taken by a thread of the watch's own, which stops `flow` on the first
// of them. The destructor puts the thread's old signal mask back.
class SignalWatch {
public:
    explicit SignalWatch(FileFlow& flow);
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Ends the watch; the signal caught, 0 when none was.
    int End();

    // Ends the process as `signal` asks: its default action, raised once the
    // signals are no longer blocked.
    [[noreturn]] void Raise(int signal);

private:
    sigset_t set_{};
    sigset_t old_{};
    std::atomic<bool> over_{false};
    std::atomic<int> caught_{0};
    std::thread thread_;
};

}  // namespace kst
