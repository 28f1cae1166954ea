// The whole velquor-avatar program against Assimp's own reads of the same file in the same run,
// on the large and on a small generated avatar; the cost of a second avatar of the same file in
// a scene against the first; what the preview adds; and a batch of small avatars with workers
// in parallel against one at a time, with the start-up cost of a worker. Each measured program
// runs as its own process, so that its peak memory is its own (a worker's counts with its
// parent's).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
struct Measured
{
    double seconds = 0.0;
    double peakMegabytes = 0.0;
    int exitCode = -1;
    std::string output;
};

// Runs a program to its end; its wall time, peak resident memory and output.
Measured RunMeasured(const std::vector<std::string>& command)
{
    Measured measured;
    char outputTemplate[] = "/tmp/bench-output-XXXXXX";
    const int outputFile = mkstemp(outputTemplate);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputFile, 1);
    posix_spawn_file_actions_adddup2(&actions, outputFile, 2);
    std::vector<char*> argv;
    for (const std::string& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
    {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        measured.peakMegabytes = usage.ru_maxrss / 1024.0;
        measured.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    QFile file(outputTemplate);
    if (file.open(QIODevice::ReadOnly))
        measured.output = file.readAll().toStdString();
    close(outputFile);
    QFile::remove(outputTemplate);
    return measured;
}

bool Check(benchmark::State& state, const Measured& run, const char* what)
{
    if (run.exitCode == 0)
        return true;
    state.SkipWithError((std::string(what) + " failed:\n" + run.output).c_str());
    return false;
}

// Seconds that the program reported for a line "velquor-avatar: <prefix> ... in <s> s".
double ReportedSeconds(const std::string& output, const char* prefix)
{
    const QRegularExpression line(QStringLiteral("velquor-avatar: %1 .* in ([0-9.]+) s").arg(prefix));
    const QRegularExpressionMatch match = line.match(QString::fromStdString(output));
    return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
}

// Vertex count that assimp-read-model printed.
double PrintedVertices(const std::string& output)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("([0-9]+) vertices")).match(QString::fromStdString(output));
    return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
}

// Sums of the runs of one measured command over the iterations.
struct Totals
{
    double seconds = 0.0;
    double peakMegabytes = 0.0;

    void Add(const Measured& run)
    {
        seconds += run.seconds;
        peakMegabytes = std::max(peakMegabytes, run.peakMegabytes);
    }
};

