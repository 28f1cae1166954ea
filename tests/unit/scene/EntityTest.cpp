/*
 * Checks how entities number, add, find, create and remove components, how they describe
 * themselves in text, and how scene XML becomes entities. The fixture registers factories for the
 * component types, because CreateComponent finds them by type name, and holds two scenes that
 * differ in authority and therefore in id range. Tests either hand a ready-made component to
 * AddComponent or let CreateComponent build one, then compare ids, recorded signals and the
 * complete log. Some expected messages contain entity ids such as "Entity ID 1", so the order in
 * which a test creates entities matters.
 */
#include "framework/scene/ComponentIdCounter.h"
#include "framework/scene/Entity.h"
#include "framework/scene/GenericComponentFactory.h"
#include "framework/scene/SceneAPI.h"
#include "platform/host/Scene.h"
#include "platform/render/EC_Name.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/scene/EC_TestAvatar.h"
#include "tests/unit/scene/EC_TestMixed.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace
{
class EntityTest : public ::testing::Test
{
protected:
    EntityTest()
    {
        SceneAPI* sceneAPI = framework->Scene();
        // A type without a registered factory cannot be created by name, so this has to run before
        // any test body calls CreateComponent.
        sceneAPI->RegisterComponentFactory(boost::make_shared<GenericComponentFactory<EC_TestAvatar>>());
        sceneAPI->RegisterComponentFactory(boost::make_shared<GenericComponentFactory<EC_TestMixed>>());
        sceneAPI->RegisterComponentFactory(boost::make_shared<GenericComponentFactory<EC_Name>>());
    }

    // The ids of an entity's components in map order.
    static std::vector<component_id_t> Ids(const Entity& entity)
    {
        // The map is sorted by id, not by time of creation, so local ids from 0x80000001 up come
        // after replicated ones.
        std::vector<component_id_t> ids;
        for (const auto& entry : entity.Components())
            ids.push_back(entry.first);
        return ids;
    }

    // Declared before the scenes because their initializers use it. Members are destroyed in
    // reverse order, so it also outlives them.
    TestFramework framework;
    Scene authority{"authority", framework.get(), true, true};
    Scene client{"client", framework.get(), true, false};
};
} // namespace

TEST(ComponentIdCounter, HandsOutItsRangeAndStartsOverAfterTheLastId)
{
    struct Case
    {
        // setTo plays the part of the last id handed out, so Next() is expected to return the one
        // after it.
        u32 first, last, setTo;
        std::vector<u32> expected;
    };
    // Each of the first three rows stops one short of the end, takes the last id and wraps to
    // first: 0x7FFFFFFE gives 0x7FFFFFFF, then 0x40000001. The third range ends at the largest
    // u32, where a plain increment would give 0. The last row sets 0, just below the range, and
    // continues with 1.
    const std::vector<Case> cases = {
        {1, 0x3FFFFFFF, 0x3FFFFFFE, {0x3FFFFFFF, 1, 2}},
        {0x40000001, 0x7FFFFFFF, 0x7FFFFFFE, {0x7FFFFFFF, 0x40000001}},
        {0x80000001, 0xFFFFFFFF, 0xFFFFFFFE, {0xFFFFFFFF, 0x80000001}},
        {1, 0x3FFFFFFF, 0, {1, 2}},
    };
    for (const Case& c : cases)
    {
        ComponentIdCounter counter(c.first, c.last);
        EXPECT_EQ(counter.Next(), c.first);
        counter.Set(c.setTo);
        for (u32 id : c.expected)
            EXPECT_EQ(counter.Next(), id) << std::hex << c.first;
    }
}

