// Several runs into one output folder: runs at the same time, a run over an earlier run's
// output. Whatever the order, every material names the file that holds its own texture.
#include "tests/integration/program/ProgramRunner.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// The texture file the material script of stem in folder names; empty when it names none or several.
QString TextureOfMaterial(const QString& folder, const QString& stem)
{
    const QString script = QString::fromUtf8(Bytes(folder + "/" + stem + ".material"));
    static const QRegularExpression textureLine(QStringLiteral("^\\s*texture\\s+(\\S+)$"), QRegularExpression::MultilineOption);
    QStringList names;
    for (auto it = textureLine.globalMatch(script); it.hasNext();)
        names << it.next().captured(1);
    names.removeDuplicates();
    return names.size() == 1 ? names.first() : QString();
}

// The texture files STEM.json of stem in folder lists.
QJsonArray TexturesOfReport(const QString& folder, const QString& stem)
{
    const QJsonObject report = QJsonDocument::fromJson(Bytes(folder + "/" + stem + ".json")).object();
    return report["materials"].toArray()[0].toObject()["textures"].toArray();
}

// Expects every avatar of skins (stem -> its texture's bytes) in folder to name, in its
// material and its STEM.json, a texture file that holds its own bytes, and no stage folder left.
void ExpectEachNamesItsOwnTexture(const QString& folder, const QMap<QString, QByteArray>& skins)
{
    QMap<QString, QString> owners; // texture file -> the stem whose material names it
    for (auto it = skins.cbegin(); it != skins.cend(); ++it)
    {
        const QString texture = TextureOfMaterial(folder, it.key());
        ASSERT_FALSE(texture.isEmpty()) << it.key().toStdString();
        EXPECT_TRUE(Bytes(folder + "/" + texture) == it.value()) << it.key().toStdString() << " names " << texture.toStdString();
        EXPECT_EQ(TexturesOfReport(folder, it.key()), QJsonArray({texture})) << it.key().toStdString();
        // Different bytes never share a file.
        EXPECT_FALSE(owners.contains(texture)) << texture.toStdString() << ": " << owners.value(texture).toStdString()
                                               << " and " << it.key().toStdString();
        owners[texture] = it.key();
    }
    EXPECT_TRUE(QDir(folder).entryList({".velquor-avatar*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}
} // namespace

TEST(SharedOutputFolder, RunsAtTheSameTimeNameEveryTextureByItsOwnBytes)
{
    // Each run converts models whose textures share one file name and differ in their bytes.
    const int runs = 4;
    const int modelsPerRun = 4;
    for (int trial = 0; trial < 3; ++trial)
    {
        QTemporaryDir work;
        const QString out = work.filePath("out");
        QMap<QString, QByteArray> skins;
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int r = 0; r < runs; ++r)
        {
            QStringList arguments = {"--quiet", "--jobs", QString::number(modelsPerRun), "--out", out};
            for (int m = 0; m < modelsPerRun; ++m)
            {
                const QString stem = QString("run%1-model%2").arg(r).arg(m);
                skins[stem] = PlainPng(static_cast<int>(skins.size()) * 20);
                arguments << WriteSampleModel(work.filePath(stem), stem, {}, skins[stem]);
            }
            processes.push_back(std::make_unique<QProcess>());
            processes.back()->setProcessChannelMode(QProcess::MergedChannels);
            processes.back()->start(VELQUOR_AVATAR_PROGRAM, arguments);
        }
        for (const auto& process : processes)
        {
            ASSERT_TRUE(process->waitForFinished(240000));
            EXPECT_EQ(process->exitCode(), 0) << process->readAll().toStdString();
        }
        ExpectEachNamesItsOwnTexture(out, skins);
        if (HasFailure())
            return;
    }
}

TEST(SharedOutputFolder, AnAvatarThatCannotBeReplacedWholeKeepsItsEarlierFiles)
{
    // The second run brings another texture (a new file, and a material naming it); the
    // earlier avatar.json cannot be replaced (immutable), so nothing of the avatar may be.
    QTemporaryDir work;
    const QString out = work.filePath("out");
    const QString first = WriteSampleModel(work.filePath("first"), "avatar", {}, PlainPng(0));
    ASSERT_EQ(ProgramRun::Avatar({"--out", out, first}, work.path()).exitCode, 0);
    const QString json = out + "/avatar.json";
    if (ProgramRun::Run("chattr", {"+i", json}, work.path()).exitCode != 0)
        GTEST_SKIP() << "chattr +i needs the right to make files immutable";
    const QStringList before = FolderSnapshot(out);
    const QString second = WriteSampleModel(work.filePath("second"), "avatar", {}, PlainPng(120));
    const ProgramRun run = ProgramRun::Avatar({"--out", out, "--report", work.filePath("run.json"), second}, work.path());
    const QStringList after = FolderSnapshot(out);
    ProgramRun::Run("chattr", {"-i", json}, work.path());

    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    const QString reason = "cannot write " + json + ": Operation not permitted; nothing was replaced";
    EXPECT_TRUE(run.output.contains(second + ": failed: " + reason)) << Describe(run);
    const QJsonObject model = QJsonDocument::fromJson(Bytes(work.filePath("run.json"))).object()["models"].toArray()[0].toObject();
    EXPECT_EQ(model["status"].toString(), "failed");
    EXPECT_EQ(model["reason"].toString(), reason);
    EXPECT_EQ(after, before);
}

TEST(SharedOutputFolder, ShardsAtTheSameTimeThenARerunOverTheirFinishedModelsLeaveEveryFileAsItWas)
{
    // Textures of one name and different bytes, spread over the shards, so that names are
    // claimed across processes; the rerun must find every name already its own.
    QTemporaryDir work;
    const QString out = work.filePath("out");
    QByteArray list = "# shards of one library\n";
    for (int m = 0; m < 12; ++m)
    {
        const QString stem = QString("model%1").arg(m);
        list += WriteSampleModel(work.filePath(stem), stem, {}, PlainPng(m * 25)).toUtf8() + "\n";
    }
    Write(work.filePath("list.txt"), list);
    std::vector<std::unique_ptr<QProcess>> shards;
    for (int k = 1; k <= 4; ++k)
    {
        shards.push_back(std::make_unique<QProcess>());
        shards.back()->setProcessChannelMode(QProcess::MergedChannels);
        shards.back()->start(VELQUOR_AVATAR_PROGRAM, {"--quiet", "--out", out, "--list", work.filePath("list.txt"), "--shard",
                                                      QString("%1/4").arg(k)});
    }
    for (const auto& shard : shards)
    {
        ASSERT_TRUE(shard->waitForFinished(240000));
        EXPECT_EQ(shard->exitCode(), 0) << shard->readAll().toStdString();
    }
    const QStringList before = FolderSnapshot(out);
    EXPECT_EQ(before.filter(".json ").size(), 12);
    const ProgramRun rerun = ProgramRun::Avatar({"--quiet", "--out", out, "--list", work.filePath("list.txt")}, work.path());
    EXPECT_EQ(rerun.exitCode, 0) << Describe(rerun);
    EXPECT_EQ(FolderSnapshot(out), before);
}
