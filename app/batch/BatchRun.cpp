/*
 * Runs the whole conversion: one task per model or scene, whose worker process writes into its own
 * stage folder. Control goes from Run through PrepareOutputFolder to RunWorkers, whose loop starts
 * workers, feeds their lines to OnWorkerLine and turns each end into outcomes with
 * CollectOutcomes. FinishInOrder then commits and shows tasks in model order, which is why an
 * ended task may wait. The outcomes stored in the tasks are the shared state that the summary, the
 * table, the report and the exit status are drawn from, so they must be complete first.
 */
#include "app/batch/BatchRun.h"

#include "app/batch/ByteSize.h"
#include "app/batch/FolderLock.h"
#include "app/batch/ReportFile.h"
#include "app/batch/ReportJson.h"
#include "app/batch/WorkerProgramPath.h"
#include "app/contract/WorkerProtocol.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "platform/host/TextWithoutCredentials.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace
{
// A worker watches its own time; this much later it is killed, for when it cannot (a hang in Assimp).
const double workerGraceSeconds = 0.5;

// Logs only: totalErrors is not touched here, ShowOutcomes adds a task's failures to it.
void Fail(const QString& message)
{
    LogError(QStringLiteral("velquor-avatar: ") + message);
}

// What a signal that ended a worker says to a user.
QString SignalReason(int signal)
{
    // The text goes into the middle of a sentence, hence the small first letter: SIGSEGV gives
    // "the importer crashed: segmentation fault".
    QString name = QString::fromLocal8Bit(strsignal(signal));
    if (!name.isEmpty())
        name[0] = name[0].toLower();
    switch (signal)
    {
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGABRT:
    case SIGTRAP:
    case SIGSYS:
        return QStringLiteral("the importer crashed: ") + name;
    case SIGKILL:
        return QStringLiteral("the worker was killed");
    default:
        return QStringLiteral("the worker was ended by a signal: ") + name;
    }
}

// Why a worker's end failed its model; empty when it exited by itself.
QString ExitReason(const WorkerRunner::WorkerExit& exit, const CommandLineOptions& options)
{
    // The time limit is asked first, because a worker stopped for it may carry a signal as well
    // and would then be reported as merely killed.
    if (exit.timedOut)
        return QStringLiteral("timed out after %1 s").arg(options.timeoutSeconds);
    if (exit.signal != 0)
        return SignalReason(exit.signal);
    if (exit.exitStatus == WorkerProtocol::memoryExhaustedStatus)
        return QStringLiteral("exceeded the memory limit of %1").arg(ByteSize::Format(options.MemoryLimit()));
    // Other exit statuses are not judged here; CollectOutcomes goes by the record the worker left.
    return QString();
}

// What does not apply becomes null: a worker ended by SIGKILL has the signal "KILL", without the
// SIG, and one that exited by itself has a null signal.
QJsonValue ExitJson(const WorkerRunner::WorkerExit& exit)
{
    return QJsonObject{{"status", exit.exitStatus < 0 ? QJsonValue() : QJsonValue(exit.exitStatus)},
                       {"signal", exit.signal == 0 ? QJsonValue() : QJsonValue(QString::fromLocal8Bit(sigabbrev_np(exit.signal)))},
                       {"timedOut", exit.timedOut}};
}
} // namespace

BatchRun::BatchRun(const CommandLineOptions& commandLine, std::unique_ptr<WorkerRunner> workerRunner) :
    options(commandLine),
    runner(std::move(workerRunner)),
    workerProgram(WorkerProgramPath()),
    outputFolder(commandLine.outputFolder),
    kind(TaskKind::For(commandLine))
{
    const QStringList inputs = kind->Inputs();
    // The vector gets its final size here and must not grow later, since taskOfWorker keeps
    // pointers to its elements.
    tasks.resize(inputs.size());
    for (int i = 0; i < inputs.size(); ++i)
    {
        tasks[i].model = inputs[i];
        tasks[i].label = TextWithoutCredentials(inputs[i]);
        tasks[i].index = i;
    }
}

BatchRun::~BatchRun()
{
    if (reportFd >= 0)
        close(reportFd);
}

