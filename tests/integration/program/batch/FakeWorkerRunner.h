#pragma once

#include "app/batch/WorkerRunner.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

// A WorkerRunner without processes, for testing what a batch run decides: each started worker
// is its model and stage folder, and it ends when the run waits, the last started first, so
// that the run sees its models end out of order.
class FakeWorkerRunner : public WorkerRunner
{
public:
    // What a fake worker does once it ends, with its model (the MODEL argument; empty for a
    // scene) and its stage folder: stages files and its record, or not; how it ended.
    using Worker = std::function<WorkerExit(const QString& model, const QString& stageFolder)>;

    explicit FakeWorkerRunner(Worker worker);

    int Start(const QByteArray& program, const QStringList& arguments, double timeoutSeconds) override;
    void PrepareStandby(const QByteArray&) override {}
    bool WaitForOne(WorkerExit& exit, const LineHandler& onLine) override;
    int Running() const override { return static_cast<int>(running.size()); }
    int Interruption() const override { return 0; }
    const QString& Error() const override { return error; }

    // A written avatar's files as a worker stages them (STEM.mesh, STEM.material naming the
    // texture textureName, that texture with textureBytes, STEM.json) and its record; a clean exit.
    static WorkerExit StageTexturedAvatar(const QString& stageFolder, const QString& stem, const QString& textureName,
                                          const QByteArray& textureBytes);

private:
    struct Started
    {
        int id;
        QString model;
        QString stage;
    };

    Worker worker;
    QVector<Started> running;
    int nextId = 0;
    QString error;
};
