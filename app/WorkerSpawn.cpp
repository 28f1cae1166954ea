/*
 * Starts a child process through posix_spawn, with its standard output and error joined into one
 * pipe whose read end goes back to the caller. The redirections, the argument and environment
 * arrays and the process group are prepared first, since posix_spawn takes them all in one call.
 * On failure no end of the pipe stays open and spawned is left as it was.
 */
#include "app/WorkerSpawn.h"

#include "app/WorkerProtocol.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace
{
// This process's environment, its parent variable (if any) replaced by this process's id.
std::vector<std::string> WorkerEnvironment()
{
    // The '=' belongs to the prefix, so that a variable whose name only begins with the same text
    // is kept.
    const std::string prefix = std::string(WorkerProtocol::parentVariable) + '=';
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, prefix.c_str(), prefix.size()) != 0)
            variables.emplace_back(*variable);
    variables.push_back(prefix + std::to_string(getpid()));
    return variables;
}
} // namespace

bool SpawnWorker(const QByteArray& program, const std::vector<QByteArray>& arguments, int inputFd,
                 SpawnedWorker& spawned, int& error)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
    {
        error = errno;
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies made by dup2 stay open across exec, while the pipe's own descriptors close there.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);

    std::vector<char*> argv = {const_cast<char*>(program.constData())};
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);

    std::vector<std::string> variables = WorkerEnvironment();
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(&variable[0]);
    environment.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so errno is not read here.
    error = posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held the write end, a reader would never see the end of the output.
    close(fds[1]);
    if (error != 0)
    {
        close(fds[0]);
        return false;
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    spawned.pid = pid;
    spawned.outputFd = fds[0];
    return true;
}
