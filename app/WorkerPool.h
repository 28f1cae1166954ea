#pragma once

#include "app/WorkerStandby.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

#include <sys/types.h>

// A set of worker processes, each with one pipe for its standard output and error, waited
// for in one poll loop. Each worker leads a process group, which is killed with it. A worker
// that runs past its time is killed; every end is turned into a plain WorkerExit. A standby
// worker, started ahead, takes the next Start's arguments instead of a new process.
class WorkerPool
{
public:
    // How one worker ended.
    struct WorkerExit
    {
        int id = -1;             // as Start returned it
        int exitStatus = -1;     // the status it exited with; -1 when it did not exit
        int signal = 0;          // the signal that ended it; 0 when it exited
        bool timedOut = false;   // killed for running past its time
        long long peakBytes = 0; // its peak resident memory
        double seconds = 0.0;    // from its start to its end
    };

    // Called with each line a worker prints (without the line feed).
    using LineHandler = std::function<void(int id, const QString& line)>;

    // onLine gets every line of every worker. From now on SIGINT and SIGTERM only mark the
    // pool as interrupted (see WaitForOne).
    explicit WorkerPool(LineHandler onLine);
    // Kills and reaps the workers still running.
    ~WorkerPool();

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Starts program (a path in the system's encoding) with arguments, to be killed after
    // timeoutSeconds; its id, or -1 with error set when it cannot be started.
    int Start(const QByteArray& program, const QStringList& arguments, double timeoutSeconds);
    // Takes a standby worker started earlier, for the next Start of its program.
    void AdoptStandby(std::unique_ptr<WorkerStandby> started);
    // Starts a standby worker of program for the next Start, unless one waits already.
    void PrepareStandby(const QByteArray& program);
    // Blocks until a worker ends, handing on its lines meanwhile; false when none runs, or
    // when interrupted (by SIGINT or SIGTERM, see Interrupted), exit then untouched.
    bool WaitForOne(WorkerExit& exit);
    // The number of workers running.
    int Running() const { return static_cast<int>(workers.size()); }
    // True once SIGINT or SIGTERM arrived while waiting; the workers are then killed.
    bool Interrupted() const;
    // Why Start failed.
    const QString& Error() const { return error; }

private:
    struct Worker
    {
        pid_t pid = -1;
        int outputFd = -1;       // read end of its pipe; -1 once it closed
        QByteArray pending;      // output after the last line feed
        double startSeconds = 0.0;
        double deadlineSeconds = 0.0;
        bool timedOut = false;
    };

    // Reads what the worker printed and hands on whole lines; closes the pipe at its end.
    void ReadOutput(int id, Worker& worker);
    // Kills workers past their deadline.
    void KillOverdue();
    // Reaps one ended worker whose pipe is closed; false when none has ended.
    bool Reap(WorkerExit& exit);
    // Kills every worker and reaps it.
    void KillAll();

    LineHandler onLine;
    std::unique_ptr<WorkerStandby> standby;
    std::map<int, Worker> workers;
    int nextId = 0;
    QString error;
};
