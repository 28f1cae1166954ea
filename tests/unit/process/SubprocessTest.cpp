/*
 * Runs real child processes through Subprocess and checks how they end, what arrives on their
 * pipes, and which variables, signal mask and process group they get. Most tests start a shell
 * script with StartShell and collect it with RunToEnd, which drains both pipes before it waits for
 * the end. The tests on killing look at the system itself, through waitpid or /proc, to see that
 * no process is left.
 */
#include "app/process/Subprocess.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>
#include <csignal>
#include <string>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Starts /bin/sh -c script.
bool StartShell(Subprocess& process, const QByteArray& script, const Subprocess::Options& options = {})
{
    int error = 0;
    return process.Start("/bin/sh", {"-c", script}, options, error);
}

// Everything the child writes on its pipes, until it ends; then its end.
Subprocess::Exit RunToEnd(Subprocess& process, QByteArray& output, QByteArray& errors)
{
    // A descriptor is negative once its pipe is finished, or when errors have no pipe of their
    // own. Draining comes before Wait() because a child blocked on a full pipe would never end.
    while (process.OutputFd() >= 0 || process.ErrorFd() >= 0)
    {
        std::vector<pollfd> fds;
        for (int fd : {process.OutputFd(), process.ErrorFd()})
            if (fd >= 0)
                fds.push_back({fd, POLLIN, 0});
        // The ten seconds bound one wait, not the whole run; after a timeout the loop simply goes
        // round again.
        Subprocess::WaitForPipes(fds, 10.0, nullptr);
        process.ReadOutput(output);
        process.ReadErrors(errors);
    }
    return process.Wait();
}

// True once the process of pid is gone or a zombie, as a killed one soon is.
bool Ended(pid_t pid)
{
    // A thousand tries 10 ms apart give the process about ten seconds to go.
    for (int i = 0; i < 1000; ++i)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray fields = stat.readAll();
        // The state letter follows the command name, which stands in parentheses and may itself
        // contain one, hence the last ")". In "123 (sleep) Z" that is at 10, and the letter at 12.
        if (fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z")
            return true;
        usleep(10000);
    }
    return false;
}
} // namespace

TEST(SubprocessTest, EachEndIsAPlainResult)
{
    const struct
    {
        const char* script;
        int exitStatus;
        // A child ended by a signal has exit status -1, and one that exited has signal 0, so the
        // two cannot be mixed up.
        int signal;
    } cases[] = {{"exit 0", 0, 0}, {"exit 3", 3, 0}, {"kill -KILL $$", -1, SIGKILL}, {"kill -SEGV $$", -1, SIGSEGV}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.script);
        Subprocess process;
        ASSERT_TRUE(StartShell(process, c.script));
        QByteArray output, errors;
        const Subprocess::Exit exit = RunToEnd(process, output, errors);
        EXPECT_EQ(exit.exitStatus, c.exitStatus);
        EXPECT_EQ(exit.signal, c.signal);
        // The memory peak is reported for killed children too.
        EXPECT_GT(exit.peakBytes, 0);
        EXPECT_FALSE(process.Running());
    }
}

TEST(SubprocessTest, ErrorsGoWithTheOutputUnlessAskedApart)
{
    for (const bool separate : {false, true})
    {
        SCOPED_TRACE(separate);
        Subprocess::Options options;
        options.separateErrors = separate;
        Subprocess process;
        ASSERT_TRUE(StartShell(process, "echo out; echo err >&2", options));
        QByteArray output, errors;
        EXPECT_EQ(RunToEnd(process, output, errors).exitStatus, 0);
        // With one shared pipe the lines keep the order in which the shell wrote them.
        EXPECT_EQ(output, separate ? "out\n" : "out\nerr\n");
        EXPECT_EQ(errors, separate ? "err\n" : "");
    }
}

