/*
 * Checks registration, lookup and creation of component factories, attribute types and scenes
 * through one SceneAPI, with the exact text logged for each refusal. The fixture registers a
 * single factory, EC_VaroRarari with id 500, and then empties the log, so a test can compare the
 * whole log with the lines it expects. Tests that provoke errors after other steps either clear
 * the log first or check that it is still empty. Failed lookups and creations are recognised by an
 * empty name, the id 0 or a null pointer.
 */
#include "framework/scene/GenericComponentFactory.h"
#include "framework/scene/IAttribute.h"
#include "framework/scene/SceneAPI.h"
#include "platform/host/Scene.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/scene/EC_TestAvatar.h"
#include "tests/unit/scene/EC_TestMixed.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <memory>

namespace
{
// A factory with any type name and id, making avatar stand-ins.
class NamedFactory : public IComponentFactory
{
public:
    NamedFactory(const QString& typeName, u32 typeId) : name(typeName), id(typeId) {}
    QString TypeName() const override { return name; }
    u32 TypeId() const override { return id; }
    // The name and id given to the factory have no effect on what is made here, so they matter for
    // registration alone.
    ComponentPtr Create(Scene* scene, const QString& newComponentName) const override
    {
        auto component = boost::make_shared<EC_TestAvatar>(scene);
        component->SetName(newComponentName);
        return component;
    }

private:
    QString name;
    u32 id;
};

class RegistryTest : public ::testing::Test
{
protected:
    // The pointer comes from the framework, which is declared first and therefore exists before it
    // and is destroyed after it.
    RegistryTest() : sceneAPI(framework->Scene())
    {
        sceneAPI->RegisterComponentFactory(boost::make_shared<GenericComponentFactory<EC_TestAvatar>>());
        // Drops whatever start-up and the registration above have logged.
        framework.Log().Clear();
    }

    TestFramework framework;
    SceneAPI* sceneAPI;
};
} // namespace

TEST_F(RegistryTest, RefusesInvalidAndConflictingFactoriesWithTheExactMessages)
{
    struct Case
    {
        QString name;
        u32 id;
        QString message;
    };
    const QString prefix = "Error: Cannot add a new ComponentFactory for component typename ";
    // The first four are refused for their own input: white space at either end, an empty name,
    // the id 0. The rest clash with the registered factory: "ec_vararari" is a different name but
    // shares id 500, "ec_varorarari" has a free id but the same name apart from case, and
    // "EC_Another" shares the id.
    const std::vector<Case> cases = {
        {" EC_Padded", 600, prefix + "\" EC_Padded\" and typeid 600. Invalid input!"},
        {"EC_Padded\t", 600, prefix + "\"EC_Padded\t\" and typeid 600. Invalid input!"},
        {"", 600, prefix + "\"\" and typeid 600. Invalid input!"},
        {"EC_NoId", 0, prefix + "\"EC_NoId\" and typeid 0. Invalid input!"},
        {"ec_vararari", 500, prefix + "\"ec_vararari\" and typeid 500. Conflicting type factory with typename "
                                      "EC_VaroRarari and typeid 500 already exists!"},
        {"ec_varorarari", 501, prefix + "\"ec_varorarari\" and typeid 501. Conflicting type factory with typename "
                                        "EC_VaroRarari and typeid 500 already exists!"},
        {"EC_Another", 500, prefix + "\"EC_Another\" and typeid 500. Conflicting type factory with typename "
                                     "EC_VaroRarari and typeid 500 already exists!"},
    };
    for (const Case& c : cases)
    {
        // Without this, the messages of earlier cases would still be in the log and the comparison
        // with a single line would fail.
        framework.Log().Clear();
        sceneAPI->RegisterComponentFactory(boost::make_shared<NamedFactory>(c.name, c.id));
        EXPECT_EQ(framework.Log().Lines(), QStringList{c.message}) << c.name.toStdString();
    }
    // A refused factory must leave no trace, neither in the type list nor under its id.
    EXPECT_EQ(sceneAPI->ComponentTypes(), QStringList{"EC_VaroRarari"});
    EXPECT_EQ(sceneAPI->GetComponentTypeName(600), "");
    EXPECT_EQ(sceneAPI->GetComponentTypeName(501), "");

    framework.Log().Clear();
    sceneAPI->RegisterComponentFactory(ComponentFactoryPtr());
    EXPECT_EQ(framework.Log().Lines(), QStringList{"Error: Cannot add a null ComponentFactory. Invalid input!"});
}

