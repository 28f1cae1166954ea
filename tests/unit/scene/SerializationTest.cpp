/*
 * Checks how a component is written to and read from its two stored forms, an XML element and a
 * bit stream. The XML tests go through SerializeTo, document text and DeserializeFrom, where
 * values are found by attribute name; the binary ones go through SerializeToBinary and
 * DeserializeFromBinary, where a count is followed by the values in attribute order. Neither form
 * stores the type of a reference, so that comes from the attribute being read into. Further tests
 * feed in wrong, short or oversized data and compare the log, the exception text and whatever
 * values were already applied. The last ones cover hooks that add attributes during a read and the
 * fixed order of the XML text.
 */
#include "framework/knet/DataDeserializer.h"
#include "framework/knet/DataSerializer.h"
#include "framework/knet/NetException.h"
#include "framework/scene/XmlDocumentWriter.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/scene/EC_TestAvatar.h"
#include "tests/unit/scene/EC_TestGrowing.h"
#include "tests/unit/scene/EC_TestMixed.h"
#include "tests/unit/scene/ScenePrinters.h"

#include <QDomNamedNodeMap>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace
{
// The helpers take the document from the caller because a QDomElement is only a handle into it, so
// the document has to stay in scope while the element is used.
class SerializationTest : public ::testing::Test
{
protected:
    // The component's element, serialized into a fresh document.
    static QDomElement Serialize(const IComponent& component, bool serializeTemporary, QDomDocument& doc)
    {
        // With a null parent element the component becomes the root of the document, which is why
        // documentElement() returns it.
        QDomElement none;
        component.SerializeTo(doc, none, serializeTemporary);
        return doc.documentElement();
    }

    // The element's attribute names, sorted, with their values.
    static QStringList XmlAttributes(const QDomElement& element)
    {
        QStringList result;
        const QDomNamedNodeMap map = element.attributes();
        for (int i = 0; i < map.count(); ++i)
            result << map.item(i).nodeName() + "=" + map.item(i).nodeValue();
        // Qt promises no order for a QDomNamedNodeMap, so the entries are sorted before they are
        // compared.
        result.sort();
        return result;
    }

    static QDomElement Parse(const QString& xml, QDomDocument& doc)
    {
        // Malformed XML marks the test as failed but does not stop it.
        EXPECT_TRUE(doc.setContent(xml));
        return doc.documentElement();
    }

    TestFramework framework;
};

// Reads the bytes into the component and returns the exception's text, or an empty string if the
// read went through. Values applied before the exception stay in the component for the caller to
// check.
std::string NetExceptionMessage(IComponent& component, const std::vector<u8>& bytes)
{
    kNet::DataDeserializer reader(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    try
    {
        component.DeserializeFromBinary(reader, AttributeChange::Default);
    }
    catch (const kNet::NetException& e)
    {
        return e.what();
    }
    return std::string();
}
} // namespace

TEST_F(SerializationTest, ElementCarriesTypeSyncAndOneChildPerAttribute)
{
    EC_TestAvatar avatar(nullptr);
    avatar.appearanceRef.Set(AssetReference("avatars/jack.dae"), AttributeChange::Disconnected);
    QDomDocument doc;
    const QDomElement element = Serialize(avatar, false, doc);

    EXPECT_EQ(element.tagName(), "component");
    // Name and temporary flag are absent: the component has no name and the caller did not ask for
    // the flag.
    EXPECT_EQ(XmlAttributes(element), (QStringList{"sync=true", "type=EC_VaroRarari"}));
    const QDomElement child = element.firstChildElement();
    EXPECT_EQ(child.tagName(), "attribute");
    EXPECT_EQ(XmlAttributes(child), (QStringList{"name=Appearance ref", "value=avatars/jack.dae"}));
    EXPECT_TRUE(child.nextSiblingElement().isNull());
}

TEST_F(SerializationTest, NameAndTemporaryAppearWhenSetOrAskedFor)
{
    EC_TestAvatar avatar(nullptr);
    avatar.SetName("body");
    avatar.SetReplicated(false);
    avatar.SetTemporary(true);
    QDomDocument doc;
    // With a parent element given, the component is added below it instead of becoming the root.
    QDomElement base = doc.createElement("entity");
    doc.appendChild(base);
    avatar.SerializeTo(doc, base, true);

    const QDomElement element = base.firstChildElement("component");
    EXPECT_EQ(XmlAttributes(element), (QStringList{"name=body", "sync=false", "temporary=true", "type=EC_VaroRarari"}));
}

TEST_F(SerializationTest, XmlRoundTripKeepsTrickyValuesAndTypes)
{
    EC_TestMixed source(nullptr);
    source.SetName("mixed \"one\"");
    // Quotes, angle brackets and the ampersand have to be escaped in an attribute value. XML
    // readers may turn a raw tab or line break into a blank, so these need care as well.
    source.text.Set("a \"quoted\" <tag> & 'x'\ttab\nline", AttributeChange::Disconnected);
    source.placement.Set(Transform(float3(1, 2, 3), float3(0.5f, 0, 0), float3(2, 2, 2)), AttributeChange::Disconnected);
    AssetReferenceList materials;
    materials.Append(AssetReference("a.material"));
    materials.Append(AssetReference("b.material"));
    source.materials.Set(materials, AttributeChange::Disconnected);
    source.mesh.Set(AssetReference("x<y>.mesh"), AttributeChange::Disconnected);

    QDomDocument doc;
    Serialize(source, false, doc);
    // The text is parsed into a second document, so the values really pass through escaping and
    // are not just taken from the nodes of the first.
    QDomDocument reparsed;
    QDomElement element = Parse(doc.toString(), reparsed);

    EC_TestMixed target(nullptr);
    target.DeserializeFrom(element, AttributeChange::Default);
    EXPECT_EQ(target.Name(), source.Name());
    EXPECT_EQ(target.text.Get(), source.text.Get());
    EXPECT_EQ(target.placement.Get(), source.placement.Get());
    EXPECT_EQ(target.materials.ToString(), "a.material;b.material");
    // The list and the mesh reference were set without a type; the types expected here are those
    // of the target's own attributes.
    EXPECT_EQ(target.materials.Get().type, "OgreMaterial");
    EXPECT_EQ(target.mesh.Get(), AssetReference("x<y>.mesh", "OgreMesh"));
}

TEST_F(SerializationTest, ReadingAnElementOfAnotherTypeChangesNothing)
{
    // Type names are compared exactly, including letter case: EC_VARORARARI differs from
    // EC_VaroRarari in case alone and is still refused. An empty type is no wildcard either.
    for (const char* type : {"ec_vararari", "EC_VARORARARI", "ec_vARORARARI", "", "EC_Other"})
    {
        EC_TestAvatar avatar(nullptr);
        avatar.SetName("kept");
        QDomDocument doc;
        QDomElement element = Parse(QString("<component type=\"%1\" name=\"new\"><attribute name=\"Appearance ref\" "
                                            "value=\"b.dae\"/></component>").arg(type),
                                    doc);
        avatar.DeserializeFrom(element, AttributeChange::Default);
        EXPECT_EQ(avatar.Name(), "kept") << type;
        EXPECT_EQ(avatar.appearanceRef.Get(), AssetReference("", "Binary")) << type;
        EXPECT_TRUE(avatar.changedFlags.empty()) << type;
    }
    // An element of another type is passed over silently, without a log line.
    EXPECT_TRUE(framework.Log().Lines().isEmpty());
}

TEST_F(SerializationTest, ReadingTakesTheNameAndTheFirstMatchingAttributeElementOnly)
{
    EC_TestMixed mixed(nullptr);
    mixed.SetName("old name");
    mixed.text.Set("kept", AttributeChange::Disconnected);
    QDomDocument doc;
    // Names are case-sensitive, so "Mesh" matches nothing, and of the two "mesh" elements the
    // first one counts. "materials" has no value and reads as empty text. The component element
    // has no name, which clears the old one, whereas the missing "text" element leaves that
    // attribute as it was.
    QDomElement element = Parse("<component type=\"EC_TestMixed\">"
                                "<attribute name=\"Mesh\" value=\"wrong case\"/>"
                                "<attribute name=\"mesh\" value=\"first.mesh\"/>"
                                "<attribute name=\"mesh\" value=\"second.mesh\"/>"
                                "<attribute name=\"materials\"/>"
                                "</component>",
                                doc);
    int notifications = 0;
    // Connected after the setup above, so only changes made by the read are counted.
    QObject::connect(&mixed, &IComponent::AttributeChanged, [&] { ++notifications; });
    mixed.DeserializeFrom(element, AttributeChange::Default);

    EXPECT_TRUE(mixed.Name().isEmpty());
    EXPECT_EQ(mixed.mesh.Get(), AssetReference("first.mesh", "OgreMesh"));
    EXPECT_TRUE(mixed.materials.Get().IsEmpty());
    EXPECT_EQ(mixed.text.Get(), "kept");
    // One for mesh and one for materials; the second "mesh" element and the untouched text
    // attribute cause none.
    EXPECT_EQ(notifications, 2);
}

TEST_F(SerializationTest, BitStreamIsACountAndTheValues)
{
    EC_TestAvatar avatar(nullptr);
    avatar.appearanceRef.Set(AssetReference("0123456789"), AttributeChange::Disconnected);
    kNet::DataSerializer writer;
    avatar.SerializeToBinary(writer);
    // One byte for the number of attributes, one for the string length and ten characters. The
    // type "Binary" is not written.
    ASSERT_EQ(writer.BytesFilled(), 12u);
    EXPECT_EQ(writer.GetData()[0], 1);
    EXPECT_EQ(writer.GetData()[1], 10);
    EXPECT_EQ(std::string(writer.GetData() + 2, 10), "0123456789");
}

TEST_F(SerializationTest, BitStreamRoundTripsAtAnOddBitOffset)
{
    EC_TestMixed source(nullptr);
    source.text.Set("text with \"quotes\"", AttributeChange::Disconnected);
    source.placement.Set(Transform(float3(1, 2, 3), float3(4, 5, 6), float3(7, 8, 9)), AttributeChange::Disconnected);
    source.mesh.Set(AssetReference("m.mesh"), AttributeChange::Disconnected);
    kNet::DataSerializer writer;
    // Three bits in front shift everything after them off the byte boundaries, so any code that
    // assumes whole bytes would fail.
    writer.AppendBits(0x5, 3);
    source.SerializeToBinary(writer);
    writer.AppendBits(0x3, 2);

    EC_TestMixed target(nullptr);
    kNet::DataDeserializer reader(writer.GetData(), writer.BytesFilled());
    EXPECT_EQ(reader.ReadBits(3), 0x5u);
    target.DeserializeFromBinary(reader, AttributeChange::Default);
    // Reading the two closing bits correctly proves that the component consumed exactly the bits
    // it wrote.
    EXPECT_EQ(reader.ReadBits(2), 0x3u);
    EXPECT_EQ(target.text.Get(), source.text.Get());
    EXPECT_EQ(target.placement.Get(), source.placement.Get());
    EXPECT_TRUE(target.materials.Get().IsEmpty());
    EXPECT_EQ(target.mesh.Get(), AssetReference("m.mesh", "OgreMesh"));
}

TEST_F(SerializationTest, WrongCountIsLoggedAndReadsNothingFurther)
{
    EC_TestAvatar avatar(nullptr);
    // The count says 2, but the component has one attribute. The rest would be a valid string of
    // length 3, so it is the count alone that causes the refusal.
    const char bytes[] = {2, 3, 'a', 'b', 'c'};
    kNet::DataDeserializer reader(bytes, sizeof(bytes));
    avatar.DeserializeFromBinary(reader, AttributeChange::Default);
    EXPECT_EQ(framework.Log().Lines(), QStringList{"Error: Wrong number of attributes in DeserializeFromBinary!"});
    // Only the count byte has been consumed; the string after it is left in the stream.
    EXPECT_EQ(reader.BytePos(), 1u);
    EXPECT_EQ(avatar.appearanceRef.Get(), AssetReference("", "Binary"));
    EXPECT_TRUE(avatar.changedFlags.empty());
}

TEST_F(SerializationTest, TruncatedStreamThrowsAfterApplyingWhatWasRead)
{
    EC_TestAvatar empty(nullptr);
    // With no data at all, even the count cannot be read, so the hook never runs.
    EXPECT_EQ(NetExceptionMessage(empty, {}), "Not enough bits left in DataDeserializer::ReadBits!");
    EXPECT_TRUE(empty.changedFlags.empty());

    EC_TestMixed mixed(nullptr);
    // Count 4, the text "hi", then a transform cut short after one float.
    const std::vector<u8> bytes = {4, 2, 'h', 'i', 0, 0, 0x80, 0x3F, 0};
    // The four bytes after "hi" make up the first float, 1.0 in little-endian order. One byte is
    // left for the second, which needs four, and there the read throws.
    EXPECT_EQ(NetExceptionMessage(mixed, bytes), "Not enough bits left in DataDeserializer::ReadBits!");
    EXPECT_EQ(mixed.text.Get(), "hi");
    // The transform is applied whole or not at all: the float already read does not reach the
    // attribute, while the text before it stays.
    EXPECT_EQ(mixed.placement.Get(), Transform());

    EC_TestAvatar shortString(nullptr);
    // The string claims 10 characters and 2 follow. ReadString checks this itself, hence a message
    // different from the one above.
    EXPECT_EQ(NetExceptionMessage(shortString, {1, 10, 'a', 'b'}), "Not enough bytes left in DataDeserializer::ReadString!");
    EXPECT_EQ(shortString.appearanceRef.Get(), AssetReference("", "Binary"));
}

TEST_F(SerializationTest, ReceivedControlCharactersBecomeBlanks)
{
    EC_TestAvatar avatar(nullptr);
    // The string has a length of 7, so the zero byte inside does not end it. The zero byte and
    // 0x1B become blanks, while tab, line feed and carriage return are kept, and the length
    // remains 7.
    const char bytes[] = {1, 7, 'a', 0x00, 'b', 0x1B, '\t', '\n', '\r'};
    kNet::DataDeserializer reader(bytes, sizeof(bytes));
    avatar.DeserializeFromBinary(reader, AttributeChange::Default);
    EXPECT_EQ(avatar.appearanceRef.Get().ref, "a b \t\n\r");
}

TEST_F(SerializationTest, OverLongReferenceIsReportedAndTheStreamStaysReadable)
{
    EC_TestMixed source(nullptr);
    // A string's length is stored in one byte, so of these 300 characters the first 255 are
    // written and the loss is logged once.
    source.mesh.Set(AssetReference(QString(300, 'm')), AttributeChange::Disconnected);
    kNet::DataSerializer writer;
    source.SerializeToBinary(writer);
    EXPECT_EQ(framework.Log().LinesStartingWith("Error: DataSerializer::AddString: A string of 300 bytes").size(), 1);

    EC_TestMixed target(nullptr);
    kNet::DataDeserializer reader(writer.GetData(), writer.BytesFilled());
    target.DeserializeFromBinary(reader, AttributeChange::Default);
    EXPECT_EQ(target.mesh.Get().ref, QString(255, 'm'));
    // The length written matches the shortened text, so the reader ends exactly at the end of the
    // stream.
    EXPECT_EQ(reader.BitsLeft(), 0u);
}

TEST_F(SerializationTest, MoreValuesThanTheCountHoldsWriteAWellFormedEmptyForm)
{
    EC_TestAvatar avatar(nullptr);
    // Declared after the avatar and therefore destroyed before it, so the attributes go while
    // their owner still exists.
    std::vector<std::unique_ptr<Attribute<QString>>> members;
    // Adds 255 attributes to the one the avatar already has, which makes 256, one more than a
    // single count byte can express.
    for (int i = 1; i < 256; ++i)
        members.push_back(std::make_unique<Attribute<QString>>(&avatar, "extra"));
    kNet::DataSerializer writer;
    avatar.SerializeToBinary(writer);
    EXPECT_EQ(framework.Log().Lines(),
              QStringList{"Error: IComponent::SerializeToBinary: A component of type EC_VaroRarari has 256 attributes; "
                          "the bit-stream form holds at most 255, no values written!"});
    // Just the count byte, with the value zero. A count that wrapped round and was followed by 256
    // values would leave a reader unable to find the end.
    ASSERT_EQ(writer.BytesFilled(), 1u);
    EXPECT_EQ(writer.GetData()[0], 0);
}

TEST_F(SerializationTest, AHookThatAddsAttributesWhileValuesAreReadIsSafe)
{
    // Each operation notifies per attribute; the first hook run reallocates the slots.
    struct Case
    {
        const char* name;
        std::function<void(EC_TestGrowing&)> run;
    };
    const Case cases[] = {
        {"whole-component change", [](EC_TestGrowing& c) { c.ComponentChanged(AttributeChange::Replicate); }},
        {"XML",
         [](EC_TestGrowing& c) {
             QDomDocument doc;
             QDomElement element = Parse("<component type=\"EC_TestGrowing\"><attribute name=\"first\" value=\"a\"/>"
                                         "<attribute name=\"second\" value=\"b\"/></component>",
                                         doc);
             c.DeserializeFrom(element, AttributeChange::Replicate);
         }},
        {"bit stream",
         [](EC_TestGrowing& c) {
             // Count 2, then two strings of length 1. The count has to match the two attributes
             // the component has when the read begins, not the 66 it has after the first hook run.
             const std::vector<u8> bytes = {2, 1, 'a', 1, 'b'};
             kNet::DataDeserializer reader(reinterpret_cast<const char*>(bytes.data()), bytes.size());
             c.DeserializeFromBinary(reader, AttributeChange::Replicate);
             EXPECT_EQ(reader.BitsLeft(), 0u);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EC_TestGrowing component(nullptr);
        c.run(component);
        EXPECT_TRUE(component.grown);
        // The two members and the 64 attributes added by the first hook run; later runs add none.
        EXPECT_EQ(component.NumAttributes(), 66);
        // The whole-component change carries no values, so there is nothing to compare in that
        // case.
        if (std::string(c.name) != "whole-component change")
        {
            EXPECT_EQ(component.first.Get(), "a");
            EXPECT_EQ(component.second.Get(), "b");
        }
        // At least one run for each of the two original attributes. A lower bound leaves open
        // whether the attributes added on the way cause further runs.
        EXPECT_GE(component.hookRuns, 2);
    }
    EXPECT_TRUE(framework.Log().Lines().isEmpty()) << framework.Log().Lines().join("\n").toStdString();
}

TEST_F(SerializationTest, XmlTextListsAttributesInTheDocumentedOrderEveryTime)
{
    EC_TestMixed component(nullptr);
    component.SetName("body & <soul>");
    component.text.Set("\"quoted\"", AttributeChange::Disconnected);
    // Component attributes come as type, name, sync, temporary and the child elements in the order
    // of the component's attributes. Each level is indented by one blank, and the default
    // transform is written as zeros with a scale of 1.
    const QString expected =
        "<scene>\n"
        " <entity id=\"1\" sync=\"true\">\n"
        "  <component type=\"EC_TestMixed\" name=\"body &amp; &lt;soul&gt;\" sync=\"true\" temporary=\"false\">\n"
        "   <attribute name=\"text\" value=\"&quot;quoted&quot;\"/>\n"
        "   <attribute name=\"placement\" value=\"0,0,0,0,0,0,1,1,1\"/>\n"
        "   <attribute name=\"materials\" value=\"\"/>\n"
        "   <attribute name=\"mesh\" value=\"\"/>\n"
        "  </component>\n"
        " </entity>\n"
        "</scene>";
    // Qt's DOM orders attributes by a hash whose seed is new each time it is reset.
    for (int run = 0; run < 20; ++run)
    {
        // The value -1 makes Qt choose a new random seed. Twenty runs make it unlikely that an
        // order which depends on the hash matches every time by luck.
        qSetGlobalQHashSeed(-1);
        QDomDocument doc;
        QDomElement scene = doc.createElement("scene");
        doc.appendChild(scene);
        QDomElement entity = doc.createElement("entity");
        // Set in the opposite order to the expected text, where id comes before sync, so keeping
        // the order of insertion would not be enough.
        entity.setAttribute("sync", "true");
        entity.setAttribute("id", "1");
        scene.appendChild(entity);
        component.SerializeTo(doc, entity, true);
        // Stops at the first run that differs, and std::string lets the test framework print both
        // texts readably.
        ASSERT_EQ(XmlDocumentWriter::ToText(doc).toStdString(), expected.toStdString()) << "run " << run;
    }
}
