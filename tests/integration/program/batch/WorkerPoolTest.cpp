/*
 * Checks how a worker pool deals with interrupts, using real processes: an interrupt ends the wait
 * and all workers, and the workers do not inherit the pool's blocked signals.
 */
#include "app/batch/WorkerPool.h"

#include <gtest/gtest.h>

#include <csignal>

TEST(WorkerPoolTest, AnInterruptWhileWaitingEndsTheWaitAndEveryWorker)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(signal);
        WorkerPool pool;
        // Neither worker ends nor prints again before its time, far beyond the test's.
        ASSERT_GE(pool.Start("/bin/sh", {"-c", "echo ready; exec sleep 600"}, 600.0), 0) << pool.Error().toStdString();
        ASSERT_GE(pool.Start("/bin/sh", {"-c", "exec sleep 600"}, 600.0), 0) << pool.Error().toStdString();
        QStringList lines;
        WorkerRunner::WorkerExit exit;
        // The signal comes while the pool waits, between two of its looks at the workers.
        EXPECT_FALSE(pool.WaitForOne(exit, [&](int, const QString& line) {
            lines << line;
            // Raised from the line handler, the signal arrives inside WaitForOne, after the first
            // worker's only line.
            raise(signal);
        }));
        EXPECT_EQ(lines, QStringList({"ready"}));
        EXPECT_EQ(pool.Interruption(), signal);
        EXPECT_EQ(pool.Running(), 0);
        // No worker's end was handed out, so the exit keeps its id of -1.
        EXPECT_EQ(exit.id, -1);
    }
}

TEST(WorkerPoolTest, WorkersStartWithoutTheInterruptsThePoolBlocks)
{
    WorkerPool pool;
    // A blocked signal stays blocked through fork and exec, so it has to be unblocked for the
    // worker; grep prints its own mask.
    ASSERT_GE(pool.Start("/usr/bin/grep", {"SigBlk", "/proc/self/status"}, 60.0), 0) << pool.Error().toStdString();
    QString mask;
    WorkerRunner::WorkerExit exit;
    ASSERT_TRUE(pool.WaitForOne(exit, [&](int, const QString& line) { mask = line.section('\t', -1); }));
    EXPECT_EQ(exit.exitStatus, 0);
    // Signal n is bit n - 1 of the hexadecimal mask: SIGTERM, 15, is 0x4000.
    const unsigned long long bits = mask.toULongLong(nullptr, 16);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        EXPECT_EQ(bits & (1ull << (signal - 1)), 0u) << mask.toStdString();
}