TEST_F(RegistryTest, TranslatesBetweenNamesAndIds)
{
    sceneAPI->RegisterComponentFactory(boost::make_shared<GenericComponentFactory<EC_TestMixed>>());
    // Lookup by name ignores case, while lookup by id returns the spelling the factory registered.
    EXPECT_EQ(sceneAPI->GetComponentTypeId("ec_testmixed"), 9001u);
    EXPECT_EQ(sceneAPI->GetComponentTypeName(9001), "EC_TestMixed");
    // EC_TestMixed was registered last but is listed first, so the list does not follow the order
    // of registration.
    EXPECT_EQ(sceneAPI->ComponentTypes(), (QStringList{"EC_TestMixed", "EC_VaroRarari"}));
    EXPECT_TRUE(sceneAPI->IsComponentFactoryRegistered("EC_TESTMIXED"));
    EXPECT_FALSE(sceneAPI->IsComponentFactoryRegistered("EC_Missing"));
    // The id 0 can stand for an unknown type because registration refuses it.
    EXPECT_EQ(sceneAPI->GetComponentTypeId("EC_Missing"), 0u);
}

TEST_F(RegistryTest, CreatesByNameIgnoringCaseAndById)
{
    Scene scene("s", framework.get(), true, true);
    // Both spellings reach the same factory, and the component reports the registered spelling
    // either way. It stays outside any entity, so it has no parent and its id is 0.
    for (const QString& name : {QString("EC_VaroRarari"), QString("ec_varorarari")})
    {
        ComponentPtr component = sceneAPI->CreateComponentByName(&scene, name);
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->TypeName(), "EC_VaroRarari");
        EXPECT_EQ(component->GetFramework(), framework.get());
        EXPECT_EQ(component->Id(), 0u);
        EXPECT_EQ(component->ParentEntity(), nullptr);
    }
    // A scene is not required: without one the component is still made, but it has no framework.
    ComponentPtr byId = sceneAPI->CreateComponentById(nullptr, 500, "named");
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(byId->Name(), "named");
    EXPECT_EQ(byId->GetFramework(), nullptr);
    // Proves that the successful creations logged nothing, so the three lines compared at the end
    // belong to the three failures below.
    EXPECT_TRUE(framework.Log().Lines().isEmpty());

    EXPECT_EQ(sceneAPI->CreateComponentByName(&scene, ""), nullptr);
    EXPECT_EQ(sceneAPI->CreateComponentByName(&scene, "EC_Missing"), nullptr);
    EXPECT_EQ(sceneAPI->CreateComponentById(&scene, 77), nullptr);
    EXPECT_EQ(framework.Log().Lines(), (QStringList{"Error: Cannot create component for type \"\" - no factory exists!",
                                                    "Error: Cannot create component for type \"EC_Missing\" - no factory exists!",
                                                    "Error: Cannot create component for typeid 77 - no factory exists!"}));
}

