/*
 * Exercises typed attributes for asset references, reference lists, strings and transforms by
 * moving values through text, bit streams, variants and script values. Most tests fill a source
 * attribute, read its output into a target and compare the two; ThroughBitStream does both halves
 * for the binary form. A rule that returns throughout is that a reference or list which already
 * has a type keeps it and takes only the names. Attributes with a null owner stand alone, while
 * EC_TestAvatar supplies an owned one and records each run of its change hook in changedFlags.
 * Refused input is checked through the log of the fixture's framework.
 */
#include "framework/knet/DataDeserializer.h"
#include "framework/knet/DataSerializer.h"
#include "framework/scene/AssetReferenceScriptTypes.h"
#include "framework/scene/AttributeMetadata.h"
#include "platform/render/AssetReferenceListAttribute.h"
#include "platform/render/StringAttribute.h"
#include "platform/render/TransformAttribute.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/scene/EC_TestAvatar.h"
#include "tests/unit/scene/ScenePrinters.h"

#include <QScriptEngine>
#include <gtest/gtest.h>
#include <memory>

namespace
{
class AttributeTest : public ::testing::Test
{
protected:
    // Made anew for each test, so a test can compare the whole log with the lines it expects
    // itself.
    TestFramework framework;
};

// An attribute value written to a bit stream and read into a second attribute.
template <typename T>
T ThroughBitStream(const Attribute<T>& source, Attribute<T>& target)
{
    kNet::DataSerializer writer;
    source.ToBinary(writer);
    // The reader works on the writer's data, so the writer has to live until the read is done.
    kNet::DataDeserializer reader(writer.GetData(), writer.BytesFilled());
    target.FromBinary(reader, AttributeChange::Default);
    // Nothing may be left over: a read that takes less than the write produced would put every
    // later value of a longer stream out of step.
    EXPECT_EQ(reader.BitsLeft(), 0u);
    // The result is what the target made of the data, so its type may differ from the source's.
    return target.Get();
}
} // namespace

TEST_F(AttributeTest, AssignmentKeepsATypeTheDestinationAlreadyHas)
{
    struct Case
    {
        const char* name;
        AssetReference destination;
        AssetReference source;
        AssetReference expected;
    };
    // The rule depends on the destination alone: a non-empty type stays, even against an empty
    // source, and an empty one is replaced.
    const std::vector<Case> cases = {
        {"typed destination keeps its type", {"old", "Binary"}, {"a", "OgreMesh"}, {"a", "Binary"}},
        {"untyped destination takes both", {"old", ""}, {"a", "OgreMesh"}, {"a", "OgreMesh"}},
        {"empty source empties ref only", {"old", "Binary"}, {}, {"", "Binary"}},
    };
    for (const Case& c : cases)
    {
        // Construction and assignment are separate statements on purpose, since only assignment
        // keeps the old type; initializing from c.source would copy both fields.
        AssetReference value = c.destination;
        value = c.source;
        EXPECT_EQ(value, c.expected) << c.name;

        Attribute<AssetReference> attr(nullptr, "ref", c.destination);
        attr.Set(c.source, AttributeChange::Default);
        EXPECT_EQ(attr.Get(), c.expected) << c.name;

        // A list follows the same rule for its own type, but its elements are replaced whole, each
        // with the type it had in the source.
        AssetReferenceList list(c.destination.type);
        AssetReferenceList sourceList(c.source.type);
        sourceList.Append(c.source);
        list = sourceList;
        EXPECT_EQ(list.type, c.expected.type) << c.name;
        EXPECT_EQ(list.At(0), c.source) << c.name;
    }
}

// A newly constructed reference has no earlier type to keep, so both fields come from the source,
// unlike in assignment.
TEST_F(AttributeTest, CopyConstructionCopiesBothFields)
{
    const AssetReference typed("a", "OgreMesh");
    AssetReference copy(typed);
    EXPECT_EQ(copy, typed);
    Attribute<AssetReference> attr(nullptr, "ref", typed);
    EXPECT_EQ(attr.Get(), typed);
}

