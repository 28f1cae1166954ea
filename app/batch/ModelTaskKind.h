#pragma once

#include "app/batch/TaskKind.h"

// The tasks of MODELs: a worker for each, which sets up that one avatar.
class ModelTaskKind : public TaskKind
{
public:
    explicit ModelTaskKind(const QStringList& models);

    QStringList Inputs() const override { return models; }
    // A folder, a file the program does not read, an empty file (see ModelRefusal).
    QString Refusal(const QString& input) const override;
    QString WorkerModel(const QString& input) const override { return input; }
    QString AvatarLabel(const QString& taskLabel, const AvatarOutcome&) const override { return taskLabel; }
    double AvatarSeconds(double workerSeconds, const AvatarOutcome&) const override { return workerSeconds; }

private:
    QStringList models;
};
