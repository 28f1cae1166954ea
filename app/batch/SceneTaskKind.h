#pragma once

#include "app/batch/TaskKind.h"

// The one task of a scene file: a single worker sets up all its avatars, one after the other,
// so that avatars of one model share its conversion.
class SceneTaskKind : public TaskKind
{
public:
    explicit SceneTaskKind(const QString& sceneFile);

    QStringList Inputs() const override { return {sceneFile}; }
    // None: the worker tells what is wrong with a scene file.
    QString Refusal(const QString&) const override { return QString(); }
    QString WorkerModel(const QString&) const override { return QString(); }
    QString AvatarLabel(const QString&, const AvatarOutcome& outcome) const override { return outcome.source; }
    double AvatarSeconds(double, const AvatarOutcome& outcome) const override { return outcome.seconds; }

private:
    QString sceneFile;
};
