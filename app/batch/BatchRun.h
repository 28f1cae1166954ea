#pragma once

#include "app/batch/CommandLineOptions.h"
#include "app/batch/ProgressView.h"
#include "app/batch/StageCommitter.h"
#include "app/batch/TaskKind.h"
#include "app/batch/WorkerRunner.h"
#include "app/contract/AvatarOutcome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <vector>

// The program as its users run it: one worker process per model (one for a whole scene),
// --jobs at a time. Each worker stages its files in a folder of its own inside the output
// folder; once it ended well they are moved into place, and whatever ended it otherwise (a
// crash, a kill, the time or memory limit) fails that model alone. Models are committed in the
// order given, whichever worker ends first, so that the names their files get do not depend
// on it. Tells what happened to each model: its messages, a progress view, the summary, and
// the report.
class FolderLock;

class BatchRun
{
public:
    // options: parsed for converting (not a worker's); runner: starts the workers.
    BatchRun(const CommandLineOptions& options, std::unique_ptr<WorkerRunner> runner);
    // Gives back standard output's copy kept for the report.
    ~BatchRun();

    // Converts everything; the exit status: 0 when every avatar was written, 1 when one
    // failed, 128 and the signal's number when interrupted (130 for SIGINT).
    int Run();

private:
    // One worker's share of the run.
    struct Task
    {
        QString model;                        // the MODEL as given, or the scene file
        QString label;                        // the model in messages and the report (no URL login)
        int index = 0;                        // its place among the models
        std::unique_ptr<FolderLock> stageLock; // held while the stage folder is in use, so that no other run removes it
        std::unique_ptr<QTemporaryDir> stage; // its stage folder, removed with the task (before its lock)
        QStringList lines;                    // what it printed, progress lines left out
        QString lastError;                    // its last error line, for a reason
        QVector<AvatarOutcome> outcomes;      // what became of its avatars
        QStringList failures;                 // failures found here rather than by the worker
        WorkerRunner::WorkerExit exit;        // how its worker ended
        bool ended = false;                   // its worker ended (or never started)
        bool interrupted = false;             // the run was interrupted before it ended
    };

    // Makes the output folder when missing and clears it of abandoned stage folders; why it
    // cannot be written into, empty when it can.
    QString PrepareOutputFolder();
    // Fails every model for reason (the output folder is unusable).
    void FailAll(const QString& reason);
    // Removes the stage folders in the output folder that no live run owns (left by a run
    // that was killed); the caller holds the output folder's lock.
    void RemoveAbandonedStages();
    // Runs the workers --jobs at a time; false when interrupted.
    bool RunWorkers();
    // Starts the task's worker; the task fails at once when it cannot start.
    void StartTask(Task& task);
    // A line a worker printed: progress, or a message kept for its task.
    void OnWorkerLine(int id, const QString& line);
    // Finishes the ended tasks whose turn has come, in model order; every ended one when
    // stopping (the run was interrupted).
    void FinishInOrder(bool stopping);
    // The task's worker ended and its turn came: its files moved into place, its lines shown.
    void FinishTask(Task& task);
    // What the worker's end says of the task's avatars.
    void CollectOutcomes(Task& task);
    // Marks the whole task as failed for reason; announce: show reason (which the worker did not).
    void FailTask(Task& task, const QString& reason, bool announce = true);
    // Marks the tasks that did not end as interrupted by signal.
    void MarkInterrupted(int signal);
    // Moves the files of the task's written avatars into the output folder.
    void CommitTask(Task& task);
    // Warns, once, when the output folder cannot be locked (a file system without locks).
    void WarnUnlocked(const FolderLock& lock);
    // Shows the worker's messages as the options say, and counts errors and warnings.
    void ShowLines(const Task& task);
    // Shows what became of the task's avatars: failures found here, the files written, and a
    // finished line per avatar in the progress view.
    void ShowOutcomes(const Task& task);
    // The closing lines: every avatar's outcome, and the totals.
    void PrintSummary() const;
    // The closing table of the progress view.
    void PrintTable() const;
    // The whole run as one JSON document.
    QJsonObject RunReport() const;
    // Writes RunReport to --report; false (with an error) when it cannot.
    bool WriteReport() const;
    // An avatar's status in the report: "written", "failed" or "interrupted".
    static QString StatusOf(const Task& task, const AvatarOutcome& outcome);
    // True when every avatar of every task was written.
    bool AllWritten() const;

    CommandLineOptions options;
    std::unique_ptr<WorkerRunner> runner;
    QByteArray workerProgram; // the worker program's path, found once
    QDir outputFolder;
    std::unique_ptr<TaskKind> kind;    // the models' or the scene's
    std::vector<Task> tasks;
    size_t nextToFinish = 0;           // the first task not finished yet
    std::map<int, Task*> taskOfWorker; // worker id -> its task
    std::unique_ptr<ProgressView> progress;
    std::unique_ptr<StageCommitter> committer;
    QElapsedTimer clock;
    int reportFd = -1;                 // standard output as it was, for --report -
    int totalErrors = 0;
    int totalWarnings = 0;
    bool unlockedWarned = false;
};
