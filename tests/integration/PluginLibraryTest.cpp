// The plug-in as a host meets it: the built library, opened at run time, entered through
// HalvanePluginMain. This program links the framework core only, not the module's code.
#include "framework/FrameworkInstance.h"
#include "framework/scene/Attribute.h"
#include "framework/scene/IComponent.h"
#include "framework/scene/SceneAPI.h"
#include "importer/ColladaInfo.h"
#include "platform/host/HalvaneLogicClient.h"
#include "platform/host/HalvaneLogicModule.h"
#include "tests/support/TestFramework.h"

#include <QProcess>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace
{
using PluginMain = void (*)(Framework*);

// The library's entry; the library stays open for the whole test program.
PluginMain Entry()
{
    // Static, so the library is opened once, on the first call, and a failure is remembered as
    // null. RTLD_NOW makes an unresolved function fail here and not at some later call; RTLD_LOCAL
    // keeps the library's symbols out of the lookups of libraries loaded afterwards.
    static void* library = dlopen(VELQUOR_PLUGIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return library ? reinterpret_cast<PluginMain>(dlsym(library, "HalvanePluginMain")) : nullptr;
}

bool HasCached(IModule* module, const QString& ref)
{
    // Keeps its value when the call cannot be made, so a module without such a method reads as not
    // cached. The method is called by name because this program has no declaration of the module's
    // class, and directly because a result is wanted.
    bool cached = false;
    QMetaObject::invokeMethod(module, "HasColladaInformation", Qt::DirectConnection, Q_RETURN_ARG(bool, cached),
                              Q_ARG(QString, ref));
    return cached;
}

void Cache(IModule* module, const QString& ref)
{
    // An empty ColladaInfo is enough: the tests ask whether the reference is there, not what it
    // holds.
    QMetaObject::invokeMethod(module, "AddColladaInformation", Qt::DirectConnection, Q_ARG(QString, ref),
                              Q_ARG(ColladaInfo, ColladaInfo()));
}

// A host with a connected client that loaded the plug-in and initialised its modules.
struct PluginHost
{
    // Follows a host's order: the client is connected first, then the entry registers the module,
    // then the modules are initialised, and only then is the module looked up. The entry is called
    // without a check, so a test must assert that Entry() is not null before it makes a host.
    PluginHost(bool headless, const QStringList& parameters) : framework(headless, parameters)
    {
        auto* logic = new HalvaneLogic::HalvaneLogicModule();
        framework->RegisterModule(logic);
        client = logic->CreateClient();
        client->Connect();
        // Cleared just before the entry runs, so that the framework found there afterwards was set
        // by loading the plug-in and not left from earlier.
        SetFrameworkInstance(nullptr);
        Entry()(framework.get());
        framework->InitializeModules();
        module = framework->GetModuleByName("VelquorComponents");
    }

    // Whether the end of the connection empties the module's cache.
    bool DisconnectClearsCache()
    {
        Cache(module, "local://a.dae");
        client->Disconnect();
        return !HasCached(module, "local://a.dae");
    }

    // Declared first and so destroyed last; the two pointers below were obtained through it.
    TestFramework framework;
    HalvaneLogic::HalvaneLogicClient* client = nullptr;
    IModule* module = nullptr;
};
} // namespace

TEST(PluginLibrary, EntryRegistersTheModuleAndItsComponentType)
{
    // Ends the test before the host would call a null entry; dlerror is read only when the check
    // fails.
    ASSERT_NE(Entry(), nullptr) << dlerror();
    PluginHost host(false, QStringList());
    EXPECT_EQ(FrameworkInstance(), host.framework.get());
    ASSERT_NE(host.module, nullptr);
    EXPECT_STREQ(host.module->metaObject()->className(), "VelquorComponents");
    EXPECT_EQ(host.module->GetFramework(), host.framework.get());

    SceneAPI* sceneApi = host.framework->Scene();
    // The number is written out, so a changed type id fails here.
    EXPECT_EQ(sceneApi->GetComponentTypeId("EC_VaroRarari"), 500u);
    // The odd letter case is deliberate: the lookup has to ignore case, while TypeName must still
    // return the registered spelling.
    ComponentPtr avatar = sceneApi->CreateComponentByName(nullptr, "ec_vARORARARI", "avatar");
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->TypeName(), "EC_VaroRarari");
    EXPECT_EQ(avatar->Name(), "avatar");
    IAttribute* appearance = avatar->GetAttribute("Appearance ref");
    ASSERT_NE(appearance, nullptr);
    EXPECT_EQ(appearance->TypeName(), "assetreference");
    // The value of a component nobody has touched: an empty reference of type "Binary".
    EXPECT_EQ(appearance->ToQVariant().value<AssetReference>(), AssetReference("", "Binary"));
    EXPECT_TRUE(host.framework.Log().LinesStartingWith("Error: ").isEmpty());
}

TEST(PluginLibrary, ClientCacheResetsOnDisconnectServersAndHeadlessHostsKeepIt)
{
    ASSERT_NE(Entry(), nullptr) << dlerror();
    struct Case
    {
        // The cache is expected to be cleared only for a host that is neither headless nor given
        // --server, in whatever letter case.
        bool headless;
        QStringList parameters;
        bool cleared;
    };
    const Case cases[] = {
        {false, {}, true},
        {false, {"--SERVER"}, false},
        {false, {"--sErVeR"}, false},
        {true, {}, false},
    };
    // Each case gets a new host, but the library stays open between them, so its entry runs again
    // in the same loaded copy.
    for (const Case& c : cases)
    {
        PluginHost host(c.headless, c.parameters);
        EXPECT_EQ(host.DisconnectClearsCache(), c.cleared) << c.headless << " " << c.parameters.join(" ").toStdString();
    }
}

// Reads the library's dynamic symbol table with nm. The list is compared as a whole, so a missing
// entry fails as much as an additional symbol.
TEST(PluginLibrary, ExportsOnlyTheEntry)
{
    QProcess nm;
    nm.start("nm", {"-D", "--defined-only", VELQUOR_PLUGIN_LIBRARY});
    ASSERT_TRUE(nm.waitForFinished(30000)) << "nm (binutils) did not run";
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    // Lower-case types are local (a sanitizer build keeps some in the table), except u, v, w.
    QStringList symbols;
    for (const QString& line : QString::fromLocal8Bit(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
    {
        // Fields are counted from the end of "ADDRESS TYPE NAME", so the type is the last but one.
        // An upper-case T differs from its lower-case form and is kept, a t is dropped, and a w is
        // kept because "uvw" contains it.
        const QString type = line.section(' ', -2, -2);
        if (type != type.toLower() || QString("uvw").contains(type))
            symbols << line.section(' ', -1);
    }
    EXPECT_EQ(symbols, QStringList{"HalvanePluginMain"});
}
