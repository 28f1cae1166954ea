/*
 * Collects the first interrupt signal in one process-wide variable: the handler sets it while a
 * wait has the old mask in force, and Caught takes one that is still blocked and pending. The
 * constructor blocks the signals before it installs the handlers, and the destructor restores the
 * handlers before the mask.
 */
#include "app/process/InterruptSignals.h"

#include <ctime>

#include <pthread.h>

namespace
{
const int interruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t caughtSignal = 0;

void OnInterrupt(int signal)
{
    if (caughtSignal == 0)
        caughtSignal = signal;
}

sigset_t InterruptSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : interruptSignals)
        sigaddset(&set, signal);
    return set;
}

// Takes one of the signals that is pending (blocked); 0 when none is.
int TakePending()
{
    const sigset_t set = InterruptSet();
    // A zero timeout: sigtimedwait looks once and returns -1 when nothing is pending.
    const timespec none{};
    const int signal = sigtimedwait(&set, nullptr, &none);
    return signal > 0 ? signal : 0;
}
} // namespace

InterruptSignals::InterruptSignals()
{
    caughtSignal = 0;
    const sigset_t set = InterruptSet();
    pthread_sigmask(SIG_BLOCK, &set, &previousMask);
    struct sigaction action{};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i)
        sigaction(interruptSignals[i], &action, &previousActions[i]);
}

InterruptSignals::~InterruptSignals()
{
    // A signal left pending would reach the old handler once the mask is restored, and by default
    // end the process.
    while (TakePending() != 0)
    {
    }
    for (int i = 0; i < 3; ++i)
        sigaction(interruptSignals[i], &previousActions[i], nullptr);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

int InterruptSignals::Caught() const
{
    if (caughtSignal == 0)
        caughtSignal = TakePending();
    return caughtSignal;
}
