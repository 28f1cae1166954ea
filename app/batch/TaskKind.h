#pragma once

#include "app/contract/AvatarOutcome.h"

#include <QString>
#include <QStringList>

#include <memory>

struct CommandLineOptions;

// What a batch run does differently for MODELs (a worker each) and for a scene file (one worker
// for all its avatars), decided once per run.
class TaskKind
{
public:
    virtual ~TaskKind() = default;

    // The kind the options ask for: the scene's with --scene, else the models'.
    static std::unique_ptr<TaskKind> For(const CommandLineOptions& options);

    // What the tasks convert, one worker each, in order: the MODELs, or the scene file.
    virtual QStringList Inputs() const = 0;
    // Why input cannot be converted, told before a worker starts for it; empty when nothing
    // is wrong that can be seen without reading it.
    virtual QString Refusal(const QString& input) const = 0;
    // The MODEL the worker for input is given; empty for the scene.
    virtual QString WorkerModel(const QString& input) const = 0;
    // An avatar in the progress view, the table and the report: its task's label (the MODEL
    // as given), or in a scene the avatar's own source.
    virtual QString AvatarLabel(const QString& taskLabel, const AvatarOutcome& outcome) const = 0;
    // The time an avatar took: its worker's whole life, or in a scene its own share of it.
    virtual double AvatarSeconds(double workerSeconds, const AvatarOutcome& outcome) const = 0;
};