TEST_F(EntityTest, FirstIdsDependOnAuthorityAndReplication)
{
    EntityPtr onAuthority = authority.CreateEntity();
    EntityPtr onClient = client.CreateEntity();
    // An entity without a scene numbers its components as the authority does.
    Entity sceneless(framework.get(), 9, nullptr);
    for (Entity* entity : {onAuthority.get(), onClient.get(), &sceneless})
    {
        // Two replicated components and a local one. The local range has its own counter, so the
        // third gets 0x80000001 on all three entities, whatever the first two received.
        entity->CreateComponent("EC_VaroRarari", AttributeChange::Default, true);
        entity->CreateComponent("EC_VaroRarari", AttributeChange::Default, true);
        entity->CreateComponent("EC_VaroRarari", AttributeChange::Default, false);
    }
    EXPECT_EQ(Ids(*onAuthority), (std::vector<component_id_t>{1, 2, 0x80000001}));
    // Without authority, replicated components start in the unacked range at 0x40000001.
    EXPECT_EQ(Ids(*onClient), (std::vector<component_id_t>{0x40000001, 0x40000002, 0x80000001}));
    EXPECT_EQ(Ids(sceneless), (std::vector<component_id_t>{1, 2, 0x80000001}));
    EXPECT_FALSE(onAuthority->Components().at(0x80000001)->IsReplicated());
    EXPECT_TRUE(onClient->Components().at(0x40000001)->IsUnacked());
}

TEST_F(EntityTest, ExplicitIdsSetReplicationRaiseTheCounterAndMayNotRepeat)
{
    EntityPtr entity = authority.CreateEntity();
    auto unacked = boost::make_shared<EC_TestAvatar>(&authority);
    // A nonzero id is used as given, whereas 0 asks the entity to pick one.
    entity->AddComponent(0x40000005, unacked);
    EXPECT_TRUE(unacked->IsReplicated());
    // The counter keeps the low 30 bits of the unacked id: 5.
    EXPECT_EQ(entity->CreateComponent("EC_VaroRarari")->Id(), 6u);

    auto local = boost::make_shared<EC_TestAvatar>(&authority);
    // An id in the local range turns replication off and leaves the replicated counter alone, so
    // the next created component gets 7, right after 6.
    entity->AddComponent(0x90000000, local);
    EXPECT_FALSE(local->IsReplicated());
    EXPECT_EQ(entity->CreateComponent("EC_VaroRarari")->Id(), 7u);

    // The top replicated id wraps the counter to the first free one.
    auto top = boost::make_shared<EC_TestAvatar>(&authority);
    entity->AddComponent(0x3FFFFFFF, top);
    auto extra = boost::make_shared<EC_TestAvatar>(&authority);
    // After the top id numbering starts again at 1. That id is occupied here, so the next
    // component gets 2.
    entity->AddComponent(1, extra);
    EXPECT_EQ(entity->CreateComponent("EC_VaroRarari")->Id(), 2u);

    auto duplicate = boost::make_shared<EC_TestAvatar>(&authority);
    // Id 6 belongs to the component created above. The newcomer is refused, stays without a
    // parent, and the existing entry is untouched.
    entity->AddComponent(6, duplicate);
    EXPECT_EQ(duplicate->ParentEntity(), nullptr);
    EXPECT_EQ(entity->Components().at(6)->Id(), 6u);
    EXPECT_EQ(framework.Log().Lines(),
              QStringList{"Error: Can not add component: a component with id 6 already exists in entity Entity ID 1"});
}

TEST_F(EntityTest, ReplicationCannotChangeOnceAnIdIsGiven)
{
    EntityPtr entity = authority.CreateEntity();
    auto component = boost::make_shared<EC_TestAvatar>(&authority);
    // Gives the component an id before it joins an entity, which freezes its replication mode.
    component->SetNewId(0x80000003);
    // AddComponent derives the mode from the new id, but the component already has one, so that
    // step is refused with an error. The add itself still succeeds and the id becomes 5.
    entity->AddComponent(5, component);
    EXPECT_TRUE(component->IsReplicated());
    EXPECT_EQ(component->Id(), 5u);
    EXPECT_EQ(framework.Log().Lines(),
              QStringList{"Error: Replication mode can not be changed after an ID has been assigned!"});
}

