#pragma once

#include "app/process/Subprocess.h"

#include <QByteArray>

#include <vector>

// Starts program with arguments (argv from argv[1] on, in the system's encoding) as worker, in a
// process group of its own, so that whatever it starts (a preview's display server) ends with it,
// and with this process's id in its environment, so that it can end when this process does. Its
// standard output and error share one pipe; its standard input is inputFd, or /dev/null when that
// is -1; it starts with signalMask blocked (null: this thread's). False with errno's value in
// error when it cannot start. Uses no Qt: the program starts a worker before its application object.
bool SpawnWorker(const QByteArray& program, const std::vector<QByteArray>& arguments, int inputFd,
                 const sigset_t* signalMask, Subprocess& worker, int& error);
