#pragma once

#include "app/batch/WorkerRunner.h"
#include "app/batch/WorkerStandby.h"
#include "app/process/InterruptSignals.h"
#include "app/process/Subprocess.h"

#include <map>
#include <memory>

// A set of worker processes, each with one pipe for its standard output and error, waited
// for in one poll loop, which an interrupt signal ends at once. Each worker leads a process
// group, which is killed with it. A worker that runs past its time is killed; every end is
// turned into a plain WorkerExit. A standby worker, started ahead, takes the next Start's
// arguments instead of a new process.
class WorkerPool : public WorkerRunner
{
public:
    // While it lives, SIGINT, SIGTERM and SIGHUP only mark the pool as interrupted (see WaitForOne).
    WorkerPool();
    // Kills and reaps the workers still running; the signals' handlers and mask are as before.
    ~WorkerPool() override;

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int Start(const QByteArray& program, const QStringList& arguments, double timeoutSeconds) override;
    // Takes a standby worker started earlier, for the next Start of its program.
    void AdoptStandby(std::unique_ptr<WorkerStandby> started);
    // Starts a standby worker of program for the next Start, unless one waits already.
    void PrepareStandby(const QByteArray& program) override;
    // Also false once SIGINT, SIGTERM or SIGHUP arrived; the workers are then killed.
    bool WaitForOne(WorkerExit& exit, const LineHandler& onLine) override;
    int Running() const override { return static_cast<int>(workers.size()); }
    int Interruption() const override;
    const QString& Error() const override { return error; }

private:
    struct Worker
    {
        Subprocess process;
        QByteArray pending;      // output after the last line feed
        double startSeconds = 0.0;
        double deadlineSeconds = 0.0;
        bool timedOut = false;
    };

    // Reads what the worker printed and hands whole lines to onLine; closes the pipe at its end.
    void ReadOutput(int id, Worker& worker, const LineHandler& onLine);
    // Kills workers past their deadline.
    void KillOverdue();
    // Reaps one ended worker whose pipe is closed; false when none has ended.
    bool Reap(WorkerExit& exit);
    // Kills every worker and reaps it.
    void KillAll();

    // First, so that it goes last: no signal is let in with a worker left.
    InterruptSignals interrupts;
    std::unique_ptr<WorkerStandby> standby;
    std::map<int, Worker> workers;
    int nextId = 0;
    QString error;
};