TEST_F(EntityTest, AddingSignalsInOrderAndSkipsComponentsThatHaveAnEntity)
{
    EntityPtr entity = authority.CreateEntity();
    QStringList events;
    QObject receiver; // ends the connections before events goes; the scene outlives both
    auto component = boost::make_shared<EC_TestAvatar>(&authority);
    // Default is resolved through the component's update mode, so the Default add below must
    // arrive in the signals as LocalOnly, which is 2.
    component->SetUpdateMode(AttributeChange::LocalOnly);
    QObject::connect(component.get(), &IComponent::ParentEntitySet, &receiver, [&] { events << "parent set"; });
    QObject::connect(entity.get(), &Entity::ComponentAdded, &receiver, [&](IComponent* c, AttributeChange::Type change) {
        EXPECT_EQ(c, component.get());
        // The parent is set before the entity announces the component, so slots can already rely
        // on it.
        EXPECT_EQ(c->ParentEntity(), entity.get());
        events << QString("entity %1").arg(static_cast<int>(change));
    });
    QObject::connect(&authority, &Scene::ComponentAdded, &receiver, [&](Entity* e, IComponent*, AttributeChange::Type change) {
        EXPECT_EQ(e, entity.get());
        events << QString("scene %1").arg(static_cast<int>(change));
    });

    entity->AddComponent(0, component, AttributeChange::Default);
    EXPECT_EQ(events, (QStringList{"parent set", "entity 2", "scene 2"}));

    events.clear();
    // Adding again to the same entity, adding to another entity while it still has a parent, and
    // adding a null pointer are all ignored without a signal or log line.
    entity->AddComponent(0, component, AttributeChange::Replicate);
    Entity other(framework.get(), 50, &authority);
    other.AddComponent(0, component, AttributeChange::Replicate);
    entity->AddComponent(0, ComponentPtr());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(entity->Components().size(), 1u);
    EXPECT_TRUE(framework.Log().Lines().isEmpty());

    auto silent = boost::make_shared<EC_TestAvatar>(&authority);
    QObject::connect(silent.get(), &IComponent::ParentEntitySet, &receiver, [&] { events << "silent parent set"; });
    // Disconnected silences the entity and scene signals but not the component's own
    // ParentEntitySet.
    entity->AddComponent(0, silent, AttributeChange::Disconnected);
    EXPECT_EQ(events, QStringList{"silent parent set"});
}

TEST_F(EntityTest, LookupIsExactWhileCreationIgnoresCase)
{
    EntityPtr entity = authority.CreateEntity();
    ComponentPtr first = entity->CreateComponent("EC_VaroRarari");
    ComponentPtr second = entity->CreateComponent("EC_VaroRarari");
    // With two components of the type, lookups return the one with the lower id, here the first
    // created. GetOrCreateComponent finds it too, so the count stays at 2.
    EXPECT_EQ(entity->GetComponent("EC_VaroRarari"), first);
    EXPECT_EQ(entity->GetComponent<EC_TestAvatar>(), first);
    EXPECT_EQ(entity->GetOrCreateComponent("EC_VaroRarari"), first);
    EXPECT_EQ(entity->Components().size(), 2u);

    EXPECT_EQ(entity->GetComponent("ec_varorarari"), nullptr);
    // The lookup misses because of the case, and the factory search then accepts the same
    // spelling. The result is a third component rather than one of the existing two.
    ComponentPtr third = entity->GetOrCreateComponent("ec_varorarari");
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_EQ(entity->Components().size(), 3u);
    EXPECT_EQ(entity->GetComponent<EC_TestMixed>(), nullptr);
}

TEST_F(EntityTest, FailedCreationLogsBothErrorsAndChangesNothing)
{
    EntityPtr entity = authority.CreateEntity();
    EXPECT_EQ(entity->CreateComponent("EC_Missing"), nullptr);
    EXPECT_TRUE(entity->Components().empty());
    // The failure is reported twice, first for the missing factory and then by the entity, which
    // names itself in the message.
    EXPECT_EQ(framework.Log().Lines(),
              (QStringList{"Error: Cannot create component for type \"EC_Missing\" - no factory exists!",
                           "Error: Failed to create a component of type \"EC_Missing\" to Entity ID 1"}));
}