TEST(SubprocessTest, VariablesReplaceThoseOfThisProcess)
{
    qputenv("VELQUOR_SUBPROCESS_TEST", "old");
    Subprocess::Options options;
    // One variable replaces a value this process has and the other is new; the space in "a b" must
    // survive.
    options.variables = {{"VELQUOR_SUBPROCESS_TEST", "new"}, {"VELQUOR_SUBPROCESS_ADDED", "a b"}};
    Subprocess process;
    // Sorting makes the expected text independent of the order of the environment.
    ASSERT_TRUE(StartShell(process, "env | grep ^VELQUOR_SUBPROCESS_ | sort", options));
    QByteArray output, errors;
    RunToEnd(process, output, errors);
    EXPECT_EQ(output, "VELQUOR_SUBPROCESS_ADDED=a b\nVELQUOR_SUBPROCESS_TEST=new\n");
    qunsetenv("VELQUOR_SUBPROCESS_TEST");
}

TEST(SubprocessTest, AProgramThatCannotStartSaysWhy)
{
    Subprocess process;
    int error = 0;
    // A missing program is reported by Start() itself, with the errno in error, and leaves neither
    // a child nor an open pipe.
    EXPECT_FALSE(process.Start("/nonexistent/program", {}, {}, error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(process.Running());
    EXPECT_EQ(process.OutputFd(), -1);
}

TEST(SubprocessTest, AChildStillRunningIsKilledAndReapedWhenItsObjectGoes)
{
    pid_t pid = -1;
    {
        Subprocess process;
        ASSERT_TRUE(StartShell(process, "exec sleep 600"));
        // Kept outside the block, since the object cannot be asked once it is gone.
        pid = process.Pid();
    }
    // Reaped: it is no longer this process's child.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(SubprocessTest, AGroupLeaderTakesWhatItStartedWithIt)
{
    Subprocess::Options options;
    options.ownProcessGroup = true;
    Subprocess process;
    // The shell prints the pid of its background sleep and then waits, so both processes are alive
    // when the group is killed.
    ASSERT_TRUE(StartShell(process, "sleep 600 & echo $!; wait", options));
    QByteArray output;
    // The pid may arrive in pieces, so reading goes on until its line is complete.
    while (!output.contains('\n'))
    {
        std::vector<pollfd> fds = {{process.OutputFd(), POLLIN, 0}};
        Subprocess::WaitForPipes(fds, 10.0, nullptr);
        ASSERT_TRUE(process.ReadOutput(output));
    }
    const pid_t left = output.trimmed().toInt();
    ASSERT_GT(left, 0);
    process.Kill();
    EXPECT_EQ(process.Wait().signal, SIGKILL);
    // The sleep is the shell's child, not this process's, so waitpid cannot tell its end and /proc
    // is asked instead.
    EXPECT_TRUE(Ended(left));
}

TEST(SubprocessTest, AChildStartsWithTheSignalMaskItIsGiven)
{
    // This thread blocks SIGUSR1 (bit 9 of the kernel's mask); a child given an empty mask does not.
    sigset_t usr1, previous, none;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigemptyset(&none);
    pthread_sigmask(SIG_BLOCK, &usr1, &previous);
    for (const bool given : {false, true})
    {
        SCOPED_TRACE(given);
        Subprocess::Options options;
        // With a null mask the child inherits the blocked SIGUSR1 from this thread; with the empty
        // one it starts with nothing blocked.
        options.signalMask = given ? &none : nullptr;
        Subprocess process;
        int error = 0;
        // Not through the shell, which clears its mask as it starts.
        ASSERT_TRUE(process.Start("/usr/bin/grep", {"SigBlk", "/proc/self/status"}, options, error));
        QByteArray output, errors;
        RunToEnd(process, output, errors);
        // The line is "SigBlk:", a tab and a hexadecimal mask. Signal n has bit n - 1, so SIGUSR1,
        // which is 10, shows as 200.
        const QByteArray mask = output.trimmed().mid(output.lastIndexOf('\t') + 1);
        const bool blocked = (mask.toULongLong(nullptr, 16) & (1ull << (SIGUSR1 - 1))) != 0;
        EXPECT_EQ(blocked, !given) << output.toStdString();
    }
    // The later tests run in this thread too and must not inherit the blocked signal.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}
