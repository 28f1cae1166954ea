/*
 * Runs worker processes and reports how each ended, all on the caller's thread. Start registers a
 * process under a new id; WaitForOne then polls the pipes, passes lines on, kills what is overdue
 * and returns once one worker is reaped. A worker is reaped only after its pipe has closed, so its
 * lines are delivered before its exit. Signal handlers merely set a flag that the wait loop reads.
 */
#include "app/WorkerPool.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// One flag for the whole process, of a type that a signal handler may write. Nothing here resets
// it, so after an interruption every later wait returns false.
volatile sig_atomic_t interruptSignal = 0;

void OnInterrupt(int signal)
{
    interruptSignal = signal;
}

double NowSeconds()
{
    // The monotonic clock does not jump when the system time is set, which would shift the
    // deadlines.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// Interruption is noticed in one place, the poll loop: the handler only sets a flag, and
// without SA_RESTART the poll returns at once.
void CatchInterrupts()
{
    struct sigaction action{};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}
} // namespace

WorkerPool::WorkerPool()
{
    CatchInterrupts();
}

WorkerPool::~WorkerPool()
{
    KillAll();
}

int WorkerPool::Interruption() const
{
    return interruptSignal;
}

int WorkerPool::Start(const QByteArray& program, const QStringList& arguments, double timeoutSeconds)
{
    std::vector<QByteArray> words;
    for (const QString& argument : arguments)
        words.push_back(QFile::encodeName(argument));
    SpawnedWorker spawned;
    // A standby that runs another program or fails the handover is no use, and one that took the
    // arguments is now the worker; either way the pool lets go of it, and an ordinary spawn covers
    // the failures.
    const bool handed = standby && standby->Program() == program && standby->HandOver(words, spawned);
    standby.reset();
    int spawnError = 0;
    if (!handed && !SpawnWorker(program, words, -1, spawned, spawnError))
    {
        error = QStringLiteral("cannot start %1: %2")
                    .arg(QFile::decodeName(program), QString::fromLocal8Bit(std::strerror(spawnError)));
        return -1;
    }
    Worker worker;
    worker.pid = spawned.pid;
    worker.outputFd = spawned.outputFd;
    // The time limit counts from here, so time a standby spent waiting is not charged to the
    // model.
    worker.startSeconds = NowSeconds();
    worker.deadlineSeconds = worker.startSeconds + timeoutSeconds;
    workers[nextId] = worker;
    return nextId++;
}

void WorkerPool::AdoptStandby(std::unique_ptr<WorkerStandby> started)
{
    standby = std::move(started);
}

void WorkerPool::PrepareStandby(const QByteArray& program)
{
    // A waiting standby is kept even if it runs another program; Start compares the programs.
    if (!standby)
        standby = std::make_unique<WorkerStandby>(program);
}

bool WorkerPool::WaitForOne(WorkerExit& exit, const LineHandler& onLine)
{
    for (;;)
    {
        // Checked on every round before reaping, so an interruption wins over a worker that has
        // just ended.
        if (Interruption() != 0)
        {
            KillAll();
            return false;
        }
        if (Reap(exit))
            return true;
        if (workers.empty())
            return false;

        std::vector<pollfd> fds;
        std::vector<int> ids;
        double wait = 1e9;
        for (auto& entry : workers)
        {
            const Worker& worker = entry.second;
            // A worker whose pipe closed is about to end: look again within a millisecond, since
            // its pipe often closes just before it can be reaped and every model pays the wait.
            wait = std::min(wait, worker.outputFd < 0 ? 0.0 : worker.deadlineSeconds - NowSeconds());
            if (worker.outputFd >= 0)
            {
                fds.push_back({worker.outputFd, POLLIN, 0});
                ids.push_back(entry.first);
            }
        }
        // Sleeps until the nearest deadline, at most about a second: 0.25 s left gives 251 ms, 30
        // s gives 1001 ms, and a closed pipe or a passed deadline 1 ms. The added millisecond
        // keeps the loop from spinning with a zero timeout.
        const int milliseconds = static_cast<int>(std::max(0.0, std::min(wait, 1.0)) * 1000.0) + 1;
        if (poll(fds.data(), fds.size(), milliseconds) > 0)
            for (size_t i = 0; i < fds.size(); ++i)
                if (fds[i].revents != 0)
                    ReadOutput(ids[i], workers[ids[i]], onLine);
        KillOverdue();
    }
}

void WorkerPool::ReadOutput(int id, Worker& worker, const LineHandler& onLine)
{
    // Reads until the pipe is drained, which needs a non-blocking descriptor: otherwise the read
    // after the last data would hold up every other worker.
    char buffer[4096];
    for (;;)
    {
        const ssize_t count = read(worker.outputFd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN)
            break;
        if (count > 0)
        {
            worker.pending.append(buffer, static_cast<int>(count));
            int end = 0;
            // "ab\ncd" hands on "ab" and keeps "cd" for the next read. Decoding whole lines only
            // keeps a UTF-8 character split between two reads intact.
            while ((end = worker.pending.indexOf('\n')) >= 0)
            {
                onLine(id, QString::fromUtf8(worker.pending.left(end)));
                worker.pending.remove(0, end + 1);
            }
            continue;
        }
        // The end of its output (or a broken pipe): what is left is its last line.
        if (!worker.pending.isEmpty())
            onLine(id, QString::fromUtf8(worker.pending));
        worker.pending.clear();
        close(worker.outputFd);
        // Marks the worker as ready for Reap, which skips those with an open pipe.
        worker.outputFd = -1;
        break;
    }
}

void WorkerPool::KillOverdue()
{
    const double now = NowSeconds();
    for (auto& entry : workers)
        if (!entry.second.timedOut && now > entry.second.deadlineSeconds)
        {
            entry.second.timedOut = true;
            // The negative id addresses the whole process group. The entry stays in the map until
            // Reap collects it, and timedOut keeps the kill from being repeated.
            kill(-entry.second.pid, SIGKILL);
        }
}

bool WorkerPool::Reap(WorkerExit& exit)
{
    for (auto it = workers.begin(); it != workers.end(); ++it)
    {
        if (it->second.outputFd >= 0)
            continue;
        // Ended but not yet reaped, its id still names its group: what it left running goes too.
        siginfo_t info{};
        // WNOWAIT leaves the ended process unreaped, so its id cannot be reused before the group
        // kill below. While it still runs, WNOHANG returns success with si_pid at 0, hence the
        // second test.
        if (waitid(P_PID, it->second.pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != it->second.pid)
            continue;
        kill(-it->second.pid, SIGKILL);
        int status = 0;
        rusage usage{};
        wait4(it->second.pid, &status, 0, &usage);
        exit = WorkerExit();
        exit.id = it->first;
        exit.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        exit.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        exit.timedOut = it->second.timedOut;
        // Linux gives ru_maxrss in KiB: 2048 becomes 2097152 bytes.
        exit.peakBytes = static_cast<long long>(usage.ru_maxrss) * 1024;
        exit.seconds = NowSeconds() - it->second.startSeconds;
        workers.erase(it);
        return true;
    }
    return false;
}

void WorkerPool::KillAll()
{
    standby.reset();
    for (auto& entry : workers)
    {
        kill(-entry.second.pid, SIGKILL);
        // Waits for the killed process so that no zombie stays behind; output still in its pipe is
        // dropped.
        waitpid(entry.second.pid, nullptr, 0);
        if (entry.second.outputFd >= 0)
            close(entry.second.outputFd);
    }
    workers.clear();
}