// A large generated avatar: the whole program against Assimp's bare read (no post-processing)
// and against Assimp's read with the importer's full flag set (Assimp's own vertex join), the
// three runs interleaved in every iteration so that the machine's load falls on all alike.
void LargeAvatarOf(benchmark::State& state, const std::string& model)
{
    QTemporaryDir out;
    Totals bare, full, program;
    double verticesBefore = 0, verticesAfter = 0;
    for (auto _ : state)
    {
        const Measured bareRun = RunMeasured({ASSIMP_READ_MODEL, "--bare", model});
        const Measured fullRun = RunMeasured({ASSIMP_READ_MODEL, model});
        const Measured programRun =
            RunMeasured({VELQUOR_AVATAR_PROGRAM, "--quiet", "--out", out.path().toStdString(), model});
        if (!Check(state, bareRun, "assimp-read-model --bare") || !Check(state, fullRun, "assimp-read-model") ||
            !Check(state, programRun, "velquor-avatar"))
            return;
        state.SetIterationTime(programRun.seconds);
        bare.Add(bareRun);
        full.Add(fullRun);
        program.Add(programRun);
        verticesBefore = PrintedVertices(bareRun.output);
        verticesAfter = PrintedVertices(fullRun.output);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bare_s"] = bare.seconds / n;
    state.counters["full_s"] = full.seconds / n;
    state.counters["program_s"] = program.seconds / n;
    state.counters["program_to_bare"] = program.seconds / bare.seconds; // target: at most 1.5
    state.counters["full_to_program"] = full.seconds / program.seconds; // target: at least 10
    state.counters["bare_peak_MB"] = bare.peakMegabytes;
    state.counters["full_peak_MB"] = full.peakMegabytes;
    state.counters["program_peak_MB"] = program.peakMegabytes;
    // target: at most 1.3
    state.counters["memory_ratio"] = program.peakMegabytes / full.peakMegabytes;
    // target: at most 1.2 (the program's peak is its worker's)
    state.counters["memory_to_bare"] = program.peakMegabytes / bare.peakMegabytes;
    state.counters["vertices_before"] = verticesBefore;
    state.counters["vertices_after"] = verticesAfter;
}

void LargeAvatar(benchmark::State& state)
{
    LargeAvatarOf(state, VELQUOR_LARGE_AVATAR);
}
BENCHMARK(LargeAvatar)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

// The same avatar as a binary glTF (scripts/generate-large-gltf-avatar).
void LargeGltfAvatar(benchmark::State& state)
{
    LargeAvatarOf(state, VELQUOR_LARGE_GLTF_AVATAR);
}
BENCHMARK(LargeGltfAvatar)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

// The small avatar (5,000 vertices, 16 bones, 2 seconds): the whole program against Assimp's
// bare read plus the program's own start-up, interleaved. The program is two processes, the
// batch's parent and a worker; `velquor-avatar --version` is the parent's start-up alone (it
// loads Qt's core only), so the worker's is measured too: the worker program started by hand,
// which loads its libraries, reads its options and refuses to run (exit status 2).
void SmallAvatar(benchmark::State& state)
{
    QTemporaryDir out;
    Totals bare, startup, workerStartup, program;
    for (auto _ : state)
    {
        const Measured bareRun = RunMeasured({ASSIMP_READ_MODEL, "--bare", VELQUOR_SMALL_AVATAR});
        const Measured startupRun = RunMeasured({VELQUOR_AVATAR_PROGRAM, "--version"});
        const Measured workerRun = RunMeasured({VELQUOR_AVATAR_WORKER_PROGRAM, "--version"});
        const Measured programRun = RunMeasured(
            {VELQUOR_AVATAR_PROGRAM, "--quiet", "--out", out.path().toStdString(), VELQUOR_SMALL_AVATAR});
        if (!Check(state, bareRun, "assimp-read-model --bare") ||
            !Check(state, startupRun, "velquor-avatar --version") || !Check(state, programRun, "velquor-avatar"))
            return;
        if (workerRun.exitCode != 2)
        {
            state.SkipWithError(("velquor-avatar-worker did not refuse to run alone:\n" + workerRun.output).c_str());
            return;
        }
        state.SetIterationTime(programRun.seconds);
        bare.Add(bareRun);
        startup.Add(startupRun);
        workerStartup.Add(workerRun);
        program.Add(programRun);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = 1000 * bare.seconds / n;
    state.counters["startup_ms"] = 1000 * startup.seconds / n;
    state.counters["worker_startup_ms"] = 1000 * workerStartup.seconds / n;
    state.counters["program_ms"] = 1000 * program.seconds / n;
    // target: at most 2, against the parent's start-up and against both processes' start-ups
    state.counters["program_ratio"] = program.seconds / (bare.seconds + startup.seconds);
    state.counters["program_ratio_both_startups"] =
        program.seconds / (bare.seconds + startup.seconds + workerStartup.seconds);
}
BENCHMARK(SmallAvatar)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// What shape keys cost: a head of 20,000 vertices with 50 shape keys and a weight animation
// against the same file whose targets no morph controller uses (so that both read the same
// geometry), interleaved.
void ShapeKeyHead(benchmark::State& state)
{
    QTemporaryDir out;
    Totals unbound, shapes;
    for (auto _ : state)
    {
        const Measured unboundRun =
            RunMeasured({VELQUOR_AVATAR_PROGRAM, "--quiet", "--out", out.path().toStdString(), VELQUOR_UNBOUND_HEAD});
        const Measured shapesRun =
            RunMeasured({VELQUOR_AVATAR_PROGRAM, "--quiet", "--out", out.path().toStdString(), VELQUOR_SHAPE_KEY_HEAD});
        if (!Check(state, unboundRun, "velquor-avatar (unbound)") || !Check(state, shapesRun, "velquor-avatar"))
            return;
        state.SetIterationTime(shapesRun.seconds);
        unbound.Add(unboundRun);
        shapes.Add(shapesRun);
    }
    state.counters["without_shapes_s"] = unbound.seconds / state.iterations();
    state.counters["with_shapes_s"] = shapes.seconds / state.iterations();
    state.counters["shapes_ratio"] = shapes.seconds / unbound.seconds; // target: at most 1.2
    state.counters["without_shapes_peak_MB"] = unbound.peakMegabytes;
    state.counters["with_shapes_peak_MB"] = shapes.peakMegabytes;
}
BENCHMARK(ShapeKeyHead)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

void SecondAvatarOfAFileInAScene(benchmark::State& state)
{
    QTemporaryDir work;
    QFile::copy(VELQUOR_LARGE_AVATAR, work.filePath("large.dae"));
    QFile scene(work.filePath("scene.xml"));
    scene.open(QIODevice::WriteOnly);
    const QString avatar = "<entity id=\"%1\"><component type=\"EC_VaroRarari\">"
                           "<attribute name=\"Appearance ref\" value=\"local://large.dae\"/></component></entity>";
    scene.write(("<scene>" + avatar.arg(1) + avatar.arg(2) + "</scene>").toUtf8());
    scene.close();
    double first = 0, second = 0;
    for (auto _ : state)
    {
        const Measured run = RunMeasured({VELQUOR_AVATAR_PROGRAM, "--scene", work.filePath("scene.xml").toStdString(),
                                          "--out", work.filePath("out").toStdString()});
        if (!Check(state, run, "velquor-avatar"))
            return;
        const double converted = ReportedSeconds(run.output, "converted");
        const double reused = ReportedSeconds(run.output, "set up again from the earlier conversion of");
        if (converted <= 0 || reused < 0)
        {
            state.SkipWithError(("no avatar times in the output:\n" + run.output).c_str());
            return;
        }
        state.SetIterationTime(run.seconds);
        first += converted;
        second += reused;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_s"] = first / n;
    state.counters["second_s"] = second / n;
    state.counters["second_to_first"] = second / first;
}
BENCHMARK(SecondAvatarOfAFileInAScene)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

// What --preview adds to the conversion of the large avatar: the helper process, its Xvfb
// when there is no display, and the fourteen cells rendered by the software renderer.
void PreviewOfTheLargeAvatar(benchmark::State& state)
{
    QTemporaryDir out;
    const std::vector<std::string> convert = {VELQUOR_AVATAR_PROGRAM, "--quiet", "--out", out.path().toStdString(),
                                              VELQUOR_LARGE_AVATAR};
    std::vector<std::string> preview = convert;
    preview.insert(preview.begin() + 1, "--preview");
    double withoutSeconds = 0, withSeconds = 0;
    for (auto _ : state)
    {
        const Measured plain = RunMeasured(convert);
        const Measured drawn = RunMeasured(preview);
        if (!Check(state, plain, "velquor-avatar") || !Check(state, drawn, "velquor-avatar --preview"))
            return;
        state.SetIterationTime(drawn.seconds);
        withoutSeconds += plain.seconds;
        withSeconds += drawn.seconds;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["program_s"] = withoutSeconds / n;
    state.counters["with_preview_s"] = withSeconds / n;
    state.counters["preview_s"] = (withSeconds - withoutSeconds) / n;
}
BENCHMARK(PreviewOfTheLargeAvatar)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

// A folder of small avatars, each its own file, and a scene that names them all.
struct SmallAvatarBatch
{
    static const int size = 50;

    SmallAvatarBatch()
    {
        QString entities;
        for (int i = 0; i < size; ++i)
        {
            const QString name = QStringLiteral("avatar-%1.dae").arg(i);
            QFile::copy(VELQUOR_SMALL_AVATAR, work.filePath(name));
            models.push_back(work.filePath(name).toStdString());
            entities += QStringLiteral("<entity id=\"%1\"><component type=\"EC_VaroRarari\">"
                                       "<attribute name=\"Appearance ref\" value=\"local://%2\"/></component></entity>")
                            .arg(i + 1).arg(name);
        }
        QFile scene(work.filePath("scene.xml"));
        scene.open(QIODevice::WriteOnly);
        scene.write(("<scene>" + entities + "</scene>").toUtf8());
    }

    // The program on every model with this many jobs, into a fresh folder.
    Measured Convert(int jobs) { return ConvertAll(models, jobs); }

    // The program with one job on as many models that do not exist: each worker starts, finds
    // nothing to read and ends, so the time is the workers' start-up and shut-down.
    Measured ConvertMissing()
    {
        std::vector<std::string> missing;
        for (int i = 0; i < size; ++i)
            missing.push_back(work.filePath(QStringLiteral("missing-%1.dae").arg(i)).toStdString());
        return ConvertAll(missing, 1);
    }

    Measured ConvertAll(const std::vector<std::string>& files, int jobs)
    {
        std::vector<std::string> command = {VELQUOR_AVATAR_PROGRAM, "--quiet", "--jobs", std::to_string(jobs), "--out", Out()};
        command.insert(command.end(), files.begin(), files.end());
        return RunMeasured(command);
    }

    // The program on the scene, all models in one worker.
    Measured ConvertScene()
    {
        return RunMeasured({VELQUOR_AVATAR_PROGRAM, "--quiet", "--scene", work.filePath("scene.xml").toStdString(), "--out", Out()});
    }

    std::string Out() { return work.filePath(QStringLiteral("out-%1").arg(++runs)).toStdString(); }

    QTemporaryDir work;
    std::vector<std::string> models;
    int runs = 0;
};

// The batch with as many jobs as cores against one job: the speed-up per core (aim: 0.7 or
// more), and a worker's start-up cost (aim: 50 ms or less), measured twice: a model of the
// one-job batch against the same model converted in the one worker of a scene, and a worker
// that has nothing to convert.
void BatchOfSmallAvatarsInParallel(benchmark::State& state)
{
    SmallAvatarBatch batch;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    double parallel = 0, serial = 0, scene = 0, idle = 0;
    for (auto _ : state)
    {
        const Measured many = batch.Convert(cores);
        const Measured one = batch.Convert(1);
        const Measured together = batch.ConvertScene();
        const Measured nothing = batch.ConvertMissing();
        if (nothing.exitCode != 1)
        {
            state.SkipWithError(("velquor-avatar on missing models did not fail as it should:\n" + nothing.output).c_str());
            return;
        }
        if (!Check(state, many, "velquor-avatar --jobs cores") || !Check(state, one, "velquor-avatar --jobs 1") ||
            !Check(state, together, "velquor-avatar --scene"))
            return;
        state.SetIterationTime(many.seconds);
        parallel += many.seconds;
        serial += one.seconds;
        scene += together.seconds;
        idle += nothing.seconds;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cores"] = cores;
    state.counters["jobs_cores_s"] = parallel / n;
    state.counters["jobs_1_s"] = serial / n;
    state.counters["speedup_per_core"] = serial / parallel / cores;
    state.counters["worker_startup_ms"] = (serial - scene) / n / SmallAvatarBatch::size * 1000.0;
    state.counters["idle_worker_ms"] = idle / n / SmallAvatarBatch::size * 1000.0;
}
BENCHMARK(BatchOfSmallAvatarsInParallel)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
} // namespace

BENCHMARK_MAIN();
