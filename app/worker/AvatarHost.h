#pragma once

#include "app/batch/CommandLineOptions.h"
#include "app/contract/AvatarOutcome.h"
#include "app/worker/AvatarResult.h"
#include "app/worker/WebDownloads.h"
#include "framework/scene/SceneFwd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

class AvatarJob;
class Framework;
class OgreStartup;
class WorkerTask;

// The host inside a worker process: starts Ogre and a rendering framework, registers the
// rendering and asset stand-ins, loads the plug-in library through its entry, initialises the
// modules, sets up the avatars one at a time by running frames, and writes each distinct
// appearance into the worker's stage folder.
class AvatarHost : public QObject
{
    Q_OBJECT

public:
    // arguments: the program's arguments (the framework's start-up parameters).
    AvatarHost(const CommandLineOptions& options, const QStringList& arguments);
    // Drops the scene and the framework before Ogre.
    ~AvatarHost() override;

    // Does the whole job; the exit status: 0 when every avatar was set up and written, 1 otherwise.
    int Run();
    // What became of each avatar Run set up, in order.
    const QVector<AvatarOutcome>& Outcomes() const { return outcomes; }
    // True when destroying the host would only free memory: no transfer is under way (a
    // download's partial file is removed when it is dropped).
    bool HoldsOnlyMemory() const;

private slots:
    // Every line the console prints: passed on to the program that started this worker (which
    // shows it as the options say), and kept for the running avatar.
    void OnPrinted(const QString& line);

private:
    // Ogre, the framework, the stand-ins, the plug-in and the modules; false with an error.
    bool StartFramework();
    // The storages the model's and the scene's references are looked up in.
    void AddStorages();
    // Turns on the plug-in's levels of detail at --lod-ratios; false (failed) when it refuses.
    bool EnableLevelsOfDetail();
    // Runs frames until the job settles or the time limit passes.
    void RunJob(AvatarJob& job);
    // Tells the program that started this worker what it does now (fraction: how far, from 0
    // to 1, below 0 when not known), when that changed by a step worth showing.
    void ReportStage(const QString& stage, double fraction = -1.0);
    // Writes the files of an applied job into the stage folder, unless its appearance was
    // written already, and notes the outcome; false when nothing could be written.
    bool WriteResult(AvatarJob& job);
    // Says why a job was not set up and notes it as failed; false.
    bool NoteFailure(const AvatarJob& job);
    // Why writing the avatar's own files into the output folder would replace a file it is
    // made from (its model, a texture it reads); empty when none would.
    QString ReplacedSource(const AvatarJob& job, const AvatarResult& result) const;
    // Writes the files of result into the stage folder (with --check's figures and --preview's
    // sheet) and notes them in outcome, with the content of STEM.material and STEM.json.
    void WriteFiles(const AvatarJob& job, AvatarResult& result, AvatarOutcome& outcome);
    // A stem for the job's files that no other appearance of this run uses.
    QString UniqueStem(const AvatarJob& job) const;

    CommandLineOptions options;
    QStringList arguments;
    std::unique_ptr<WorkerTask> task;    // the MODEL's or the scene's avatars
    WebDownloads webDownloads;
    std::unique_ptr<OgreStartup> ogre;
    std::unique_ptr<Framework> framework;
    ScenePtr scene;
    std::vector<std::unique_ptr<AvatarJob>> jobs;
    AvatarJob* currentJob;
    QDir outputFolder;                   // the user's output folder, never written by a worker
    QDir stageFolder;                    // where this worker writes
    QElapsedTimer runClock;
    QMap<QString, QString> writtenStems; // source asset name in lower case -> stem
    QVector<AvatarOutcome> outcomes;
    QString reportedStage;
    double reportedFraction;
    bool readFinished;                   // Assimp's first pass over the running job's model is done
};
