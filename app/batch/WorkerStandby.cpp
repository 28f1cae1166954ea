#include "app/batch/WorkerStandby.h"

#include "app/batch/WorkerSpawn.h"
#include "app/contract/WorkerProtocol.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <unistd.h>

namespace
{
// Writes bytes into fd at once, without SIGPIPE when the reader has gone; true when all went.
bool WriteWithoutPipeSignal(int fd, const QByteArray& bytes)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    ssize_t written = -1;
    do
        written = write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    while (written < 0 && errno == EINTR);
    if (written < 0 && errno == EPIPE)
    {
        const timespec none{};
        sigtimedwait(&pipeSignal, nullptr, &none); // the signal the write raised, still pending
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return written == bytes.size();
}
} // namespace

WorkerStandby::WorkerStandby(const QByteArray& workerProgram, const sigset_t* signalMask) :
    program(workerProgram)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    int error = 0;
    if (SpawnWorker(program, {QByteArray(WorkerProtocol::standbyOption)}, fds[0], signalMask, process, error))
        inputFd = fds[1];
    else
        close(fds[1]);
    close(fds[0]);
}

WorkerStandby::~WorkerStandby()
{
    Discard();
}

bool WorkerStandby::HandOver(const std::vector<QByteArray>& arguments, Subprocess& handed)
{
    const QByteArray bytes = WorkerProtocol::ArgumentBytes(arguments);
    // Up to PIPE_BUF bytes go into an empty pipe in one piece, without waiting for the reader.
    if (!Started() || bytes.size() > PIPE_BUF || !WriteWithoutPipeSignal(inputFd, bytes))
    {
        Discard();
        return false;
    }
    close(inputFd);
    inputFd = -1;
    handed = std::move(process);
    return true;
}

void WorkerStandby::Discard()
{
    if (inputFd >= 0)
        close(inputFd);
    inputFd = -1;
    process = Subprocess();
}