TEST_F(AttributeTest, AssetReferenceTextAndBitStreamCarryTheReferenceAndKeepTheType)
{
    EC_TestAvatar avatar(nullptr);
    Attribute<AssetReference>& attr = avatar.appearanceRef;
    EXPECT_EQ(attr.TypeName(), "assetreference");
    EXPECT_EQ(attr.TypeId(), 11u);

    attr.FromString("avatars/jack.dae", AttributeChange::Default);
    // The text form holds only the reference; "Binary" is the type EC_TestAvatar gave the
    // attribute when it was constructed.
    EXPECT_EQ(attr.Get(), AssetReference("avatars/jack.dae", "Binary"));
    EXPECT_EQ(attr.ToString(), "avatars/jack.dae");

    Attribute<AssetReference> typedTarget(nullptr, "target", AssetReference("x", "OgreMesh"));
    // The source has the type "Binary", yet neither target receives it: the typed one keeps
    // "OgreMesh" and the untyped one stays without a type. The bit stream therefore carries the
    // reference only.
    EXPECT_EQ(ThroughBitStream(attr, typedTarget), AssetReference("avatars/jack.dae", "OgreMesh"));
    Attribute<AssetReference> untypedTarget(nullptr, "target");
    EXPECT_EQ(ThroughBitStream(attr, untypedTarget), AssetReference("avatars/jack.dae", ""));
}

TEST_F(AttributeTest, AssetReferenceFromVariantsAndScriptValues)
{
    QScriptEngine engine;
    // Registered before the cases are built, because toScriptValue uses the conversion known to
    // the engine at that moment.
    RegisterAssetReferenceScriptTypes(&engine);
    const AssetReference incoming("b.dae", "OgreMesh");
    struct Case
    {
        const char* name;
        QVariant variant;          // used when valid
        QScriptValue scriptValue;  // used otherwise
        QString expectedRef;
    };
    // A value that holds no reference, such as the string variant or the number 5, empties the
    // reference instead of leaving "old" in place. The type "Binary" survives in every case.
    const std::vector<Case> cases = {
        {"variant holding a reference", QVariant::fromValue(incoming), QScriptValue(), "b.dae"},
        {"variant of another kind", QVariant(QString("b.dae")), QScriptValue(), ""},
        {"script object", QVariant(), engine.toScriptValue(incoming), "b.dae"},
        {"script value wrapping a variant", QVariant(), engine.newVariant(QVariant::fromValue(incoming)), "b.dae"},
        {"script number", QVariant(), QScriptValue(&engine, 5), ""},
    };
    for (const Case& c : cases)
    {
        Attribute<AssetReference> attr(nullptr, "ref", AssetReference("old", "Binary"));
        if (c.variant.isValid())
            attr.FromQVariant(c.variant, AttributeChange::Default);
        else
            attr.FromScriptValue(c.scriptValue, AttributeChange::Default);
        EXPECT_EQ(attr.Get(), AssetReference(c.expectedRef, "Binary")) << c.name;
    }

    Attribute<AssetReference> attr(nullptr, "ref", incoming);
    // Unlike text and bit stream, the variant carries the type along with the reference.
    EXPECT_EQ(attr.ToQVariant().value<AssetReference>(), incoming);
    EXPECT_EQ(qscriptvalue_cast<AssetReference>(engine.toScriptValue(incoming)), incoming);
}

TEST_F(AttributeTest, CloneIsDetachedWithNameMetadataAndValue)
{
    // The attribute and its clone share this object by pointer, so it is declared first and
    // outlives both.
    AttributeMetadata metadata{"the avatar's file"};
    EC_TestAvatar avatar(nullptr);
    avatar.appearanceRef.SetMetadata(&metadata);
    avatar.appearanceRef.Set(AssetReference("a.dae"), AttributeChange::Default);
    // The original's flag has to be clear here, or the set flag on the clone below could simply
    // have been copied from it.
    ASSERT_FALSE(avatar.appearanceRef.ValueChanged());

    // Clone() hands over a new object that the caller has to delete.
    std::unique_ptr<IAttribute> clone(avatar.appearanceRef.Clone());
    auto* typed = dynamic_cast<Attribute<AssetReference>*>(clone.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->Owner(), nullptr);
    EXPECT_EQ(typed->Name(), "Appearance ref");
    EXPECT_EQ(typed->Metadata(), &metadata);
    EXPECT_EQ(typed->Get(), AssetReference("a.dae", "Binary"));
    EXPECT_TRUE(typed->ValueChanged());
    // The one hook run comes from Set() above; cloning does not notify the original's owner.
    EXPECT_EQ(avatar.changedFlags.size(), 1u);
}

