#include "platform/host/Framework.h"
#include "platform/host/IModule.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace
{
QStringList calls;

class RecordingModule : public IModule
{
public:
    explicit RecordingModule(const QString& name) : IModule(name) {}
    void Load() override { calls << Name() + ".Load"; }
    void Initialize() override { calls << Name() + ".Initialize"; }
    void Uninitialize() override { calls << Name() + ".Uninitialize"; }
    void Unload() override { calls << Name() + ".Unload"; }
    void Update(double) override { calls << Name() + ".Update"; }
};

class OtherModule : public IModule
{
public:
    OtherModule() : IModule("Other") {}
};
} // namespace

TEST(Framework, ModuleRegistryAndLifeCycle)
{
    calls.clear();
    {
        Framework framework(QStringList(), true);
        auto* a = new RecordingModule("A");
        auto* b = new RecordingModule("B");
        framework.RegisterModule(a);
        EXPECT_EQ(a->GetFramework(), &framework);
        EXPECT_EQ(calls, QStringList({"A.Load"}));
        // The framework owns the module and wires its shared-from-this base.
        EXPECT_EQ(a->shared_from_this().get(), a);
        framework.RegisterModule(new OtherModule);
        framework.RegisterModule(b);

        EXPECT_EQ(framework.GetModule<RecordingModule>(), a);
        EXPECT_NE(framework.GetModule<OtherModule>(), nullptr);
        EXPECT_NE(framework.GetModule<IModule>(), nullptr);

        framework.InitializeModules();
        framework.ProcessOneFrame(0.01);
        calls.clear();
    }
    EXPECT_EQ(calls, QStringList({"B.Uninitialize", "A.Uninitialize", "B.Unload", "A.Unload"}));
}

TEST(Framework, GetModuleWithoutMatchIsNull)
{
    Framework framework(QStringList(), false);
    EXPECT_EQ(framework.GetModule<OtherModule>(), nullptr);
}

TEST(Framework, CommandLineParametersIgnoreLetterCase)
{
    Framework framework(QStringList({"velquor-avatar", "--SeRvEr", "model.dae"}), false);
    EXPECT_TRUE(framework.HasCommandLineParameter("--server"));
    EXPECT_TRUE(framework.HasCommandLineParameter("MODEL.DAE"));
    EXPECT_FALSE(framework.HasCommandLineParameter("--serve"));
    EXPECT_FALSE(framework.IsHeadless());
}