int BatchRun::Run()
{
    clock.start();
    // Done before the folder is prepared or any message is logged; WriteReport later hands
    // reportFd on to ReportFile::Write.
    if (options.reportFile == QLatin1String("-"))
    {
        reportFd = ReportFile::TakeStandardOutput();
    }
    progress = std::make_unique<ProgressView>(stderr, ProgressView::IsTerminal(stderr) && !options.quiet,
                                              static_cast<int>(tasks.size()));
    committer = std::make_unique<StageCommitter>(outputFolder.path());
    // Whatever happens, the run ends with its summary and its report.
    const QString unusable = PrepareOutputFolder();
    // An unusable folder is no interruption: finished stays true, and the exit status comes from
    // the failed outcomes that FailAll stores.
    bool finished = true;
    if (unusable.isEmpty())
        finished = RunWorkers();
    else
        FailAll(unusable);
    // Must come before the summary, so that the tasks which never ended have an outcome to be
    // listed with.
    if (!finished)
    {
        MarkInterrupted(runner->Interruption());
        Fail(QStringLiteral("interrupted; the models not finished are not written"));
    }
    PrintSummary();
    PrintTable();
    const bool reported = options.reportFile.isEmpty() || WriteReport();
    // A shell's convention for a program that a signal ended.
    if (!finished)
        return 128 + runner->Interruption();
    return AllWritten() && reported ? 0 : 1;
}

