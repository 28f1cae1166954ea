/*
 * Checks how one attribute change travels from the scene's signal to the component's signal and
 * then to the avatar's own hook, and when the changed flags are cleared. The fixture sends all
 * three into a single list, so comparing that list also checks the order between them. Tests
 * trigger changes through an attribute, by name or for the whole component, and vary the change
 * type to see who is told and which number arrives.
 */
#include "framework/scene/Entity.h"
#include "platform/host/Scene.h"
#include "platform/render/StringAttribute.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/scene/EC_TestAvatar.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace
{
// An avatar stand-in with a second attribute, in an entity of a scene, with every
// notification step recorded in one list.
class NotificationTest : public ::testing::Test
{
protected:
    // Members are built in the order they are declared, so the framework exists before the scene
    // and the avatar before the second attribute, which takes it as owner.
    NotificationTest() :
        scene("scene", framework.get(), true, true),
        entity(scene.CreateEntity()),
        avatar(boost::make_shared<EC_TestAvatar>(&scene)),
        second(avatar.get(), "second")
    {
        // Adding silently and connecting the recorders afterwards gives each test an empty list
        // and changed flags that are still set.
        entity->AddComponent(0, avatar, AttributeChange::Disconnected);
        avatar->events = &events;
        QObject::connect(&scene, &Scene::AttributeChanged,
                         [this](IComponent* comp, IAttribute* attr, AttributeChange::Type change) {
                             EXPECT_EQ(comp, avatar.get());
                             events << "scene " + Describe(attr, change);
                         });
        QObject::connect(avatar.get(), &IComponent::AttributeChanged,
                         [this](IAttribute* attr, AttributeChange::Type change) {
                             events << "component " + Describe(attr, change);
                         });
    }

    static QString Describe(IAttribute* attr, AttributeChange::Type change)
    {
        // A change may carry no attribute, which prints as "null". A Replicate change of the
        // second attribute prints as "second 3".
        return QString("%1 %2").arg(attr ? attr->Name() : QString("null")).arg(static_cast<int>(change));
    }

    TestFramework framework;
    Scene scene;
    EntityPtr entity;
    boost::shared_ptr<EC_TestAvatar> avatar;
    Attribute<QString> second;
    QStringList events;
};
} // namespace

TEST_F(NotificationTest, SceneThenComponentThenHookThenAllFlagsCleared)
{
    ASSERT_TRUE(avatar->appearanceRef.ValueChanged());
    ASSERT_TRUE(second.ValueChanged());
    avatar->appearanceRef.Set(AssetReference("a.dae"), AttributeChange::Replicate);

    EXPECT_EQ(events, (QStringList{"scene Appearance ref 3", "component Appearance ref 3", "hook"}));
    ASSERT_EQ(avatar->changedFlags.size(), 1u);
    // The hook still sees both flags set. They are cleared once it has run, for both attributes,
    // although just one was assigned.
    EXPECT_EQ(avatar->changedFlags[0], (std::vector<bool>{true, true}));
    EXPECT_FALSE(avatar->appearanceRef.ValueChanged());
    EXPECT_FALSE(second.ValueChanged());

    // Only this attribute is marked now, so the hook records {false, true}; a flag left over from
    // the first round would show here.
    second.Set("x", AttributeChange::LocalOnly);
    ASSERT_EQ(avatar->changedFlags.size(), 2u);
    EXPECT_EQ(avatar->changedFlags[1], (std::vector<bool>{false, true}));
}

TEST_F(NotificationTest, DefaultMeansTheUpdateMode)
{
    // Default is resolved before anyone is told, so listeners receive 2, the number of LocalOnly.
    avatar->SetUpdateMode(AttributeChange::LocalOnly);
    avatar->appearanceRef.Set(AssetReference("a.dae"), AttributeChange::Default);
    EXPECT_EQ(events, (QStringList{"scene Appearance ref 2", "component Appearance ref 2", "hook"}));
}

TEST_F(NotificationTest, DisconnectedIsSilentAndKeepsTheFlags)
{
    avatar->appearanceRef.Set(AssetReference("a.dae"), AttributeChange::Disconnected);
    avatar->EmitAttributeChanged("second", AttributeChange::Disconnected);
    avatar->ComponentChanged(AttributeChange::Disconnected);
    // With this update mode, Default in the next line resolves to Disconnected and is silent as
    // well.
    avatar->SetUpdateMode(AttributeChange::Disconnected);
    second.Set("x", AttributeChange::Default);

    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(avatar->appearanceRef.ValueChanged());
    EXPECT_TRUE(second.ValueChanged());
    EXPECT_EQ(avatar->appearanceRef.Get(), AssetReference("a.dae", "Binary"));
}

TEST_F(NotificationTest, ChangeByNameFindsTheExactName)
{
    avatar->EmitAttributeChanged("Second", AttributeChange::Replicate);
    EXPECT_TRUE(events.isEmpty());
    avatar->EmitAttributeChanged("second", AttributeChange::Default);
    EXPECT_EQ(events, (QStringList{"scene second 3", "component second 3", "hook"}));
}

TEST_F(NotificationTest, WholeComponentChangeNotifiesEveryAttributeInSlotOrder)
{
    // One notification round runs per attribute. The first round clears both flags, so the second
    // hook call records {false, false}.
    avatar->ComponentChanged(AttributeChange::LocalOnly);
    EXPECT_EQ(events, (QStringList{"scene Appearance ref 2", "component Appearance ref 2", "hook", "scene second 2",
                                   "component second 2", "hook"}));
    ASSERT_EQ(avatar->changedFlags.size(), 2u);
    EXPECT_EQ(avatar->changedFlags[1], (std::vector<bool>{false, false}));
}

TEST_F(NotificationTest, WithoutSceneOrAttributeTheSceneStaysSilent)
{
    // The cast selects the overload that takes an attribute pointer instead of a name.
    avatar->EmitAttributeChanged(static_cast<IAttribute*>(nullptr), AttributeChange::Replicate);
    EXPECT_EQ(events, (QStringList{"component null 3", "hook"}));

    events.clear();
    // Once removed, the component has no scene to notify, but its own signal and hook still run.
    entity->RemoveComponent(avatar);
    avatar->appearanceRef.Set(AssetReference("b.dae"), AttributeChange::Replicate);
    EXPECT_EQ(events, (QStringList{"component Appearance ref 3", "hook"}));
}
