/*
 * Exercises IComponent through small test components: its Qt meta-object, starting state, setters,
 * id ranges, attribute slots and queued signals. Most tests build a component without a scene;
 * those about parents and views put one into an entity of a Scene made from the fixture's
 * framework. Slots collect signals as strings, so one list comparison checks both content and
 * order. Log comparisons cover the whole log since the fixture was built, so an extra message from
 * an earlier step in the same test makes them fail.
 */
#include "framework/scene/Entity.h"
#include "framework/scene/SceneAPI.h"
#include "platform/host/Scene.h"
#include "platform/render/StringAttribute.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/scene/EC_TestAvatar.h"
#include "tests/unit/scene/EC_TestMixed.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <boost/make_shared.hpp>
#include <QMetaProperty>
#include <gtest/gtest.h>
#include <memory>

namespace
{
// A component class without attributes of its own.
class EC_Bare : public IComponent
{
    COMPONENT_NAME("EC_Bare", 9002)

public:
    // No scene and no member attributes, so the first attribute added to it lands in slot 0.
    EC_Bare() : IComponent(nullptr) {}
};

class ComponentTest : public ::testing::Test
{
protected:
    // A detached dynamic string attribute added to component.
    static Attribute<QString>* AddDynamic(IComponent& component, const char* name)
    {
        // The null owner keeps the constructor from registering the attribute as a member.
        // Registration happens in AddAttribute, after the dynamic flag is set, because that flag
        // decides whether a free slot may be reused. Once accepted, the attribute is left to the
        // component and the caller must not delete it.
        auto* attr = new Attribute<QString>(nullptr, name);
        attr->SetDynamic(true);
        component.AddAttribute(attr);
        return attr;
    }

    // Names of the meta-object's methods of one kind declared by IComponent itself, in order.
    static QStringList OwnMethods(QMetaMethod::MethodType type)
    {
        const QMetaObject& meta = IComponent::staticMetaObject;
        QStringList names;
        // methodOffset() skips what QObject contributes. methodCount() includes the inherited
        // methods, so it is the end index and not the number of own methods.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            if (meta.method(i).methodType() == type)
                names << QString::fromLatin1(meta.method(i).methodSignature());
        return names;
    }

    TestFramework framework;
};
} // namespace

TEST_F(ComponentTest, MetaObjectOffersTheSignalsSlotsAndPropertiesInOrder)
{
    const QMetaObject& meta = IComponent::staticMetaObject;
    EXPECT_STREQ(meta.className(), "IComponent");
    // The comparison is ordered, so moving, renaming or adding a signal in IComponent fails here.
    // moc normalizes signatures, which is why a const QString& parameter reads as plain QString.
    EXPECT_EQ(OwnMethods(QMetaMethod::Signal),
              (QStringList{"AttributeChanged(IAttribute*,AttributeChange::Type)", "ComponentNameChanged(QString,QString)",
                           "ParentEntitySet()", "ParentEntityDetached()", "AttributeAdded(IAttribute*)",
                           "AttributeAboutToBeRemoved(IAttribute*)"}));
    EXPECT_EQ(OwnMethods(QMetaMethod::Slot),
              (QStringList{"GetFramework()", "IsReplicated()", "IsLocal()", "IsUnacked()",
                           "SetUpdateMode(AttributeChange::Type)", "UpdateMode()", "Id()", "NumAttributes()",
                           "NumStaticAttributes()", "EmitAttributeChanged(IAttribute*,AttributeChange::Type)",
                           "EmitAttributeChanged(QString,AttributeChange::Type)", "ComponentChanged(AttributeChange::Type)",
                           "ParentEntity()", "ParentScene()", "SetTemporary(bool)", "IsTemporary()", "ViewEnabled()",
                           "GetAttributeQVariant(QString)", "GetAttributeNames()", "SetNetworkSyncEnabled(bool)"}));
    QStringList properties;
    // Starting at propertyOffset() leaves out QObject's own objectName. A writable property gets
    // the suffix " rw", so a setter that is lost or gained shows up in the list too.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        properties << QString("%1%2").arg(meta.property(i).name(), meta.property(i).isWritable() ? " rw" : "");
    EXPECT_EQ(properties, (QStringList{"name rw", "typeName", "replicated", "local", "updateMode rw", "id", "unacked",
                                       "temporary rw", "networkSyncEnabled"}));

    EC_TestAvatar avatar(nullptr);
    // qt_metacast compares class names as text, so the base has to be spelled exactly like this to
    // be found.
    EXPECT_NE(avatar.qt_metacast("boost::enable_shared_from_this<IComponent>"), nullptr);
}

