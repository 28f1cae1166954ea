#pragma once

#include "app/process/Subprocess.h"

#include <QByteArray>

#include <vector>

// A worker process started before its task is known: it loads its libraries (most of a small
// model's conversion time) while the program starts and plans, then waits for its arguments on
// its standard input. Killed and reaped when it is never handed any. Uses no Qt.
class WorkerStandby
{
public:
    // Starts program as a standby worker with signalMask blocked (null: this thread's); Started
    // tells whether it runs.
    explicit WorkerStandby(const QByteArray& program, const sigset_t* signalMask = nullptr);
    // Kills and reaps the worker unless it was handed over.
    ~WorkerStandby();

    WorkerStandby(const WorkerStandby&) = delete;
    WorkerStandby& operator=(const WorkerStandby&) = delete;

    bool Started() const { return process.Running(); }
    const QByteArray& Program() const { return program; }
    // Hands the worker its arguments (as SpawnWorker takes them) and gives up the process into
    // handed; false when it cannot take them (it ended meanwhile, or they would not fit into
    // its pipe at once): it is then killed and reaped.
    bool HandOver(const std::vector<QByteArray>& arguments, Subprocess& handed);

private:
    // Kills and reaps the worker; closes its pipes.
    void Discard();

    QByteArray program;
    Subprocess process;
    int inputFd = -1; // write end of its standard input
};
