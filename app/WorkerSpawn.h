#pragma once

#include <QByteArray>

#include <vector>

#include <sys/types.h>

// A started worker process: its id and the read end of the pipe that carries its standard
// output and error (non-blocking, closed on exec).
struct SpawnedWorker
{
    pid_t pid = -1;
    int outputFd = -1;
};

// Starts program with arguments (argv from argv[1] on, in the system's encoding) in a process
// group of its own, so that whatever it starts (a preview's display server) ends with it, and
// with this process's id in its environment, so that it can end when this process does. Its
// standard input is inputFd, or /dev/null when that is -1. False with errno's value in error
// when it cannot start. Uses no Qt: the program starts a worker before its application object.
bool SpawnWorker(const QByteArray& program, const std::vector<QByteArray>& arguments, int inputFd,
                 SpawnedWorker& spawned, int& error);
