/*
 * Stands in for worker processes without starting any. Start only queues the model and stage it
 * parses from the arguments; WaitForOne then calls the given function for the newest entry.
 */
#include "tests/integration/program/batch/FakeWorkerRunner.h"

#include "app/batch/CommandLineOptions.h"
#include "app/contract/AvatarOutcome.h"
#include "app/contract/WorkerProtocol.h"
#include "tests/integration/program/ProgramRunner.h"

#include <QDir>
#include <QJsonArray>

FakeWorkerRunner::FakeWorkerRunner(Worker fakeWorker) :
    worker(std::move(fakeWorker))
{
}

int FakeWorkerRunner::Start(const QByteArray&, const QStringList& arguments, double)
{
    const CommandLineOptions options = CommandLineOptions::Parse(arguments);
    running.append({nextId, options.models.value(0), options.workerStage});
    return nextId++;
}

bool FakeWorkerRunner::WaitForOne(WorkerExit& exit, const LineHandler&)
{
    if (running.isEmpty())
        return false;
    // The last one started ends first: with a, b and c running, c ends before b and a. With one
    // job at a time the order is that of the starts.
    const Started started = running.takeLast();
    exit = worker(started.model, started.stage);
    // The function's result replaces the whole exit, so the id must be set after it.
    exit.id = started.id;
    return true;
}

WorkerRunner::WorkerExit FakeWorkerRunner::StageTexturedAvatar(const QString& stageFolder, const QString& stem,
                                                               const QString& textureName, const QByteArray& textureBytes)
{
    const QDir stage(stageFolder);
    AvatarOutcome outcome;
    outcome.source = stem + ".dae";
    outcome.stem = stem;
    outcome.written = true;
    // The .material and .json are listed but not written here; the material's text travels in
    // outcome.materials, inside the record.
    outcome.files = QStringList{stem + ".mesh", stem + ".material", textureName, stem + ".json"};
    outcome.report = QJsonObject{
        {"materials", QJsonArray{QJsonObject{{"name", stem + ".0.material"}, {"textures", QJsonArray{textureName}}}}}};
    outcome.materials = "material " + stem + ".0.material\n{\n\ttexture " + textureName + "\n}\n";
    Write(stage.filePath(stem + ".mesh"), "mesh of " + stem.toUtf8());
    Write(stage.filePath(textureName), textureBytes);
    WorkerProtocol::WriteRecord(stageFolder, {outcome});
    WorkerExit exit;
    exit.exitStatus = 0;
    return exit;
}
