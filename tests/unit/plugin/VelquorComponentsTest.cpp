/*
 * Tests VelquorComponents as a cache of ColladaInfo records keyed by reference, as a set of slots
 * callable by name or from scripts, and as a framework module. The cache and slot tests use a bare
 * module; the later ones go through HalvanePluginMain and InitializeModules, which register the
 * module and its component type. ClientHost adds a logic client to that, so that a test can end
 * the connection and see whether the cache survives, which depends on how the framework was
 * started.
 */
#include "framework/FrameworkInstance.h"
#include "framework/scene/SceneAPI.h"
#include "platform/host/HalvaneLogicClient.h"
#include "platform/host/HalvaneLogicModule.h"
#include "plugin/HalvanePluginMain.h"
#include "plugin/VelquorComponents.h"
#include "tests/support/TestFramework.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QScriptEngine>

#include <gtest/gtest.h>

namespace
{
// The exporter text marks the record, so a test can tell which of several records the cache
// returned.
ColladaInfo InfoWithExporter(const QString& exporter)
{
    ColladaInfo info;
    info.exporter = exporter;
    info.materials[0] = exporter + ".0.material";
    return info;
}

// A framework with the logic module (connected client) and the plug-in's module, initialised.
struct ClientHost
{
    explicit ClientHost(bool headless = false, const QStringList& parameters = QStringList(), bool withClient = true) :
        framework(headless, parameters)
    {
        auto* logic = new HalvaneLogic::HalvaneLogicModule();
        framework->RegisterModule(logic);
        // The client is created and connected ahead of InitializeModules, so that it already
        // exists when the modules initialise. Without withClient the logic module is registered
        // but no client is made.
        if (withClient)
            logic->CreateClient()->Connect();
        HalvanePluginMain(framework.get());
        framework->InitializeModules();
        module = framework->GetModule<VelquorComponents>();
        client = logic->GetClient();
    }

    // Fills the cache, ends the connection and tells whether the cache was emptied.
    bool DisconnectClearsCache()
    {
        module->AddColladaInformation("local://a.dae", ColladaInfo());
        if (client)
            client->Disconnect();
        // No events are processed here after Disconnect, so the cache has to be empty by the time
        // that call returns.
        return !module->HasColladaInformation("local://a.dae");
    }

    TestFramework framework;
    VelquorComponents* module = nullptr;
    HalvaneLogic::HalvaneLogicClient* client = nullptr;
};
} // namespace

TEST(VelquorComponents, CacheKeepsFirstRecordPerExactReference)
{
    VelquorComponents module;
    EXPECT_FALSE(module.HasColladaInformation("local://Avatar.dae"));
    module.AddColladaInformation("local://Avatar.dae", InfoWithExporter("first"));
    // This one is ignored: the reference is taken, and adding does not overwrite. The next
    // reference differs in the case of one letter and gets an entry of its own.
    module.AddColladaInformation("local://Avatar.dae", InfoWithExporter("second"));
    module.AddColladaInformation("local://avatar.dae", InfoWithExporter("lower"));

    EXPECT_TRUE(module.HasColladaInformation("local://Avatar.dae"));
    EXPECT_EQ(module.ColladaInformation("local://Avatar.dae").exporter, "first");
    EXPECT_EQ(module.ColladaInformation("local://avatar.dae").exporter, "lower");
    EXPECT_FALSE(module.HasColladaInformation("LOCAL://AVATAR.DAE"));
}

TEST(VelquorComponents, UncachedReferenceGivesTheResetRecord)
{
    VelquorComponents module;
    // An unknown reference is answered with a default record whose transform has scale 1, not 0. A
    // caller who must tell it from a cached record has to ask HasColladaInformation.
    const ColladaInfo info = module.ColladaInformation("local://missing.dae");
    EXPECT_TRUE(info.exporter.isEmpty());
    EXPECT_EQ(info.upAxis, float3(0, 0, 0));
    EXPECT_EQ(info.transform, Transform(float3(0, 0, 0), float3(0, 0, 0), float3(1, 1, 1)));
    EXPECT_TRUE(info.materials.isEmpty());
}

