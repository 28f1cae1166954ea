/*
 * Starts a child with posix_spawn, reads its output through non-blocking pipes and turns its end
 * into a status, a signal and a memory peak. Start fills the process id and the pipe ends;
 * ReadPipe closes a pipe when it ends, and Wait reaps the child and closes what is still open, so
 * output has to be read before Wait. The value -1 means that nothing is held, which lets the
 * cleanup run at any stage.
 */
#include "app/process/Subprocess.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// This process's environment with variables set, each replacing one of its name.
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& variables)
{
    const auto replaced = [&variables](const char* entry) {
        return std::any_of(variables.begin(), variables.end(), [entry](const auto& variable) {
            // The '=' test keeps PATH from matching PATHEXT=x. It reads within the entry, since
            // strncmp has already matched that many characters.
            return std::strncmp(entry, variable.first.c_str(), variable.first.size()) == 0 &&
                   entry[variable.first.size()] == '=';
        });
    };
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry)
        if (!replaced(*entry))
            entries.emplace_back(*entry);
    for (const auto& variable : variables)
        entries.push_back(variable.first + '=' + variable.second);
    return entries;
}

// A pipe whose ends are closed on exec; false with errno set.
bool OpenPipe(int fds[2])
{
    return pipe2(fds, O_CLOEXEC) == 0;
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}
} // namespace

Subprocess::~Subprocess()
{
    Discard();
}

// The source is left with -1 throughout, so its destructor neither kills the child nor closes its
// pipes.
Subprocess::Subprocess(Subprocess&& other) noexcept :
    pid(std::exchange(other.pid, -1)),
    outputFd(std::exchange(other.outputFd, -1)),
    errorFd(std::exchange(other.errorFd, -1)),
    groupLeader(std::exchange(other.groupLeader, false))
{
}

Subprocess& Subprocess::operator=(Subprocess&& other) noexcept
{
    if (this != &other)
    {
        // The child held so far is killed and reaped first; overwriting its id would leave it
        // running with nobody to reap it.
        Discard();
        pid = std::exchange(other.pid, -1);
        outputFd = std::exchange(other.outputFd, -1);
        errorFd = std::exchange(other.errorFd, -1);
        groupLeader = std::exchange(other.groupLeader, false);
    }
    return *this;
}

bool Subprocess::Start(const QByteArray& program, const std::vector<QByteArray>& arguments, const Options& options,
                       int& error)
{
    // -1 marks an end that was not opened, which CloseFd passes over.
    int output[2] = {-1, -1};
    int errors[2] = {-1, -1};
    if (!OpenPipe(output) || (options.separateErrors && !OpenPipe(errors)))
    {
        // Saved before the closes below, which may change errno.
        error = errno;
        CloseFd(output[0]);
        CloseFd(output[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.inputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.inputFd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies made by dup2 stay open across exec, while the pipe's own descriptors close there.
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, options.separateErrors ? errors[1] : output[1], 2);

    std::vector<char*> argv = {const_cast<char*>(program.constData())};
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);

    // environment points into these strings, so entries must stay unchanged until posix_spawn has
    // returned.
    std::vector<std::string> entries = ChildEnvironment(options.variables);
    std::vector<char*> environment;
    for (std::string& entry : entries)
        environment.push_back(&entry[0]);
    environment.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short flags = 0;
    if (options.ownProcessGroup)
    {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 means a new group with the child's own id, which is what lets Kill and Wait
        // address it as -pid.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    if (options.signalMask)
    {
        flags |= POSIX_SPAWN_SETSIGMASK;
        posix_spawnattr_setsigmask(&attributes, options.signalMask);
    }
    posix_spawnattr_setflags(&attributes, flags);
    pid_t started = -1;
    error = posix_spawn(&started, program.constData(), &actions, &attributes, argv.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, reading would never come to the pipe's end.
    CloseFd(output[1]);
    CloseFd(errors[1]);
    if (error != 0)
    {
        CloseFd(output[0]);
        CloseFd(errors[0]);
        return false;
    }
    // Set on the read ends alone, so the child's own writes still block when a pipe is full.
    for (int fd : {output[0], errors[0]})
        if (fd >= 0)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    pid = started;
    outputFd = output[0];
    errorFd = errors[0];
    groupLeader = options.ownProcessGroup;
    return true;
}

bool Subprocess::Ended() const
{
    siginfo_t info{};
    // WNOWAIT leaves the child to be reaped by Wait. With WNOHANG waitid also returns 0 when the
    // child still runs; si_pid is then 0, hence the comparison.
    return Running() && waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

void Subprocess::Kill()
{
    if (Running())
        kill(groupLeader ? -pid : pid, SIGKILL);
}

Subprocess::Exit Subprocess::Wait()
{
    Exit exit;
    if (!Running())
        return exit;
    // Ended but not yet reaped, its id still names its group: what it left running goes too.
    siginfo_t info{};
    while (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR)
    {
    }
    if (groupLeader)
        kill(-pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR)
    {
    }
    // A child that exits with 3 gives status 3 and signal 0; one killed by SIGKILL gives -1 and 9.
    exit.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    exit.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // Linux counts ru_maxrss in units of 1024 bytes.
    exit.peakBytes = static_cast<long long>(usage.ru_maxrss) * 1024;
    // Once reaped, the id may go to another process, so a later Kill must not find it here.
    pid = -1;
    ClosePipes();
    return exit;
}

int Subprocess::WaitForPipes(std::vector<pollfd>& fds, double seconds, const sigset_t* signalMask)
{
    const double whole = std::floor(std::max(0.0, seconds));
    // 1.25 seconds become 1 s and 250000000 ns; a negative time becomes 0, a look without waiting.
    const timespec timeout{static_cast<time_t>(whole), static_cast<long>((std::max(0.0, seconds) - whole) * 1e9)};
    return ppoll(fds.data(), fds.size(), &timeout, signalMask);
}

bool Subprocess::ReadPipe(int& fd, QByteArray& bytes)
{
    char buffer[4096];
    // Reads until the pipe is empty (EAGAIN, true) or closed (false); EINTR just goes round again.
    while (fd >= 0)
    {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0)
            bytes.append(buffer, static_cast<int>(count));
        else if (count < 0 && errno == EAGAIN)
            return true;
        else if (count == 0 || errno != EINTR)
            CloseFd(fd); // its end (or a broken pipe)
    }
    return false;
}

void Subprocess::Discard()
{
    Kill();
    Wait();
    ClosePipes();
}

void Subprocess::ClosePipes()
{
    CloseFd(outputFd);
    CloseFd(errorFd);
}
