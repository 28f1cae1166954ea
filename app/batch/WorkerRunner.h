#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// What a batch run asks of the processes it starts: start a worker, wait for one to end
// (handing on what the workers print meanwhile), and tell how it ended. WorkerPool runs real
// processes; tests give the batch run a runner of their own.
class WorkerRunner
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

    virtual ~WorkerRunner() = default;

    // Starts program (a path in the system's encoding) with arguments, to be killed after
    // timeoutSeconds; its id, or -1 with Error set when it cannot be started.
    virtual int Start(const QByteArray& program, const QStringList& arguments, double timeoutSeconds) = 0;
    // Gets a worker of program ready for the next Start, where that saves time.
    virtual void PrepareStandby(const QByteArray& program) = 0;
    // Blocks until a worker ends, handing each line printed meanwhile to onLine; false when none
    // runs, or when the run was interrupted (see Interruption), exit then untouched.
    virtual bool WaitForOne(WorkerExit& exit, const LineHandler& onLine) = 0;
    // The number of workers running.
    virtual int Running() const = 0;
    // The signal that interrupted the run (its workers are then ended); 0 when none did.
    virtual int Interruption() const = 0;
    // Why Start failed.
    virtual const QString& Error() const = 0;
};