TEST(VelquorComponents, MetaObjectOffersTheCacheSlotsInOrder)
{
    const QMetaObject& meta = VelquorComponents::staticMetaObject;
    EXPECT_STREQ(meta.className(), "VelquorComponents");
    QStringList names;
    // Starting at methodOffset leaves out the slots inherited from QObject, such as deleteLater.
    // The names are compared in order, so adding, moving or retyping a slot fails this test.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        if (meta.method(i).methodType() == QMetaMethod::Slot)
            names << QString::fromLatin1(meta.method(i).methodSignature());
    EXPECT_EQ(names, QStringList({"HasColladaInformation(QString)", "AddColladaInformation(QString,ColladaInfo)",
                                  "ColladaInformation(QString)", "SetLevelsOfDetail(bool,QVariantList)",
                                  "OnDisconnected()"}));

    // Reachable by name, as a script or a host that does not link the module reaches them.
    VelquorComponents module;
    module.AddColladaInformation("local://a.dae", InfoWithExporter("tool"));
    ColladaInfo info;
    // The type names in Q_ARG and Q_RETURN_ARG must match the slot's signature, or Qt finds no
    // method and returns false. A returned value also needs a direct call, since a queued one
    // cannot deliver it.
    ASSERT_TRUE(QMetaObject::invokeMethod(&module, "ColladaInformation", Qt::DirectConnection,
                                          Q_RETURN_ARG(ColladaInfo, info), Q_ARG(QString, "local://a.dae")));
    EXPECT_EQ(info.exporter, "tool");
}

// Off until a host asks, by name as it reaches the other slots; ratios it cannot use are
// refused with their reason and change nothing.
TEST(VelquorComponents, LevelsOfDetailAreOffUntilAHostTurnsThemOn)
{
    TestFramework framework(true);
    VelquorComponents module;
    EXPECT_FALSE(module.LevelsOfDetail());

    bool set = false;
    ASSERT_TRUE(QMetaObject::invokeMethod(&module, "SetLevelsOfDetail", Qt::DirectConnection, Q_RETURN_ARG(bool, set),
                                          Q_ARG(bool, true), Q_ARG(QVariantList, QVariantList({0.6, 0.2}))));
    EXPECT_TRUE(set);
    ASSERT_TRUE(module.LevelsOfDetail());
    EXPECT_EQ(module.LevelsOfDetail()->ratios, std::vector<double>({0.6, 0.2}));

    // Each list breaks one rule: at least one ratio, strictly falling, strictly between 0 and 1,
    // and numeric. So 0.25 then 0.5 is refused as rising, and 1.0 because the end itself is
    // excluded.
    const struct
    {
        QVariantList ratios;
        const char* error;
    } refused[] = {{{}, "Error: VelquorComponents: no level-of-detail ratios given."},
                   {{0.25, 0.5}, "Error: VelquorComponents: level-of-detail ratios must decrease strictly: 0.5 follows 0.25."},
                   {{1.0}, "Error: VelquorComponents: level-of-detail ratio 1 is outside (0, 1)."},
                   {{QStringLiteral("half")}, "Error: VelquorComponents: level-of-detail ratio \"half\" is no number."}};
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.error);
        framework.Log().Clear();
        EXPECT_FALSE(module.SetLevelsOfDetail(true, c.ratios));
        EXPECT_EQ(framework.Log().LinesStartingWith("Error: "), QStringList{c.error});
        ASSERT_TRUE(module.LevelsOfDetail());
        EXPECT_EQ(module.LevelsOfDetail()->ratios, std::vector<double>({0.6, 0.2}));
    }

    // Turning the levels off accepts the empty list that is refused when turning them on.
    EXPECT_TRUE(module.SetLevelsOfDetail(false, {}));
    EXPECT_FALSE(module.LevelsOfDetail());
}