TEST_F(ComponentTest, NewComponentHasTheInitialFieldsAndTheSceneFramework)
{
    // The two flags are view enabled and authority, in that order.
    Scene scene("s", framework.get(), true, true);
    EC_TestAvatar avatar(&scene);
    EXPECT_EQ(avatar.GetFramework(), framework.get());
    EXPECT_EQ(EC_TestAvatar(nullptr).GetFramework(), nullptr);
    // Passing a scene to the constructor supplies the framework only. The parent entity and parent
    // scene stay null until the component is added to an entity.
    EXPECT_EQ(avatar.ParentEntity(), nullptr);
    EXPECT_EQ(avatar.ParentScene(), nullptr);
    EXPECT_TRUE(avatar.Name().isEmpty());
    EXPECT_EQ(avatar.Id(), 0u);
    EXPECT_TRUE(avatar.IsReplicated());
    EXPECT_FALSE(avatar.IsLocal());
    EXPECT_EQ(avatar.UpdateMode(), AttributeChange::Replicate);
    EXPECT_FALSE(avatar.IsTemporary());
    EXPECT_TRUE(avatar.ViewEnabled());
    // The type name comes from COMPONENT_NAME, not from the C++ class name EC_TestAvatar.
    EXPECT_EQ(avatar.property("typeName").toString(), "EC_VaroRarari");
    ASSERT_EQ(avatar.Attributes().size(), 1u);
    EXPECT_EQ(avatar.Attributes()[0], &avatar.appearanceRef);
    EXPECT_EQ(avatar.appearanceRef.Owner(), &avatar);
    // The changed flag is already set on a new attribute, before anyone calls Set on it.
    EXPECT_TRUE(avatar.appearanceRef.ValueChanged());
}

TEST_F(ComponentTest, NameSetterEmitsOnlyOnChange)
{
    EC_TestAvatar avatar(nullptr);
    QStringList emitted;
    QObject::connect(&avatar, &IComponent::ComponentNameChanged,
                     [&](const QString& newName, const QString& oldName) { emitted << newName + "<-" + oldName; });
    // The name starts empty, hence "first<-". The next call repeats the same name through the
    // setter and must emit nothing, so three writes give two signals.
    avatar.setProperty("name", "first");
    avatar.SetName("first");
    avatar.SetName("second");
    EXPECT_EQ(emitted, (QStringList{"first<-", "second<-first"}));
    EXPECT_EQ(avatar.property("name").toString(), "second");
}

TEST_F(ComponentTest, UpdateModeAcceptsOnlyConcreteModes)
{
    EC_TestAvatar avatar(nullptr);
    // A valid mode other than the initial Replicate goes in first, so the check below can tell a
    // rejected call from one that resets the mode.
    avatar.SetUpdateMode(AttributeChange::LocalOnly);
    avatar.SetUpdateMode(AttributeChange::Default);
    // Values outside the enum are refused as well: the mode stays LocalOnly and the number ends up
    // in the warning.
    avatar.SetUpdateMode(static_cast<AttributeChange::Type>(7));
    EXPECT_EQ(avatar.UpdateMode(), AttributeChange::LocalOnly);
    avatar.setProperty("updateMode", QVariant::fromValue(AttributeChange::Disconnected));
    EXPECT_EQ(avatar.UpdateMode(), AttributeChange::Disconnected);
    // The valid calls log nothing, so just the two refused values 0 (Default) and 7 appear. They
    // reach this log although the component has no scene.
    EXPECT_EQ(framework.Log().Lines(),
              (QStringList{"Warning: IComponent::SetUpdateMode: Trying to set default update mode to an invalid value! (0)",
                           "Warning: IComponent::SetUpdateMode: Trying to set default update mode to an invalid value! (7)"}));
}

TEST_F(ComponentTest, NetworkSyncSetterIsDeprecated)
{
    EC_TestAvatar avatar(nullptr);
    avatar.SetNetworkSyncEnabled(false);
    // The setter was given false, yet the property still reads true: the call has no effect beyond
    // its warning.
    EXPECT_TRUE(avatar.property("networkSyncEnabled").toBool());
    EXPECT_EQ(framework.Log().Lines(),
              QStringList{"Warning: SetNetworkSyncEnabled called. This function is deprecated and does not do anything."});
}

