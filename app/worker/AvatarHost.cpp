#include "app/worker/AvatarHost.h"

#include "app/batch/ReferenceFileName.h"
#include "app/contract/WorkerProtocol.h"
#include "app/worker/AvatarExporter.h"
#include "app/worker/AvatarGatherer.h"
#include "app/worker/AvatarJob.h"
#include "app/worker/DeformationReport.h"
#include "app/worker/PluginLoader.h"
#include "app/worker/WorkerHeap.h"
#include "app/worker/WorkerTask.h"
#include "framework/FrameworkInstance.h"
#include "framework/asset/AssetAPI.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "framework/scene/SceneAPI.h"
#include "platform/asset/LocalAssetProvider.h"
#include "platform/host/ConsoleAPI.h"
#include "platform/host/Framework.h"
#include "platform/host/ImportProgress.h"
#include "platform/host/Scene.h"
#include "platform/render/OgreRenderingModule.h"
#include "platform/render/OgreStartup.h"
#include "preview/PreviewLauncher.h"

#include <QFileInfo>
#include <QThread>

#include <cstdio>

namespace
{
// The frame time handed to the modules; the host does not pace frames.
const double frameTime = 1.0 / 60.0;

void Fail(const QString& message)
{
    LogError(QStringLiteral("velquor-avatar: ") + message);
}

void Inform(const QString& message)
{
    LogInfo(QStringLiteral("velquor-avatar: ") + message);
}

// The canonical form of a folder, for telling whether two paths name the same folder.
QString CanonicalFolder(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}
} // namespace

AvatarHost::AvatarHost(const CommandLineOptions& commandLine, const QStringList& programArguments) :
    options(commandLine),
    arguments(programArguments),
    task(WorkerTask::For(commandLine)),
    currentJob(nullptr),
    outputFolder(commandLine.outputFolder),
    stageFolder(commandLine.workerStage),
    reportedFraction(-1.0),
    readFinished(false)
{
    // Assimp's progress through a read is this worker's "reading" stage; converting follows
    // it, Assimp's later steps after our vertex join included.
    ImportProgress::SetListener([this](double fraction) {
        if (readFinished)
            return;
        readFinished = fraction >= 1.0;
        if (readFinished)
            ReportStage(QStringLiteral("converting"));
        else
            ReportStage(QStringLiteral("reading"), fraction);
    });
}

AvatarHost::~AvatarHost()
{
    ImportProgress::SetListener(ImportProgress::Listener());
    jobs.clear();
    scene.reset();
    framework.reset();
    SetFrameworkInstance(nullptr);
    ogre.reset();
}

int AvatarHost::Run()
{
    runClock.start();
    if (!StartFramework() || !task->CreateAvatars(*scene, framework->Asset(), options.strict, jobs))
        return 1;
    // Readied once Ogre and the plug-in are loaded: faulting memory in beside their start-up
    // slows it down.
    const WorkerHeap heap(task->LocalModelBytes());

    bool allWritten = true;
    for (const auto& job : jobs)
    {
        // The job counts the lines of its writing too (the check's, among them).
        currentJob = job.get();
        RunJob(*job);
        const bool written = job->GetState() == AvatarJob::Applied ? WriteResult(*job) : NoteFailure(*job);
        currentJob = nullptr;
        allWritten = written && allWritten;
    }
    for (const QString& line : webDownloads.SummaryLines())
        Inform(line);
    return allWritten ? 0 : 1;
}

bool AvatarHost::HoldsOnlyMemory() const
{
    return !framework || !framework->Asset()->HasPendingTransfers();
}

