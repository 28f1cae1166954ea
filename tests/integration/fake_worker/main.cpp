// fake-avatar-worker: stands in for velquor-avatar-worker in tests of how the program meets the
// faults of its workers. A model file whose text begins with "fake-worker: " names a fault:
// "crash" (a segmentation fault), "hang" (waits for ever), "exhaust-memory" (allocates under
// the worker's memory limit until an allocation fails) or "exhaust-memory-in-thread" (as Qt's
// network thread runs out: a container's malloc fails and it throws, uncaught); each comes once
// STEM.mesh is staged and before the record, so nothing of that model may be moved into place.
// Any other model is converted by the real worker, which runs in this process's place.
#include "app/batch/CommandLineOptions.h"
#include "app/contract/WorkerProtocol.h"
#include "app/worker/WorkerProcess.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
const QByteArray faultPrefix = "fake-worker: ";

// The arguments as the program hands them: on the command line, or on standard input for a
// worker started ahead of its task.
QStringList Arguments(int argc, char** argv)
{
    if (argc == 2 && QByteArray(argv[1]) == WorkerProtocol::standbyOption)
        return WorkerProtocol::ReadArguments(STDIN_FILENO);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The real worker in this process's place, with arguments.
int RunRealWorker(const QStringList& arguments)
{
    std::vector<QByteArray> words = {QByteArray(VELQUOR_AVATAR_WORKER)};
    for (const QString& argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    return 1;
}

void RunFault(const QByteArray& kind, const CommandLineOptions& options)
{
    QFile staged(QDir(options.workerStage).filePath(CommandLineOptions::StemOf(options.models.value(0)) + ".mesh"));
    staged.open(QIODevice::WriteOnly);
    staged.write("mesh");
    staged.close();
    if (kind == "crash")
        std::raise(SIGSEGV);
    if (kind == "exhaust-memory")
    {
        // Address space only: the blocks are never touched, so the machine's memory is not used.
        WorkerProcess::LimitMemory(options.MemoryLimit());
        std::vector<char*> blocks;
        for (;;)
            blocks.push_back(new char[64 << 20]);
    }
    if (kind == "exhaust-memory-in-thread")
    {
        WorkerProcess::LimitMemory(options.MemoryLimit());
        std::thread([] {
            std::vector<QByteArray> arrays;
            for (;;)
                arrays.emplace_back(64 << 20, Qt::Uninitialized);
        }).join();
    }
    for (;;)
        pause();
}
} // namespace

int main(int argc, char** argv)
{
    const QStringList arguments = Arguments(argc, argv);
    if (arguments.isEmpty())
        return 0;
    const CommandLineOptions options = CommandLineOptions::Parse(arguments);
    QFile model(options.models.value(0));
    const QByteArray text = model.open(QIODevice::ReadOnly) ? model.read(64) : QByteArray();
    if (!text.startsWith(faultPrefix))
        return RunRealWorker(arguments);
    WorkerProcess::EndWithParent();
    RunFault(text.mid(faultPrefix.size()).trimmed(), options);
    return 1;
}
