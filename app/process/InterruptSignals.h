#pragma once

#include <signal.h>

// While it lives, SIGINT, SIGTERM and SIGHUP are blocked and caught: they arrive only while the
// owner waits with WaitMask() in force (ppoll's mask), which that wait then ends, so one coming
// between a check and the wait is not missed. The handlers and the signal mask before it are put
// back when it goes; a signal still pending then is dropped, as one its owner did not wait for.
// One at a time per process.
class InterruptSignals
{
public:
    InterruptSignals();
    ~InterruptSignals();

    InterruptSignals(const InterruptSignals&) = delete;
    InterruptSignals& operator=(const InterruptSignals&) = delete;

    // The first of the signals that arrived (one still pending is taken now); 0 when none did.
    int Caught() const;
    // The mask to wait with, and to start children with: the one before.
    const sigset_t* WaitMask() const { return &previousMask; }

private:
    sigset_t previousMask;
    struct sigaction previousActions[3]; // of SIGINT, SIGTERM and SIGHUP
};
