/*
 * Runs worker processes and reports their ends one at a time from a single loop. Start enters a
 * worker in the map under a new id; WaitForOne then repeats the same round: check for an
 * interrupt, reap an ended worker, wait on the pipes, read output, kill the overdue. A killed
 * worker stays in the map until a later round reaps it, so a timeout is reported like any other
 * end.
 */
#include "app/batch/WorkerPool.h"

#include "app/batch/WorkerSpawn.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{
double NowSeconds()
{
    // The monotonic clock does not jump when the system time is set, which would upset deadlines.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}
} // namespace

WorkerPool::WorkerPool() = default;

WorkerPool::~WorkerPool()
{
    KillAll();
}

int WorkerPool::Interruption() const
{
    return interrupts.Caught();
}

int WorkerPool::Start(const QByteArray& program, const QStringList& arguments, double timeoutSeconds)
{
    std::vector<QByteArray> words;
    for (const QString& argument : arguments)
        words.push_back(QFile::encodeName(argument));
    Worker worker;
    const bool handed = standby && standby->Program() == program && standby->HandOver(words, worker.process);
    // A standby serves one Start at most: it is dropped here whether it took the arguments, failed
    // to, or belongs to another program.
    standby.reset();
    int spawnError = 0;
    if (!handed && !SpawnWorker(program, words, -1, interrupts.WaitMask(), worker.process, spawnError))
    {
        error = QStringLiteral("cannot start %1: %2")
                    .arg(QFile::decodeName(program), QString::fromLocal8Bit(std::strerror(spawnError)));
        return -1;
    }
    worker.startSeconds = NowSeconds();
    worker.deadlineSeconds = worker.startSeconds + timeoutSeconds;
    workers[nextId] = std::move(worker);
    return nextId++;
}

void WorkerPool::AdoptStandby(std::unique_ptr<WorkerStandby> started)
{
    standby = std::move(started);
}

void WorkerPool::PrepareStandby(const QByteArray& program)
{
    if (!standby)
        standby = std::make_unique<WorkerStandby>(program, interrupts.WaitMask());
}

bool WorkerPool::WaitForOne(WorkerExit& exit, const LineHandler& onLine)
{
    for (;;)
    {
        if (Interruption() != 0)
        {
            KillAll();
            return false;
        }
        // Reap takes one worker per call, so others that have ended wait for the next call. It
        // comes before the empty check, which then means that nothing is left to report.
        if (Reap(exit))
            return true;
        if (workers.empty())
            return false;

        std::vector<pollfd> fds;
        std::vector<int> ids;
        // Becomes the shortest time left: with one worker 2.5 s from its deadline and another
        // whose pipe is closed, it is 0 and the poll lasts 0.001 s. An overdue worker makes it
        // negative, which is raised to 0 below.
        double wait = 1e9;
        for (auto& entry : workers)
        {
            const Subprocess& process = entry.second.process;
            // A worker whose pipe closed is about to end: look again within a millisecond, since
            // its pipe often closes just before it can be reaped and every model pays the wait.
            wait = std::min(wait, process.OutputFd() < 0 ? 0.0 : entry.second.deadlineSeconds - NowSeconds());
            if (process.OutputFd() >= 0)
            {
                fds.push_back({process.OutputFd(), POLLIN, 0});
                // Kept in step with fds: ids[i] is the worker that owns fds[i].
                ids.push_back(entry.first);
            }
        }
        // The interrupt signals come in only here, and end the wait (-1 with EINTR).
        if (Subprocess::WaitForPipes(fds, std::max(0.0, wait) + 0.001, interrupts.WaitMask()) > 0)
            for (size_t i = 0; i < fds.size(); ++i)
                if (fds[i].revents != 0)
                    ReadOutput(ids[i], workers[ids[i]], onLine);
        KillOverdue();
    }
}

void WorkerPool::ReadOutput(int id, Worker& worker, const LineHandler& onLine)
{
    const bool open = worker.process.ReadOutput(worker.pending);
    int end = 0;
    while ((end = worker.pending.indexOf('\n')) >= 0)
    {
        // Decoded only as a whole line, so a UTF-8 character split between two reads is complete
        // by now. From "ab\ncd", "ab" is handed on and "cd" stays pending.
        onLine(id, QString::fromUtf8(worker.pending.left(end)));
        worker.pending.remove(0, end + 1);
    }
    // The end of its output (or a broken pipe): what is left is its last line.
    if (!open && !worker.pending.isEmpty())
        onLine(id, QString::fromUtf8(worker.pending));
    if (!open)
        worker.pending.clear();
}

void WorkerPool::KillOverdue()
{
    const double now = NowSeconds();
    for (auto& entry : workers)
        if (!entry.second.timedOut && now > entry.second.deadlineSeconds)
        {
            // Keeps later rounds from killing it again, and is passed on in its WorkerExit.
            entry.second.timedOut = true;
            entry.second.process.Kill();
        }
}

bool WorkerPool::Reap(WorkerExit& exit)
{
    for (auto it = workers.begin(); it != workers.end(); ++it)
    {
        Worker& worker = it->second;
        // The pipe must be closed first, so that the last lines reach onLine before the end is
        // reported.
        if (worker.process.OutputFd() >= 0 || !worker.process.Ended())
            continue;
        const Subprocess::Exit ended = worker.process.Wait();
        exit = WorkerExit();
        exit.id = it->first;
        exit.exitStatus = ended.exitStatus;
        exit.signal = ended.signal;
        exit.timedOut = worker.timedOut;
        exit.peakBytes = ended.peakBytes;
        exit.seconds = NowSeconds() - worker.startSeconds;
        // Destroys what worker refers to, so everything needed is copied into exit before.
        workers.erase(it);
        return true;
    }
    return false;
}

void WorkerPool::KillAll()
{
    // The standby is not in the map, so it has to be ended separately.
    standby.reset();
    // Each is killed and reaped as it goes.
    workers.clear();
}