bool AvatarHost::StartFramework()
{
    ogre = std::make_unique<OgreStartup>();
    framework = std::make_unique<Framework>(arguments, false);
    SetFrameworkInstance(framework.get());
    framework->Asset()->SetTextureRoot(options.textureRoot);

    ConsoleAPI* console = framework->Console();
    // Warnings are counted also when --quiet hides them; every line goes to the parent, which
    // shows what the options ask for.
    console->SetEnabledLogChannels(options.verbose ? LogChannelAll : LogChannelError | LogChannelWarning | LogChannelInfo);
    console->SetStandardOutputEnabled(false);
    connect(console, &ConsoleAPI::Printed, this, &AvatarHost::OnPrinted);

    if (!webDownloads.Configure(framework->Asset(), options))
    {
        Fail(webDownloads.Error());
        return false;
    }
    connect(&webDownloads, &WebDownloads::DownloadProgress, this,
            [this](double fraction) { ReportStage(QStringLiteral("downloading"), fraction); });
    framework->RegisterModule(new OgreRenderingModule());
    AddStorages();
    PluginLoader plugin;
    if (!plugin.Load(framework.get(), options.pluginPath))
    {
        Fail(plugin.Error());
        return false;
    }
    LogDebug(QStringLiteral("velquor-avatar: loaded the plug-in ") + plugin.LoadedPath());
    framework->InitializeModules();
    if (!framework->Scene()->IsComponentFactoryRegistered(WorkerTask::avatarType))
    {
        Fail(QStringLiteral("the plug-in did not register %1").arg(WorkerTask::avatarType));
        return false;
    }
    if (options.lod && !EnableLevelsOfDetail())
        return false;
    scene = framework->Scene()->CreateScene(QStringLiteral("velquor-avatar"), true, true);
    return scene != nullptr;
}

bool AvatarHost::EnableLevelsOfDetail()
{
    QVariantList ratios;
    for (double ratio : options.lodRatios)
        ratios << ratio;
    bool enabled = false;
    // Reached by name, as by any host that does not link the plug-in.
    if (IModule* module = framework->GetModuleByName(QStringLiteral("VelquorComponents")))
        QMetaObject::invokeMethod(module, "SetLevelsOfDetail", Qt::DirectConnection, Q_RETURN_ARG(bool, enabled),
                                  Q_ARG(bool, true), Q_ARG(QVariantList, ratios));
    if (!enabled)
        Fail(QStringLiteral("the plug-in does not make levels of detail at these ratios"));
    return enabled;
}

void AvatarHost::AddStorages()
{
    auto provider = framework->Asset()->GetAssetProvider<LocalAssetProvider>();
    if (!provider)
        return;
    // local:// references (a scene's, or the textures of a file:// model) are looked up in the
    // scene's or the model's folder first, then in the current folder.
    const QString folder = task->StorageFolder();
    if (!folder.isEmpty())
        provider->AddStorageDirectory(folder, QStringLiteral("model"));
    if (folder.isEmpty() || CanonicalFolder(folder) != CanonicalFolder(QDir::currentPath()))
        provider->AddStorageDirectory(QDir::currentPath(), QStringLiteral("current"));
}

void AvatarHost::RunJob(AvatarJob& job)
{
    readFinished = false;
    webDownloads.ServeModel(job.Source());
    job.Start();
    const qint64 limit = static_cast<qint64>(options.timeoutSeconds * 1000.0);
    while (job.GetState() == AvatarJob::Running)
    {
        ReportStage(job.Stage());
        framework->ProcessOneFrame(frameTime);
        const bool idle = !framework->Asset()->HasPendingTransfers();
        job.Update(idle);
        if (job.GetState() != AvatarJob::Running)
            break; // done: no pause after the last frame
        if (runClock.elapsed() > limit)
            job.Fail(QStringLiteral("timed out after %1 s").arg(options.timeoutSeconds));
        else
            QThread::msleep(1); // let event-loop timers and downloads come due without a busy loop
    }
    if (job.GetState() == AvatarJob::Applied)
        Inform(QStringLiteral("%1 %2 in %3 s")
                   .arg(job.Converted() ? QStringLiteral("converted") : QStringLiteral("set up again from the earlier conversion of"),
                        job.Label(), QString::number(job.Seconds(), 'f', 3)));
}

bool AvatarHost::NoteFailure(const AvatarJob& job)
{
    Fail(QStringLiteral("%1: not set up: %2").arg(job.Label(), job.FailureReason()));
    AvatarOutcome outcome;
    outcome.source = job.Label();
    outcome.stem = CommandLineOptions::StemOf(job.Source());
    outcome.reason = job.FailureReason();
    outcome.seconds = job.Seconds();
    outcomes.append(outcome);
    return false;
}

void AvatarHost::ReportStage(const QString& stage, double fraction)
{
    // Steps of 5 % and the end are worth a line; Assimp reports far more often.
    const bool step = fraction >= 1.0 ? reportedFraction < 1.0 : fraction >= reportedFraction + 0.05;
    if (stage == reportedStage && (fraction < 0.0 || !step))
        return;
    reportedStage = stage;
    reportedFraction = fraction;
    const QByteArray line = (WorkerProtocol::ProgressLine(stage, fraction) + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, line.size(), stdout);
    std::fflush(stdout);
}

