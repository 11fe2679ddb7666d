// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "SignalWatch.h"

#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

namespace kst {

// Blocks three signals, then starts a thread that inherits the mask and polls for them with
// sigtimedwait, so a blocked signal stays pending until taken. The first one is kept in caught_
// and stops `flow`, which must outlive the thread. End sets over_, which the thread sees within
// one 50 ms wait, and may be called again by the destructor.
SignalWatch::SignalWatch(FileFlow& flow) {
    sigemptyset(&set_);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set_, signal);
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
    thread_ = std::thread([this, &flow] {
        const timespec pause{0, 50'000'000};
        while (!over_) {
            const int signal = sigtimedwait(&set_, nullptr, &pause);
            if (signal > 0) {
                caught_ = signal;
                flow.Stop();
                return;
            }
        }
    });
}

SignalWatch::~SignalWatch() {
    End();
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

int SignalWatch::End() {
    over_ = true;
    if (thread_.joinable()) thread_.join();
    return caught_;
}

void SignalWatch::Raise(int signal) {
    std::signal(signal, SIG_DFL);
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace kst