TEST_F(EntityTest, ScriptingPropertyPointsToTheFirstComponentOfAType)
{
    EntityPtr entity = authority.CreateEntity();
    ComponentPtr first = entity->CreateComponent("EC_VaroRarari");
    entity->CreateComponent("EC_VaroRarari");
    entity->CreateComponent("EC_Name");
    // The property name is the type name without "EC_" and in lower case: "EC_VaroRarari" becomes
    // "varorarari". The second component of the type does not replace the first.
    EXPECT_EQ(entity->property("varorarari").value<QObject*>(), first.get());
    // EC_Name would map to "name" by the same rule, but no such property appears.
    EXPECT_FALSE(entity->property("name").isValid());

    // A static property of the same name is never replaced.
    entity->setProperty("testmixed", 3);
    // The derived name "testmixed" is already in use with the value 3, so creating the component
    // leaves it as it is.
    entity->CreateComponent("EC_TestMixed");
    EXPECT_EQ(entity->property("testmixed").toInt(), 3);

    entity->RemoveComponent(first);
    // The second component of the type is still in the entity, but the property is dropped rather
    // than passed on to it.
    EXPECT_FALSE(entity->property("varorarari").isValid());
    EXPECT_EQ(first->ParentEntity(), nullptr);
}

TEST_F(EntityTest, RemovalSignalsAndDetaches)
{
    EntityPtr entity = authority.CreateEntity();
    // This shared pointer keeps the component alive after removal, so it can still signal, be
    // passed again and join another entity.
    ComponentPtr component = entity->CreateComponent("EC_VaroRarari");
    QStringList events;
    QObject receiver; // ends the connections before events goes; the scene outlives both
    QObject::connect(entity.get(), &Entity::ComponentRemoved, &receiver,
                     [&](IComponent*, AttributeChange::Type change) { events << QString("removed %1").arg(change); });
    QObject::connect(component.get(), &IComponent::ParentEntityDetached, &receiver, [&] { events << "detached"; });
    entity->RemoveComponent(component);
    // Removing a component that is no longer in the entity emits nothing, so the events below come
    // from the first call alone.
    entity->RemoveComponent(component);
    // The 3 is Replicate, the component's initial update mode, which stands in for the Default
    // change. The entity's signal comes before the component's detach signal.
    EXPECT_EQ(events, (QStringList{"removed 3", "detached"}));
    EXPECT_TRUE(entity->Components().empty());

    // A removed component can join another entity.
    EntityPtr other = authority.CreateEntity();
    other->AddComponent(0, component);
    EXPECT_EQ(component->ParentEntity(), other.get());
}

TEST_F(EntityTest, CreationKeepsAFactoryMadeLocalComponentLocalUnderDefault)
{
    class LocalFactory : public GenericComponentFactory<EC_TestAvatar>
    {
    public:
        ComponentPtr Create(Scene* scene, const QString& name) const override
        {
            ComponentPtr component = GenericComponentFactory<EC_TestAvatar>::Create(scene, name);
            // The mode can still be changed here because the new component has no id yet.
            component->SetReplicated(false);
            return component;
        }
    };
    // A separate framework, because the fixture's already has a factory for the same type name.
    TestFramework local;
    local->Scene()->RegisterComponentFactory(boost::make_shared<LocalFactory>());
    Scene scene("s", local.get(), true, true);
    EntityPtr entity = scene.CreateEntity();
    // Both calls ask for a replicated component. Under Default the factory's choice of local wins,
    // while an explicit Replicate overrides it.
    EXPECT_FALSE(entity->CreateComponent("EC_VaroRarari", AttributeChange::Default, true)->IsReplicated());
    EXPECT_TRUE(entity->CreateComponent("EC_VaroRarari", AttributeChange::Replicate, true)->IsReplicated());
    // The replicated component was created second but comes first, because 1 sorts before
    // 0x80000001.
    EXPECT_EQ(Ids(*entity), (std::vector<component_id_t>{1, 0x80000001}));
}