QString AvatarHost::UniqueStem(const AvatarJob& job) const
{
    const QString base = QFileInfo(ReferenceFileName(job.Source())).completeBaseName();
    QString stem = base.isEmpty() ? QStringLiteral("avatar") : base;
    for (int n = 2; writtenStems.values().contains(stem); ++n)
        stem = base + QLatin1Char('-') + QString::number(n);
    return stem;
}

bool AvatarHost::WriteResult(AvatarJob& job)
{
    AvatarOutcome outcome;
    outcome.source = job.Label();
    outcome.seconds = job.Seconds();
    const QString key = job.SourceAssetName().toLower();
    if (writtenStems.contains(key))
    {
        Inform(QStringLiteral("%1: its files are written already, as %2.*").arg(job.Label(), writtenStems.value(key)));
        outcome.stem = writtenStems.value(key);
        outcome.written = true;
        outcomes.append(outcome);
        return true;
    }
    outcome.stem = UniqueStem(job);
    ReportStage(QStringLiteral("writing"));
    AvatarResult result = AvatarGatherer::Gather(*framework, job, outcome.stem);
    outcome.reason = ReplacedSource(job, result);
    if (outcome.reason.isEmpty())
        WriteFiles(job, result, outcome);
    if (outcome.written)
        writtenStems[key] = outcome.stem;
    else
        Fail(QStringLiteral("%1: %2").arg(job.Label(), outcome.reason));
    outcomes.append(outcome);
    return outcome.written;
}

QString AvatarHost::ReplacedSource(const AvatarJob& job, const AvatarResult& result) const
{
    QStringList read = result.textureFiles.values();
    read << job.DiskSource();
    QStringList sources;
    for (const QString& source : read)
        if (!QFileInfo(source).canonicalFilePath().isEmpty())
            sources << QFileInfo(source).canonicalFilePath();
    // Textures and the sheet never replace a file of another content; the avatar's own files do.
    for (const QString& name : AvatarExporter(result).OwnFileNames())
    {
        const QString path = QFileInfo(outputFolder.filePath(name)).canonicalFilePath();
        if (!path.isEmpty() && sources.contains(path))
            return QStringLiteral("%1 would replace %2, which the avatar is made from; choose another output folder with --out")
                .arg(name, QDir::toNativeSeparators(path));
    }
    return QString();
}

void AvatarHost::WriteFiles(const AvatarJob& job, AvatarResult& result, AvatarOutcome& outcome)
{
    if (options.check)
    {
        result.check = DeformationReport::Run(job.Label(), job.DiskSource(), result.mesh, result.skeleton);
        AvatarGatherer::TakeMessages(job, result); // the check's warnings are the avatar's
    }
    AvatarExporter exporter(result);
    outcome.written = exporter.Write(stageFolder.path());
    outcome.reason = exporter.Error();
    outcome.files = outcome.written ? exporter.FileNames() : QStringList();
    outcome.report = outcome.written ? exporter.Report() : QJsonObject();
    outcome.materials = outcome.written ? exporter.MaterialScripts() : QString();
    // The sheet is drawn from the staged files, and moves into place with them; it is
    // STEM.preview.png when a texture is called STEM.png.
    if (outcome.written && options.preview &&
        PreviewLauncher::Render(stageFolder.path(), outcome.stem, options.previewSize))
    {
        outcome.preview = stageFolder.exists(outcome.stem + QStringLiteral(".preview.png"))
                              ? outcome.stem + QStringLiteral(".preview.png")
                              : outcome.stem + QStringLiteral(".png");
        outcome.files << outcome.preview;
    }
    if (outcome.written && job.Errors() + job.Warnings() != result.errors + result.warnings)
    {
        // The preview's lines come after the report was made; they are the avatar's as well.
        AvatarGatherer::TakeMessages(job, result);
        outcome.report["messages"] = AvatarExporter::MessagesReport(result);
    }
}

void AvatarHost::OnPrinted(const QString& line)
{
    const LogChannel channel = ParseLogLine(line).channel;
    if (currentJob && (channel == LogChannelError || channel == LogChannelWarning))
        currentJob->NoteMessage(line, channel == LogChannelError);
    const QByteArray text = line.toUtf8();
    std::fwrite(text.constData(), 1, text.size(), stdout);
    if (!line.endsWith(QLatin1Char('\n')))
        std::fputc('\n', stdout);
}