TEST_F(ComponentTest, IdRangesDecideUnackedAndIdsFreezeReplication)
{
    struct Case
    {
        component_id_t id;
        bool unacked;
    };
    // The rows sit on both sides of each boundary. Ids from 0x40000000 to 0x7FFFFFFF count as
    // unacked, while 0x3FFFFFFF just below and 0x80000000 just above do not.
    for (const Case& c : std::vector<Case>{{1, false},
                                           {0x3FFFFFFF, false},
                                           {0x40000000, true},
                                           {0x7FFFFFFF, true},
                                           {0x80000000, false},
                                           {0xFFFFFFFF, false}})
    {
        EC_TestAvatar avatar(nullptr);
        avatar.SetNewId(c.id);
        EXPECT_EQ(avatar.IsUnacked(), c.unacked) << std::hex << c.id;
        EXPECT_EQ(avatar.property("unacked").toBool(), c.unacked);
        // With a nonzero id the mode is frozen, so this call is refused and logs an error.
        // SetNewId alone does not touch the mode either, so even 0x80000000 still reads as
        // replicated here.
        avatar.SetReplicated(false);
        EXPECT_TRUE(avatar.IsReplicated());
    }
    // One refused SetReplicated for each of the six rows.
    EXPECT_EQ(framework.Log().LinesStartingWith("Error: ").size(), 6);
    EXPECT_TRUE(framework.Log().Contains("Error: Replication mode can not be changed after an ID has been assigned!"));
}

TEST_F(ComponentTest, TemporaryFollowsTheEntityFirst)
{
    Scene scene("s", framework.get(), true, true);
    EntityPtr entity = scene.CreateEntity();
    auto avatar = boost::make_shared<EC_TestAvatar>(&scene);
    // Without an entity the component's own flag decides.
    avatar->setProperty("temporary", true);
    EXPECT_TRUE(avatar->IsTemporary());
    entity->AddComponent(0, avatar);
    avatar->SetTemporary(false);
    EXPECT_FALSE(avatar->IsTemporary());
    // The component's own flag was just cleared, so the true result below can only come from the
    // entity.
    entity->SetTemporary(true);
    EXPECT_TRUE(avatar->IsTemporary());
}

TEST_F(ComponentTest, ViewEnabledComesFromTheScene)
{
    Scene hidden("hidden", framework.get(), false, true);
    EntityPtr entity = hidden.CreateEntity();
    auto avatar = boost::make_shared<EC_TestAvatar>(&hidden);
    // The scene given to the constructor has its view disabled, but the component has no parent
    // scene yet and falls back to true. The scene's flag counts only after AddComponent.
    EXPECT_TRUE(avatar->ViewEnabled());
    entity->AddComponent(0, avatar);
    EXPECT_EQ(avatar->ParentScene(), &hidden);
    EXPECT_FALSE(avatar->ViewEnabled());
}

TEST_F(ComponentTest, DynamicAttributesReuseFreedSlots)
{
    EC_TestMixed mixed(nullptr);
    // The four member attributes hold slots 0 to 3, so the first dynamic one gets index 4.
    EXPECT_EQ(mixed.NumStaticAttributes(), 4);
    Attribute<QString>* first = AddDynamic(mixed, "first");
    Attribute<QString>* second = AddDynamic(mixed, "second");
    EXPECT_EQ(first->Index(), 4);
    EXPECT_EQ(second->Index(), 5);
    EXPECT_EQ(mixed.NumAttributes(), 6);
    EXPECT_EQ(mixed.NumStaticAttributes(), 4);

    QStringList removed;
    // The signal fires while the attribute still exists, so the slot can read its name.
    QObject::connect(&mixed, &IComponent::AttributeAboutToBeRemoved,
                     [&](IAttribute* attr) { removed << attr->Name(); });
    ASSERT_TRUE(mixed.RemoveAttribute(4));
    EXPECT_EQ(removed, QStringList{"first"});
    // Removal empties slot 4 without moving its successors: "second" keeps index 5. The count
    // drops from 6 to 5 because it skips the empty slot, and so does the name list.
    EXPECT_EQ(mixed.NumAttributes(), 5);
    EXPECT_EQ(mixed.GetAttributeNames(), (QStringList{"text", "placement", "materials", "mesh", "second"}));

    // A member attribute always goes to the end; a dynamic one takes the free slot.
    Attribute<QString> member(&mixed, "member");
    // Index 6 although slot 4 is free, since indexes 0 to 5 are already laid out.
    EXPECT_EQ(member.Index(), 6);
    Attribute<QString>* third = AddDynamic(mixed, "third");
    EXPECT_EQ(third->Index(), 4);
    EXPECT_EQ(mixed.Attributes()[4], third);

    // Slot 0 holds a member attribute and slot 99 does not exist. Both are refused with the same
    // error and change nothing.
    EXPECT_FALSE(mixed.RemoveAttribute(0));
    EXPECT_FALSE(mixed.RemoveAttribute(99));
    EXPECT_EQ(framework.Log().Lines(),
              (QStringList{"Error: IComponent::RemoveAttribute: Slot 0 of a component of type EC_TestMixed holds no dynamic attribute!",
                           "Error: IComponent::RemoveAttribute: Slot 99 of a component of type EC_TestMixed holds no dynamic attribute!"}));
}