TEST_F(EntityTest, NameAndTextForm)
{
    struct Case
    {
        const char* name; // null: no EC_Name component
        QString expected;
    };
    // A missing, empty or blank name falls back to the id form. The "%2" row guards the
    // formatting: with chained arg() calls the id would also replace the "%2" inside the name and
    // give " 7 spaced ".
    const std::vector<Case> cases = {
        {nullptr, "Entity ID 7"},
        {"", "Entity ID 7"},
        {"  \t ", "Entity ID 7"},
        {"Bob", "Entity \"Bob\" (ID: 7)"},
        {" %2 spaced ", "Entity \" %2 spaced \" (ID: 7)"},
    };
    for (const Case& c : cases)
    {
        Entity entity(framework.get(), 7, &authority);
        if (c.name)
        {
            auto nameComponent = boost::dynamic_pointer_cast<EC_Name>(entity.CreateComponent("EC_Name"));
            ASSERT_NE(nameComponent, nullptr);
            nameComponent->name.Set(c.name, AttributeChange::Default);
        }
        // Name() returns the text as it was set, even for the blank name that ToString() treats as
        // no name.
        EXPECT_EQ(entity.Name(), c.name ? QString(c.name) : QString());
        EXPECT_EQ(entity.ToString(), c.expected);
    }
}

TEST_F(EntityTest, SceneContentComesFromSceneXml)
{
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QString(
        "<scene>"
        "<entity id=\"12\">"
        "<component type=\"EC_Name\" sync=\"true\"><attribute name=\"name\" value=\"Avatar &amp; co\"/></component>"
        "<component type=\"EC_VaroRarari\" name=\"body\" sync=\"false\">"
        "<attribute name=\"Appearance ref\" value=\"jack.dae\"/></component>"
        "<component type=\"EC_Unknown\" sync=\"true\"/>"
        "</entity>"
        "<entity id=\"twelve\"/>"
        "<entity id=\"12\"/>"
        "<entity><component type=\"EC_TestMixed\" sync=\"true\" temporary=\"true\"/></entity>"
        "</scene>")));
    // Two of the four entities survive: the first 12 and the one without an id attribute. The bad
    // id "twelve" and the repeated 12 are each skipped with an error, and loading goes on.
    const QList<Entity*> created = authority.CreateContentFromXml(doc, AttributeChange::Default);
    ASSERT_EQ(created.size(), 2);
    Entity* named = created[0];
    EXPECT_EQ(named->Id(), 12u);
    EXPECT_EQ(named->ToString(), "Entity \"Avatar & co\" (ID: 12)");
    auto avatar = named->GetComponent<EC_TestAvatar>();
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->Name(), "body");
    EXPECT_FALSE(avatar->IsReplicated());
    // sync="false" makes the component local, so it gets the first id of the local range.
    EXPECT_EQ(avatar->Id(), 0x80000001u);
    // The XML value supplies only the reference. The type "Binary" is the one the component's
    // constructor gave the attribute.
    EXPECT_EQ(avatar->appearanceRef.Get(), AssetReference("jack.dae", "Binary"));
    EXPECT_EQ(created[1]->Components().size(), 1u);
    EXPECT_TRUE(created[1]->Components().begin()->second->IsTemporary());
    // The errors follow document order. The entity already shows its name in the second one
    // because its EC_Name element was read before the unknown component.
    EXPECT_EQ(framework.Log().Lines(),
              (QStringList{"Error: Cannot create component for type \"EC_Unknown\" - no factory exists!",
                           "Error: Failed to create a component of type \"EC_Unknown\" to Entity \"Avatar & co\" (ID: 12)",
                           "Error: Scene::CreateContentFromXml: Skipping an entity with the bad id \"twelve\"!",
                           "Error: Scene::CreateEntity: An entity with id 12 already exists in scene \"authority\"!"}));

    // Drops the four errors above, so the next comparison sees only the messages of the two
    // rejected documents.
    framework.Log().Clear();
    QDomDocument notAScene;
    ASSERT_TRUE(notAScene.setContent(QString("<entity id=\"1\"/>")));
    EXPECT_TRUE(authority.CreateContentFromXml(notAScene, AttributeChange::Default).isEmpty());
    // An empty document has no root element, so it fails the same root name check and is reported
    // with an empty name.
    EXPECT_TRUE(authority.CreateContentFromXml(QDomDocument(), AttributeChange::Default).isEmpty());
    EXPECT_EQ(framework.Log().Lines(),
              (QStringList{"Error: Scene::CreateContentFromXml: The document is not a scene (its root element is \"entity\", not \"scene\")!",
                           "Error: Scene::CreateContentFromXml: The document is not a scene (its root element is \"\", not \"scene\")!"}));
}
