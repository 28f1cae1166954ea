/*
 * Starts a worker in a process group of its own and hands it this process's id as decimal text,
 * under the variable name that WorkerProtocol defines.
 */
#include "app/batch/WorkerSpawn.h"

#include "app/contract/WorkerProtocol.h"

#include <string>

#include <unistd.h>

bool SpawnWorker(const QByteArray& program, const std::vector<QByteArray>& arguments, int inputFd,
                 const sigset_t* signalMask, Subprocess& worker, int& error)
{
    Subprocess::Options options;
    options.inputFd = inputFd;
    options.ownProcessGroup = true;
    options.signalMask = signalMask;
    options.variables = {{WorkerProtocol::parentVariable, std::to_string(getpid())}};
    return worker.Start(program, arguments, options, error);
}
