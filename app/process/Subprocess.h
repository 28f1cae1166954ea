#pragma once

#include <QByteArray>

#include <string>
#include <utility>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/types.h>

// One child process: its id, the read end of the pipe its standard output (and error) goes into,
// kill and reap, and how it ended as a plain result. A child still running when its object goes is
// killed and reaped. Uses no Qt application: the program starts a worker before it makes one.
class Subprocess
{
public:
    // How the child is started.
    struct Options
    {
        int inputFd = -1;               // its standard input; /dev/null when -1
        bool ownProcessGroup = false;   // leads a group of its own, which ends with it
        bool separateErrors = false;    // its standard error into a pipe of its own, else into its output's
        const sigset_t* signalMask = nullptr; // the signals it starts with blocked; null: this thread's
        // Set in its environment, replacing this process's variables of those names.
        std::vector<std::pair<std::string, std::string>> variables;
    };

    // How the child ended.
    struct Exit
    {
        int exitStatus = -1;     // the status it exited with; -1 when it did not exit
        int signal = 0;          // the signal that ended it; 0 when it exited
        long long peakBytes = 0; // its peak resident memory
    };

    Subprocess() = default;
    // Kills and reaps the child if it runs; closes its pipes.
    ~Subprocess();

    Subprocess(Subprocess&& other) noexcept;
    Subprocess& operator=(Subprocess&& other) noexcept;
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    // Starts program (a path in the system's encoding) with arguments (argv from argv[1] on) in
    // an object that holds no child; false with errno's value in error when it cannot start. Its pipes are non-blocking and
    // closed on exec.
    bool Start(const QByteArray& program, const std::vector<QByteArray>& arguments, const Options& options,
               int& error);

    // True from a successful Start until the child is reaped.
    bool Running() const { return pid > 0; }
    pid_t Pid() const { return pid; }
    // The read ends of its output and error pipes; -1 once closed (the error pipe: when not separate).
    int OutputFd() const { return outputFd; }
    int ErrorFd() const { return errorFd; }

    // Appends what the output (or error) pipe holds to bytes; false once the pipe has ended (or
    // broke), when it is closed.
    bool ReadOutput(QByteArray& bytes) { return ReadPipe(outputFd, bytes); }
    bool ReadErrors(QByteArray& bytes) { return ReadPipe(errorFd, bytes); }

    // True when the child has ended (it is not reaped yet).
    bool Ended() const;
    // Sends SIGKILL to the child, to its whole group when it leads one.
    void Kill();
    // Waits for the child to end and reaps it; a group it leads is killed as it ends, so that
    // nothing it left running stays. Closes its pipes.
    Exit Wait();

    // Waits with ppoll for one of fds to be ready, at most seconds, with signalMask in force
    // meanwhile (null: this thread's); what ppoll returns (-1 with EINTR when a signal came).
    static int WaitForPipes(std::vector<pollfd>& fds, double seconds, const sigset_t* signalMask);

private:
    // Reads what fd holds into bytes; closes fd at its end and sets it to -1, then false.
    static bool ReadPipe(int& fd, QByteArray& bytes);
    // Kills and reaps the child if it runs, and closes its pipes.
    void Discard();
    // Closes the pipes still open.
    void ClosePipes();

    pid_t pid = -1;
    int outputFd = -1;
    int errorFd = -1;
    bool groupLeader = false;
};