TEST_F(RegistryTest, GenericFactoryNamesTheNewComponentBeforeReturningIt)
{
    GenericComponentFactory<EC_TestAvatar> factory;
    EXPECT_EQ(factory.TypeName(), "EC_VaroRarari");
    EXPECT_EQ(factory.TypeId(), 500u);

    auto named = boost::dynamic_pointer_cast<EC_TestAvatar>(factory.Create(nullptr, "body"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->Name(), "body");
    // The avatar records a name change as the new name, "<-" and the old one. A single entry means
    // the name was set once, from empty.
    EXPECT_EQ(named->nameChanges, QStringList{"body<-"});
    auto unnamed = boost::dynamic_pointer_cast<EC_TestAvatar>(factory.Create(nullptr, ""));
    ASSERT_NE(unnamed, nullptr);
    // An empty name must not count as a change, so nothing is recorded.
    EXPECT_TRUE(unnamed->nameChanges.isEmpty());
}

TEST_F(RegistryTest, AttributeTypeTableAndCreation)
{
    // The order matters, because an id is the position plus one: "string" is 1, "assetreference"
    // is 11 and "transform" is 16. Moving an entry would change the ids of those after it.
    const QStringList expected = {"string", "int", "real", "color", "float2", "float3", "float4", "bool",
                                  "uint", "quat", "assetreference", "assetreferencelist", "entityreference",
                                  "qvariant", "qvariantlist", "transform"};
    EXPECT_EQ(sceneAPI->AttributeTypes(), expected);
    for (int i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(sceneAPI->GetAttributeTypeName(static_cast<u32>(i + 1)), expected[i]);
        EXPECT_EQ(sceneAPI->GetAttributeTypeId(expected[i]), static_cast<u32>(i + 1));
    }
    // 0 and 17 lie just outside the sixteen valid ids and give an empty name.
    EXPECT_EQ(sceneAPI->GetAttributeTypeName(0), "");
    EXPECT_EQ(sceneAPI->GetAttributeTypeName(17), "");
    EXPECT_EQ(sceneAPI->GetAttributeTypeId("nosuchtype"), 0u);

    for (const QString& type : {QString("string"), QString("assetreference"), QString("assetreferencelist"),
                                QString("transform")})
    {
        // The new attribute has no owning component, so the caller must delete it, here through
        // the unique_ptr.
        std::unique_ptr<IAttribute> attr(sceneAPI->CreateAttribute(type, "made"));
        ASSERT_NE(attr, nullptr) << type.toStdString();
        EXPECT_EQ(attr->TypeName(), type);
        EXPECT_EQ(attr->Name(), "made");
        EXPECT_EQ(attr->Owner(), nullptr);
    }
    std::unique_ptr<IAttribute> byId(sceneAPI->CreateAttribute(11, "ref"));
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(byId->TypeId(), 11u);

    framework.Log().Clear();
    // "quat" is in the type table with id 10 but has no attribute class, whereas 99 is not in the
    // table at all. The two failures have different messages.
    EXPECT_EQ(sceneAPI->CreateAttribute("quat", "q"), nullptr);
    EXPECT_EQ(sceneAPI->CreateAttribute(99, "q"), nullptr);
    EXPECT_EQ(framework.Log().Lines(),
              (QStringList{"Error: SceneAPI::CreateAttribute: No attribute class exists for the attribute type \"quat\"!",
                           "Error: SceneAPI::CreateAttribute: No attribute type has the id 99!"}));
}

TEST_F(RegistryTest, ScenesAreCreatedOncePerName)
{
    ScenePtr scene = sceneAPI->CreateScene("world", false, true);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetFramework(), framework.get());
    EXPECT_FALSE(scene->ViewEnabled());
    EXPECT_TRUE(scene->IsAuthority());
    EXPECT_EQ(sceneAPI->GetScene("world"), scene);
    EXPECT_EQ(sceneAPI->GetScene("other"), nullptr);
    // A taken name is refused even with other flags, and the caller gets null, not the existing
    // scene.
    EXPECT_EQ(sceneAPI->CreateScene("world", true, true), nullptr);
    EXPECT_EQ(framework.Log().Lines(), QStringList{"Error: SceneAPI::CreateScene: A scene named \"world\" already exists!"});
}