QString BatchRun::PrepareOutputFolder()
{
    const QString folder = QDir::toNativeSeparators(outputFolder.path());
    if (!QDir().mkpath(outputFolder.path()))
        return QStringLiteral("cannot make the output folder ") + folder;
    // Making entries in a folder takes both the right to write and the right to search it, so both
    // are asked for.
    if (access(QFile::encodeName(outputFolder.path()).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("cannot write into the output folder %1: %2")
            .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    // Held until the function returns, and so during the whole clearing: StartTask makes and locks
    // a stage under this same lock, so no stage is seen between the two steps.
    const FolderLock lock(outputFolder.path());
    WarnUnlocked(lock);
    RemoveAbandonedStages();
    return QString();
}

// Logs the reason once for the whole run and passes announce as false, so that it is not repeated
// for each model.
void BatchRun::FailAll(const QString& reason)
{
    Fail(reason);
    for (Task& task : tasks)
    {
        FailTask(task, reason, false);
        task.ended = true;
    }
}

void BatchRun::RemoveAbandonedStages()
{
    const QStringList stages =
        outputFolder.entryList({QStringLiteral(".velquor-avatar-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : stages)
    {
        const QString path = outputFolder.filePath(name);
        const FolderLock owner(path, false);
        // A stage whose lock cannot be had is left alone, as its run may still be using it. The
        // lock taken here is kept while the folder is removed.
        if (owner.Held() && QDir(path).removeRecursively())
            LogInfo(QStringLiteral("velquor-avatar: removed %1, which a run that was killed left")
                        .arg(QDir::toNativeSeparators(path)));
    }
}

bool BatchRun::RunWorkers()
{
    // With less than one job the loop below would start nothing and find nothing to wait for,
    // hence the lower bound of 1.
    const int jobs = options.jobs > 0 ? options.jobs : std::max(1, QThread::idealThreadCount());
    const auto onLine = [this](int id, const QString& line) { OnWorkerLine(id, line); };
    size_t next = 0;
    for (;;)
    {
        // A task that fails in StartTask does not raise Running(), so the loop goes straight on to
        // the next one and the free place is still filled.
        while (next < tasks.size() && runner->Running() < jobs)
            StartTask(tasks[next++]);
        // The next model's worker loads while these convert.
        if (next < tasks.size())
            runner->PrepareStandby(workerProgram);
        // Finishes what the last pass collected and what failed in StartTask, before the wait
        // below may block for long.
        FinishInOrder(false);
        WorkerRunner::WorkerExit exit;
        // Nothing runs and nothing is left, or the run was interrupted.
        if (!runner->WaitForOne(exit, onLine))
            break;
        Task* task = taskOfWorker[exit.id];
        taskOfWorker.erase(exit.id);
        task->exit = exit;
        CollectOutcomes(*task);
        task->ended = true;
        // With task 0 still converting, task 2 has to wait when it ends. When the task is itself
        // the next to finish, the following pass does so at once and no such note is shown.
        if (nextToFinish < static_cast<size_t>(task->index))
            progress->Show(task->index, task->label, QStringLiteral("waiting for the models before it"));
    }
    // After a complete run every task has ended and the argument makes no difference; after an
    // interruption it lets the ended tasks behind an unfinished one still be committed.
    FinishInOrder(true);
    return runner->Interruption() == 0;
}

// Each way out before the worker runs sets ended as well as the outcome; without it FinishInOrder
// would stop at this task and hold back all those after it.
void BatchRun::StartTask(Task& task)
{
    // What is plainly no model fails without the cost, and the misleading lines, of a worker.
    const QString refusal = kind->Refusal(task.model);
    if (!refusal.isEmpty())
    {
        FailTask(task, refusal);
        task.ended = true;
        return;
    }
    const QString stem = CommandLineOptions::StemOf(task.model);
    {
        // Made and owned under the folder's lock, so that another run's clearing never sees it unowned.
        const FolderLock lock(outputFolder.path());
        // For the stem "hero" the template is ".velquor-avatar-hero-XXXXXX", where QTemporaryDir
        // replaces the X's. The beginning must keep matching the pattern in RemoveAbandonedStages.
        task.stage = std::make_unique<QTemporaryDir>(outputFolder.filePath(QStringLiteral(".velquor-avatar-%1-XXXXXX").arg(stem)));
        if (task.stage->isValid())
            task.stageLock = std::make_unique<FolderLock>(task.stage->path(), false);
    }
    if (!task.stage->isValid())
    {
        FailTask(task, QStringLiteral("cannot make a stage folder in %1: %2")
                           .arg(QDir::toNativeSeparators(outputFolder.path()), task.stage->errorString()));
        task.ended = true;
        return;
    }
    // The runner's limit is the longer one: with a timeout of 120 s it is 120.5 s, which leaves
    // the worker half a second to end by itself and say why.
    const int id = runner->Start(workerProgram, options.WorkerArguments(kind->WorkerModel(task.model), task.stage->path()),
                                 options.timeoutSeconds + workerGraceSeconds);
    if (id < 0)
    {
        FailTask(task, runner->Error());
        task.ended = true;
        return;
    }
    taskOfWorker[id] = &task;
    progress->Show(task.index, task.label, QStringLiteral("starting"));
}

void BatchRun::OnWorkerLine(int id, const QString& line)
{
    // The id must be one that StartTask has entered and RunWorkers has not yet erased, since
    // operator[] gives a null task for any other.
    Task* task = taskOfWorker[id];
    QString stage;
    double fraction = -1.0;
    if (WorkerProtocol::ParseProgress(line, stage, fraction))
    {
        // A fraction that stays negative means that no share is known, and the stage is shown
        // alone; 0.426 is shown as " 43%".
        const QString percent = fraction >= 0.0 ? QStringLiteral(" %1%").arg(qRound(fraction * 100.0)) : QString();
        progress->Show(task->index, task->label, stage + percent);
        return;
    }
    task->lines << line;
    const LogLine parsed = ParseLogLine(line);
    if (parsed.channel != LogChannelError)
        return;
    // A later error replaces an earlier one, so the last one printed becomes the reason in
    // CollectOutcomes.
    task->lastError = parsed.message;
    // The reason is put behind a label in other messages, where the program's name would be out of
    // place.
    if (task->lastError.startsWith(QLatin1String("velquor-avatar: ")))
        task->lastError = task->lastError.mid(static_cast<int>(qstrlen("velquor-avatar: ")));
}

// With tasks 0 and 2 ended and 1 running, 0 is finished and the loop returns at 1, where the next
// call resumes. When stopping, 1 is passed over and 2 is finished too.
void BatchRun::FinishInOrder(bool stopping)
{
    for (; nextToFinish < tasks.size(); ++nextToFinish)
    {
        Task& task = tasks[nextToFinish];
        if (task.ended)
            FinishTask(task);
        else if (!stopping)
            return;
    }
}

// The order matters: committing can turn a written avatar into a failed one and add the failure
// that ShowOutcomes prints, and ShowLines still needs the stage's path, so the stage goes only
// after both.
void BatchRun::FinishTask(Task& task)
{
    CommitTask(task);
    progress->Clear();
    ShowLines(task);
    ShowOutcomes(task);
    task.stage.reset();
    task.stageLock.reset();
}

void BatchRun::ShowOutcomes(const Task& task)
{
    // Only failures found by this process are counted here. Those the worker logged itself are
    // counted from its lines in ShowLines, so none counts twice.
    totalErrors += task.failures.size();
    for (const QString& failure : task.failures)
        Fail(failure);
    for (const AvatarOutcome& outcome : task.outcomes)
        if (outcome.written && !outcome.files.isEmpty() && !options.quiet)
            LogInfo(QStringLiteral("velquor-avatar: wrote %1 into %2")
                        .arg(outcome.files.join(", "), QDir::toNativeSeparators(outputFolder.path())));
    // A scene's task can hold several avatars, and each gets a finished line of its own, in quiet
    // runs too.
    for (const AvatarOutcome& outcome : task.outcomes)
    {
        const QString label = progress->Label(task.index, kind->AvatarLabel(task.label, outcome));
        const QString line = outcome.written
                                 ? QStringLiteral("%1: written in %2 s").arg(label, QString::number(kind->AvatarSeconds(task.exit.seconds, outcome), 'f', 2))
                                 : QStringLiteral("%1: failed: %2").arg(label, outcome.reason);
        progress->Finish(task.index, line);
    }
}

void BatchRun::CollectOutcomes(Task& task)
{
    // A worker ended by a signal or a limit fails as a whole, and its record is not even read.
    const QString reason = ExitReason(task.exit, options);
    if (!reason.isEmpty())
        return FailTask(task, reason);
    // When the worker logged an error, that is the reason and it is not announced again, because
    // ShowLines prints the line itself. Otherwise the error from reading the record is used and
    // announced.
    QString error;
    // A worker that stopped before its avatars (a missing file, no plug-in) said why itself.
    if (!WorkerProtocol::ReadRecord(task.stage->path(), task.outcomes, error) || task.outcomes.isEmpty())
        FailTask(task, task.lastError.isEmpty() ? error : task.lastError, task.lastError.isEmpty());
}

// Replaces whatever outcomes the task had by a single failed one, so that a model without any
// avatar still has its line in the summary, the table and the report.
void BatchRun::FailTask(Task& task, const QString& reason, bool announce)
{
    AvatarOutcome outcome;
    outcome.source = task.label;
    outcome.stem = CommandLineOptions::StemOf(task.model);
    outcome.reason = reason;
    outcome.seconds = task.exit.seconds;
    task.outcomes = {outcome};
    if (announce)
        task.failures << QStringLiteral("%1: %2").arg(task.label, reason);
}

void BatchRun::MarkInterrupted(int signal)
{
    // Reads "stopped by SIGINT before it ended" for SIGINT. It is not announced per task, since
    // Run logs the interruption once.
    const QString reason = QStringLiteral("stopped by SIG") + QString::fromLocal8Bit(sigabbrev_np(signal)) +
                           QStringLiteral(" before it ended");
    for (Task& task : tasks)
        if (!task.ended)
        {
            FailTask(task, reason, false);
            task.interrupted = true;
        }
}

// The lock covers the commits of all the task's avatars, so that another run into this folder
// cannot take the same texture names in between. Without a lock the work goes on after the
// warning.
void BatchRun::CommitTask(Task& task)
{
    const FolderLock lock(outputFolder.path());
    WarnUnlocked(lock);
    // One map serves all avatars of the task and is handed to each Commit in turn.
    QMap<QString, QString> textureNames;
    // Whether the avatar was written is asked first, as a task refused before it had a stage holds
    // a null pointer there. A failed commit fails its own avatar only, and the loop goes on.
    for (AvatarOutcome& outcome : task.outcomes)
        if (outcome.written && !outcome.files.isEmpty() &&
            !committer->Commit(task.stage->path(), outcome, textureNames))
        {
            outcome.written = false;
            outcome.reason = committer->Error();
            task.failures << QStringLiteral("%1: %2").arg(outcome.source, outcome.reason);
        }
}

void BatchRun::WarnUnlocked(const FolderLock& lock)
{
    if (lock.Held() || unlockedWarned)
        return;
    unlockedWarned = true;
    LogWarning(QStringLiteral("velquor-avatar: ") + lock.Error() +
               QStringLiteral("; another run into the same folder at the same time may take the same texture names"));
}

void BatchRun::ShowLines(const Task& task)
{
    // A line that names the stage folder names the place its files have moved to.
    const QString stage = task.stage && task.stage->isValid() ? task.stage->path() : QString();
    // Each line is copied, since the task is const and the path in it is rewritten: a file under
    // the stage folder is shown as lying in the output folder.
    for (QString line : task.lines)
    {
        // Counted before the quiet option is looked at, so that the totals include warnings that
        // are not printed.
        const u32 channel = ParseLogLine(line).channel;
        totalErrors += channel == LogChannelError ? 1 : 0;
        totalWarnings += channel == LogChannelWarning ? 1 : 0;
        if (!stage.isEmpty())
            line.replace(stage, outputFolder.path());
        if (!options.quiet || channel == LogChannelError)
            PrintLogMessage((line + QLatin1Char('\n')).toUtf8().constData(), channel);
    }
}

void BatchRun::PrintSummary() const
{
    if (options.quiet)
        return;
    int avatars = 0;
    int written = 0;
    QStringList lines;
    for (const Task& task : tasks)
        for (const AvatarOutcome& outcome : task.outcomes)
        {
            ++avatars;
            written += outcome.written ? 1 : 0;
            lines << OutcomeSummary(outcome.source, StatusOf(task, outcome), outcome.reason, outcome.report);
        }
    // The headline needs the totals, so the avatars' lines were gathered above and are printed
    // only now.
    LogInfo(SummaryHeadline(written, avatars, clock.elapsed() / 1000.0));
    for (const QString& line : lines)
        LogInfo(line);
    LogInfo(MessagesLine(totalWarnings, totalErrors));
}

void BatchRun::PrintTable() const
{
    QVector<ProgressView::Row> rows;
    for (const Task& task : tasks)
        for (const AvatarOutcome& outcome : task.outcomes)
        {
            ProgressView::Row row;
            row.model = kind->AvatarLabel(task.label, outcome);
            row.status = StatusOf(task, outcome);
            row.seconds = kind->AvatarSeconds(task.exit.seconds, outcome);
            // Measured for the worker process, so all avatars of one scene show the same peak.
            row.peakBytes = task.exit.peakBytes;
            row.detail = outcome.written ? outcome.files.join(", ") : outcome.reason;
            rows.append(row);
        }
    progress->PrintTable(rows);
}

QJsonObject BatchRun::RunReport() const
{
    QJsonArray models;
    for (const Task& task : tasks)
        for (const AvatarOutcome& outcome : task.outcomes)
            models.append(QJsonObject{
                {"model", kind->AvatarLabel(task.label, outcome)},
                {"stem", outcome.stem},
                {"status", StatusOf(task, outcome)},
                {"reason", outcome.written ? QJsonValue() : QJsonValue(outcome.reason)},
                {"exit", ExitJson(task.exit)},
                {"seconds", kind->AvatarSeconds(task.exit.seconds, outcome)},
                {"peakMemory", static_cast<double>(task.exit.peakBytes)},
                {"files", QJsonArray::fromStringList(outcome.files)},
                {"report", outcome.report.isEmpty() ? QJsonValue() : QJsonValue(outcome.report)}});
    // Byte counts went in as double, the type of JSON numbers in Qt, which is exact for whole
    // numbers up to 2^53.
    QJsonObject report{{"program", "velquor-avatar"},
                       {"version", VELQUOR_VERSION},
                       {"output", QFileInfo(outputFolder.path()).absoluteFilePath()},
                       {"seconds", clock.elapsed() / 1000.0},
                       {"models", models}};
    // A shard's report names the whole list, so that a merge of the shards' reports knows the
    // models whose shard never reported.
    if (options.shard.IsSet())
    {
        report["shard"] = options.shard.Text();
        // listedModels holds the models as given, so each goes through the same function as the
        // task labels before it is put into the report.
        QStringList labels;
        for (const QString& model : options.listedModels)
            labels << TextWithoutCredentials(model);
        report["list"] = QJsonArray::fromStringList(labels);
    }
    return report;
}

// A report that cannot be written makes Run return 1 even when every avatar was written, unless
// the run was interrupted.
bool BatchRun::WriteReport() const
{
    QString error;
    if (ReportFile::Write(options.reportFile, ReportJsonText(RunReport()), reportFd, error))
        return true;
    Fail(error);
    return false;
}

QString BatchRun::StatusOf(const Task& task, const AvatarOutcome& outcome)
{
    // Asked first, so the task's interrupted flag matters only to avatars that were not written.
    if (outcome.written)
        return QStringLiteral("written");
    return task.interrupted ? QStringLiteral("interrupted") : QStringLiteral("failed");
}

// A run without tasks, as for a shard that selects no model, counts as written.
bool BatchRun::AllWritten() const
{
    for (const Task& task : tasks)
        for (const AvatarOutcome& outcome : task.outcomes)
            if (!outcome.written)
                return false;
    return true;
}