TEST(VelquorComponents, ScriptsAndQueuedCallsReachTheCacheSlots)
{
    VelquorComponents module;
    module.AddColladaInformation("local://a.dae", InfoWithExporter("tool"));

    QScriptEngine engine;
    // module is declared before engine and so outlives it; newQObject by default takes no
    // ownership, so the engine will not delete this stack object.
    engine.globalObject().setProperty("module", engine.newQObject(&module));
    // The script's value is that of its last statement, the HasColladaInformation call. The record
    // passes through the engine twice, as a result and then as an argument.
    const QScriptValue copied = engine.evaluate("module.AddColladaInformation('local://b.dae', "
                                                "module.ColladaInformation('local://a.dae'));"
                                                "module.HasColladaInformation('local://b.dae')");
    ASSERT_FALSE(engine.hasUncaughtException()) << copied.toString().toStdString();
    EXPECT_TRUE(copied.toBool());
    EXPECT_EQ(module.ColladaInformation("local://b.dae").exporter, "tool");

    // A queued call copies its arguments into an event, which Qt can do only for types its
    // meta-type system knows. True means only that the call was queued; the record arrives when
    // processEvents delivers it.
    ASSERT_TRUE(QMetaObject::invokeMethod(&module, "AddColladaInformation", Qt::QueuedConnection,
                                          Q_ARG(QString, "local://c.dae"), Q_ARG(ColladaInfo, InfoWithExporter("queued"))));
    QCoreApplication::processEvents();
    EXPECT_EQ(module.ColladaInformation("local://c.dae").exporter, "queued");
}

TEST(VelquorComponents, EntryRegistersTheModuleAndSetsTheFrameworkInstance)
{
    TestFramework framework;
    // Clears an instance that may be set already, so the check below shows that HalvanePluginMain
    // itself set it.
    SetFrameworkInstance(nullptr);
    HalvanePluginMain(framework.get());
    EXPECT_EQ(FrameworkInstance(), framework.get());
    auto* module = framework->GetModule<VelquorComponents>();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->Name(), "VelquorComponents");
    EXPECT_EQ(module->GetFramework(), framework.get());
    EXPECT_EQ(framework->GetModuleByName("VelquorComponents"), module);
    // Before Initialize nothing is registered; Update does nothing at any time.
    EXPECT_FALSE(framework->Scene()->IsComponentFactoryRegistered("EC_VaroRarari"));
    module->Update(0.1);
    framework->InitializeModules();
    module->Update(0.1);
    EXPECT_EQ(framework->Scene()->GetComponentTypeId("EC_VaroRarari"), 500u);
}

TEST(VelquorComponents, ClientCacheIsEmptiedWhenTheConnectionEnds)
{
    ClientHost host;
    EXPECT_TRUE(host.DisconnectClearsCache());
    // Later records live until the next disconnect.
    host.module->AddColladaInformation("local://b.dae", ColladaInfo());
    EXPECT_TRUE(host.module->HasColladaInformation("local://b.dae"));
}

TEST(VelquorComponents, ServersAndHeadlessHostsKeepTheirCache)
{
    // The switch is recognised in these three spellings and behind another parameter. Each host
    // here has a connected client, so the cache is kept because of the mode, not for want of a
    // connection.
    for (const char* server : {"--server", "--SERVER", "--Server"})
    {
        ClientHost host(false, QStringList({"--verbose", server}));
        EXPECT_FALSE(host.DisconnectClearsCache()) << server;
    }
    ClientHost headless(true);
    EXPECT_FALSE(headless.DisconnectClearsCache());
    // A headless host registers the component type all the same.
    EXPECT_TRUE(headless.framework->Scene()->IsComponentFactoryRegistered("EC_VaroRarari"));
}

TEST(VelquorComponents, MissingLogicModuleOrClientIsNoError)
{
    // Two separate cases: here the logic module has no client, below there is no logic module at
    // all.
    ClientHost withoutClient(false, QStringList(), false);
    EXPECT_FALSE(withoutClient.DisconnectClearsCache());

    TestFramework framework;
    HalvanePluginMain(framework.get());
    framework->InitializeModules();
    EXPECT_TRUE(framework->Scene()->IsComponentFactoryRegistered("EC_VaroRarari"));
    EXPECT_TRUE(framework.Log().LinesStartingWith("Error: ").isEmpty());
    EXPECT_TRUE(framework.Log().LinesStartingWith("Warning: ").isEmpty());
}

TEST(VelquorComponents, RefusedRegistrationStillConnectsTheClient)
{
    ClientHost host;
    // A second Initialize finds the type taken: the registry says so, the module goes on.
    host.framework.Log().Clear();
    host.module->Initialize();
    EXPECT_EQ(host.framework.Log().LinesStartingWith("Error: ").size(), 1);
    // The refused registration must not cost the module its handling of the connection: a
    // disconnect still empties the cache.
    EXPECT_TRUE(host.DisconnectClearsCache());
}