TEST_F(AttributeTest, CopyValueTakesOnlyTheSameClass)
{
    EC_TestAvatar avatar(nullptr);
    Attribute<AssetReference> source(nullptr, "source", AssetReference("s.dae", "OgreMesh"));
    Attribute<QString> other(nullptr, "other", "text");

    // An attribute of another value type is ignored altogether: no conversion from its text and no
    // notification.
    avatar.appearanceRef.CopyValue(&other, AttributeChange::Default);
    EXPECT_EQ(avatar.appearanceRef.Get(), AssetReference("", "Binary"));
    EXPECT_TRUE(avatar.changedFlags.empty());

    avatar.appearanceRef.CopyValue(&source, AttributeChange::Default);
    // Copying follows the assignment rule, so the type stays "Binary" although the source has
    // "OgreMesh".
    EXPECT_EQ(avatar.appearanceRef.Get(), AssetReference("s.dae", "Binary"));
    EXPECT_EQ(avatar.changedFlags.size(), 1u);
}

TEST_F(AttributeTest, AssetReferencesCannotBeAnimated)
{
    EC_TestAvatar avatar(nullptr);
    Attribute<AssetReference> end(nullptr, "end", AssetReference("e.dae"));
    // The attribute is its own start value here. The call must leave it alone, skip the hook and
    // log one error.
    avatar.appearanceRef.Interpolate(&avatar.appearanceRef, &end, 0.5f, AttributeChange::Default);
    EXPECT_EQ(avatar.appearanceRef.Get(), AssetReference("", "Binary"));
    EXPECT_TRUE(avatar.changedFlags.empty());
    EXPECT_EQ(framework.Log().Lines(),
              QStringList{"Error: Attribute<AssetReference>::Interpolate invoked! AssetReference attributes cannot be animated!"});
}

TEST_F(AttributeTest, StringFormsRoundTripTrickyText)
{
    // The last text is spelled as UTF-8 escapes, so it does not depend on the encoding of the
    // source file.
    const QStringList texts = {"", "plain", "quote \" and 'apostrophe'", "<angle> & amp", "tab\tline\nreturn\r",
                               QString::fromUtf8("\xc3\xa4\xe2\x82\xac")};
    for (const QString& text : texts)
    {
        Attribute<QString> source(nullptr, "text", text);
        Attribute<QString> target(nullptr, "text");
        target.FromString(source.ToString(), AttributeChange::Default);
        EXPECT_EQ(target.Get(), text);
        EXPECT_EQ(ThroughBitStream(source, target), text);
        target.FromQVariant(source.ToQVariant(), AttributeChange::Default);
        EXPECT_EQ(target.Get(), text);
    }
    Attribute<QString> attr(nullptr, "text");
    EXPECT_EQ(attr.TypeName(), "string");
    EXPECT_EQ(attr.TypeId(), 1u);
}

TEST_F(AttributeTest, TransformFormsRoundTrip)
{
    // The value 3e-7 would turn into zero in a text form with six decimals, and 0.1 has no exact
    // binary form, so both put the text conversion to the test.
    const Transform value(float3(1.5f, -2.0f, 0.1f), float3(90.0f, 0.0f, -45.25f), float3(1.0f, 2.0f, 3e-7f));
    Attribute<Transform> source(nullptr, "placement", value);
    Attribute<Transform> target(nullptr, "placement");
    EXPECT_EQ(target.Get(), Transform());

    target.FromString(source.ToString(), AttributeChange::Default);
    EXPECT_EQ(target.Get(), value);
    // Reset before each further form, so that a read which does nothing cannot pass on the value
    // left by the one before.
    target.Set(Transform(), AttributeChange::Default);
    EXPECT_EQ(ThroughBitStream(source, target), value);
    target.Set(Transform(), AttributeChange::Default);
    target.FromQVariant(source.ToQVariant(), AttributeChange::Default);
    EXPECT_EQ(target.Get(), value);
    EXPECT_EQ(source.TypeName(), "transform");
    EXPECT_EQ(source.TypeId(), 16u);

    kNet::DataSerializer writer;
    source.ToBinary(writer);
    // Nine floats of 4 bytes each, with no count or header in front.
    EXPECT_EQ(writer.BytesFilled(), 36u);
}

