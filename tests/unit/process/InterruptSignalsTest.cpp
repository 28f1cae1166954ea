/*
 * Checks that InterruptSignals holds back SIGINT, SIGTERM and SIGHUP while it lives, lets them in
 * only where its owner looks or waits, and leaves handlers and mask as they were. The tests raise
 * real signals in their own thread, so one that slipped through would reach the handler in place
 * at that moment.
 */
#include "app/process/InterruptSignals.h"
#include "app/process/Subprocess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <pthread.h>

namespace
{
// Of a type that a signal handler may write to and the test read afterwards.
volatile sig_atomic_t earlierHandlerCalls = 0;

void EarlierHandler(int)
{
    ++earlierHandlerCalls;
}

bool Blocked(int signal)
{
    // With a null new set the call changes nothing and only reads this thread's mask.
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

void (*HandlerOf(int signal))(int)
{
    // With a null new action the call only reads the handler in place.
    struct sigaction action{};
    sigaction(signal, nullptr, &action);
    return action.sa_handler;
}
} // namespace

TEST(InterruptSignalsTest, ASignalBetweenTheCheckAndTheWaitEndsTheWait)
{
    InterruptSignals interrupts;
    Subprocess quiet;
    int error = 0;
    // The child writes nothing, so only the signal can end the wait before its 600 seconds are
    // over.
    ASSERT_TRUE(quiet.Start("/bin/sh", {"-c", "exec sleep 600"}, {}, error));
    EXPECT_EQ(interrupts.Caught(), 0);
    // Raised after the check: blocked until the wait lets it in, which it then ends.
    raise(SIGTERM);
    std::vector<pollfd> fds = {{quiet.OutputFd(), POLLIN, 0}};
    EXPECT_EQ(Subprocess::WaitForPipes(fds, 600.0, interrupts.WaitMask()), -1);
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(interrupts.Caught(), SIGTERM);
}

TEST(InterruptSignalsTest, ASignalStillPendingIsCaughtAndTheFirstOneCounts)
{
    InterruptSignals interrupts;
    // Both are blocked and stay pending until Caught() is called. The second call must repeat the
    // first answer, so SIGINT does not replace it.
    raise(SIGHUP);
    raise(SIGINT);
    EXPECT_EQ(interrupts.Caught(), SIGHUP);
    EXPECT_EQ(interrupts.Caught(), SIGHUP);
}

TEST(InterruptSignalsTest, TheHandlersAndTheMaskBeforeAreRestoredWithoutAPendingSignal)
{
    struct sigaction earlier{};
    earlier.sa_handler = EarlierHandler;
    sigemptyset(&earlier.sa_mask);
    struct sigaction saved[3];
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    // Puts a known handler in place of whatever the test program had, which is kept in saved for
    // the end.
    for (int i = 0; i < 3; ++i)
        sigaction(signals[i], &earlier, &saved[i]);
    earlierHandlerCalls = 0;
    {
        InterruptSignals interrupts;
        for (int signal : signals)
        {
            EXPECT_TRUE(Blocked(signal));
            EXPECT_NE(HandlerOf(signal), &EarlierHandler);
        }
        // Left pending when it goes: its owner has stopped waiting for it.
        raise(SIGTERM);
    }
    for (int signal : signals)
    {
        EXPECT_FALSE(Blocked(signal));
        EXPECT_EQ(HandlerOf(signal), &EarlierHandler);
    }
    // A SIGTERM still pending when the mask was restored would have run EarlierHandler at once, so
    // zero shows that it was taken away first.
    EXPECT_EQ(earlierHandlerCalls, 0);
    for (int i = 0; i < 3; ++i)
        sigaction(signals[i], &saved[i], nullptr);
}
