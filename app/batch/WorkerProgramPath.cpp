#include "app/batch/WorkerProgramPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace
{
const char* const workerName = "/velquor-avatar-worker";

// The folder of the running program, from the kernel's link to it.
QByteArray ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path)
        return QByteArrayLiteral(".");
    const QByteArray program(path, static_cast<int>(length));
    return program.left(program.lastIndexOf('/'));
}

bool IsFile(const QByteArray& path)
{
    struct stat status{};
    return stat(path.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// folder/relative with the relative path's leading ".." steps taken (it leads from bin/ to libexec/).
QByteArray Join(QByteArray folder, QByteArray relative)
{
    while (relative == ".." || relative.startsWith("../"))
    {
        folder = folder.left(std::max(0, folder.lastIndexOf('/')));
        relative = relative.mid(3);
    }
    return relative.isEmpty() ? folder : folder + '/' + relative;
}
} // namespace

QByteArray WorkerProgramPath()
{
    const QByteArray folder = ProgramFolder();
    const QByteArray beside = folder + workerName;
    if (IsFile(beside))
        return beside;
    return Join(folder, VELQUOR_WORKER_RELATIVE_DIR) + workerName;
}