TEST_F(AttributeTest, TransformRefusesBadInputAndInterpolatesLinearly)
{
    Attribute<Transform> attr(nullptr, "placement");
    // Three numbers where nine are needed: nothing is applied, not even the part that could be
    // read.
    attr.FromString("1,2,3", AttributeChange::Default);
    attr.FromQVariant(QVariant(5), AttributeChange::Default);
    EXPECT_EQ(attr.Get(), Transform());
    // The parentheses around the list are needed, as braces do not stop the macro from splitting
    // its arguments at commas.
    EXPECT_EQ(framework.Log().Lines(),
              (QStringList{"Error: Attribute<Transform>::FromString: Cannot read a transform from \"1,2,3\": "
                           "nine comma-separated numbers expected!",
                           "Error: Attribute<Transform>::FromQVariant: A variant of type int holds no transform!"}));

    // Halfway, each component is the mean of its two ends: position 2, 4, 6 gives 1, 2, 3, the
    // angle 90 gives 45 and scale 1 to 3 gives 2.
    Attribute<Transform> start(nullptr, "start", Transform(float3(0, 0, 0), float3(0, 0, 0), float3(1, 1, 1)));
    Attribute<Transform> end(nullptr, "end", Transform(float3(2, 4, 6), float3(90, 0, 0), float3(3, 3, 3)));
    attr.Interpolate(&start, &end, 0.5f, AttributeChange::Default);
    EXPECT_EQ(attr.Get(), Transform(float3(1, 2, 3), float3(45, 0, 0), float3(2, 2, 2)));
}

TEST_F(AttributeTest, AssetReferenceListFormsRoundTripAndKeepTheListType)
{
    AssetReferenceList value("OgreMaterial");
    value.Append(AssetReference("a.material"));
    // The blank, colon and slashes show that only the semicolon separates entries in the text
    // form.
    value.Append(AssetReference("local://b c.material"));
    Attribute<AssetReferenceList> source(nullptr, "materials", value);

    for (int form = 0; form < 3; ++form)
    {
        // A target with a type of its own in each round, so the source's "OgreMaterial" would show
        // if a form passed it on.
        Attribute<AssetReferenceList> target(nullptr, "materials", AssetReferenceList("Kept"));
        if (form == 0)
            target.FromString(source.ToString(), AttributeChange::Default);
        else if (form == 1)
            ThroughBitStream(source, target);
        else
            target.FromQVariant(source.ToQVariant(), AttributeChange::Default);
        // Stops the test on a wrong size, since the lines below read entries 0 and 1.
        ASSERT_EQ(target.Get().Size(), 2) << form;
        EXPECT_EQ(target.Get().At(0).ref, "a.material") << form;
        EXPECT_EQ(target.Get().At(1).ref, "local://b c.material") << form;
        EXPECT_EQ(target.Get().type, "Kept") << form;
    }
    EXPECT_EQ(source.ToString(), "a.material;local://b c.material");

    Attribute<AssetReferenceList> emptied(nullptr, "materials", value);
    // Empty text means a list without entries, not a list with one empty reference, and the list
    // keeps its type.
    emptied.FromString("", AttributeChange::Default);
    EXPECT_TRUE(emptied.Get().IsEmpty());
    EXPECT_EQ(emptied.Get().type, "OgreMaterial");
    EXPECT_EQ(emptied.TypeName(), "assetreferencelist");
    EXPECT_EQ(emptied.TypeId(), 12u);
}

TEST_F(AttributeTest, VariantsHoldingEqualReferencesCompareEqual)
{
    AssetReferenceList a;
    a.Append(AssetReference("x", "Binary"));
    AssetReferenceList b;
    b.Append(AssetReference("x", "Binary"));
    EXPECT_EQ(a, b);
    // Qt 5 compares custom types in variants by address unless comparators are registered for
    // them, and a and b are separate objects.
    EXPECT_EQ(QVariant::fromValue(a), QVariant::fromValue(b));
}