TEST_F(ComponentTest, StaticCountStopsAtTheFirstFreeOrDynamicSlot)
{
    EC_TestAvatar avatar(nullptr);
    // The slots become 0 member, 1 dynamic, 2 member. The static count stops at slot 1 and gives
    // 1, although "later" is not dynamic either.
    AddDynamic(avatar, "dynamic");
    Attribute<QString> later(&avatar, "later");
    EXPECT_EQ(avatar.NumAttributes(), 3);
    EXPECT_EQ(avatar.NumStaticAttributes(), 1);

    EC_Bare bare;
    AddDynamic(bare, "dynamic");
    Attribute<QString> member(&bare, "member");
    // Slot 0 is now empty and "member" sits in slot 1. One attribute remains, but counting stops
    // at the empty first slot, so the static count is 0.
    ASSERT_TRUE(bare.RemoveAttribute(0));
    EXPECT_EQ(bare.NumAttributes(), 1);
    EXPECT_EQ(bare.NumStaticAttributes(), 0);
}

TEST_F(ComponentTest, AttributeLookupsAreCaseSensitive)
{
    EC_TestMixed mixed(nullptr);
    mixed.text.Set("hello", AttributeChange::Disconnected);
    EXPECT_EQ(mixed.GetAttributeQVariant("text").toString(), "hello");
    // A name that differs only in case is not found and yields an invalid QVariant, not an empty
    // string.
    EXPECT_FALSE(mixed.GetAttributeQVariant("Text").isValid());
    EXPECT_EQ(mixed.GetAttributeNames(), (QStringList{"text", "placement", "materials", "mesh"}));
}

TEST_F(ComponentTest, TheTwoHundredFiftySeventhSlotIsRefused)
{
    EC_TestAvatar avatar(nullptr);
    // The component keeps pointers to its attributes, so each one lives on the heap, where its
    // address stays put while this vector grows.
    std::vector<std::unique_ptr<Attribute<QString>>> members;
    // Counting starts at 1 because appearanceRef already holds slot 0. With the 255 added here the
    // component has 256 attributes, the last at index 255.
    for (int i = 1; i < 256; ++i)
        members.push_back(std::make_unique<Attribute<QString>>(&avatar, QString("a%1").arg(i).toLatin1().constData()));
    EXPECT_EQ(avatar.NumAttributes(), 256);
    EXPECT_EQ(members.back()->Index(), 255);
    EXPECT_TRUE(framework.Log().Lines().isEmpty());

    // Both ways in are tried on a full component: the constructor with an owner, and AddAttribute.
    // Each must log an error and leave the attribute without an owner.
    Attribute<QString> refused(&avatar, "refused");
    auto* refusedDynamic = new Attribute<QString>(nullptr, "refusedDynamic");
    refusedDynamic->SetDynamic(true);
    avatar.AddAttribute(refusedDynamic);
    EXPECT_EQ(refused.Owner(), nullptr);
    EXPECT_EQ(refusedDynamic->Owner(), nullptr);
    EXPECT_EQ(avatar.NumAttributes(), 256);
    EXPECT_EQ(framework.Log().Lines(),
              (QStringList{"Error: IComponent::AddAttribute: Cannot add attribute \"refused\": a component holds at most 256 attributes!",
                           "Error: IComponent::AddAttribute: Cannot add attribute \"refusedDynamic\": a component holds at most 256 attributes!"}));
    // The refused attribute was never taken over, so it still belongs to the test.
    delete refusedDynamic;
}

TEST_F(ComponentTest, SceneModelTypesTravelInVariantsAndQueuedConnections)
{
    // QMetaType::type looks a type up by its registered name and returns UnknownType if there is
    // none. Queued connections need this registration to copy their arguments.
    for (const char* name : {"AttributeChange::Type", "AssetReference", "AssetReferenceList", "Transform",
                             "ComponentPtr", "IComponent*", "IAttribute*"})
        EXPECT_NE(QMetaType::type(name), static_cast<int>(QMetaType::UnknownType)) << name;

    EC_TestAvatar avatar(nullptr);
    QObject receiver;
    QStringList received;
    QObject::connect(&avatar, &IComponent::AttributeChanged, &receiver,
                     [&](IAttribute* attr, AttributeChange::Type change) {
                         received << QString("%1 %2").arg(attr->Name()).arg(static_cast<int>(change));
                     },
                     Qt::QueuedConnection);
    // The emission happens inside Set, but the queued slot waits for the event loop, so nothing is
    // received until processEvents runs.
    avatar.appearanceRef.Set(AssetReference("q.dae"), AttributeChange::LocalOnly);
    EXPECT_TRUE(received.isEmpty());
    QCoreApplication::processEvents();
    // The 2 is the numeric value of LocalOnly, carried unchanged through the queue.
    EXPECT_EQ(received, QStringList{"Appearance ref 2"});
    EXPECT_TRUE(framework.Log().Lines().isEmpty());
}
