// The streaming metadata pre-scan: tables of small documents for the reading rules, and
// Qt's DOM reading as the oracle for texts, attribute values, lines and columns.
#include "importer/collada/ColladaMetadataReader.h"
#include "tests/support/QtPrinters.h"

#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

namespace
{
typedef ColladaMetadataReader::Result Result;

// The outcome of one read, kept after the reader itself is gone: what Read returned and the
// metadata it left behind.
struct Scan
{
    bool wellFormed = false;
    Result result;
};

// The bytes are taken by value because QBuffer works on a QByteArray it does not own; the
// parameter outlives the buffer. Metadata is fetched even when Read fails, so that a test can
// check that a failed read left nothing in it.
Scan ScanBytes(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ColladaMetadataReader reader;
    Scan scan;
    scan.wellFormed = reader.Read(buffer);
    scan.result = reader.Metadata();
    return scan;
}

Scan ScanText(const QString& text)
{
    return ScanBytes(text.toUtf8());
}

// QString::arg writes numbers with up to six significant digits and no trailing zeros, so -2e1
// appears as "-20" and .5 as "0.5". Expected strings have to use that form.
QString ToText(const float3& v)
{
    return QStringLiteral("%1,%2,%3").arg(v.x).arg(v.y).arg(v.z);
}

// The result in one line, only the fields the document set.
QString Summary(const Result& result)
{
    // A field that is not set adds no part, so an empty summary means that the document set
    // nothing. A field set to an empty text still shows, as "exporter=[]". Clips read
    // name:start+duration, so "walk:1+2.5" ends at 3.5.
    QStringList parts;
    if (result.exporter)
        parts << "exporter=[" + *result.exporter + "]";
    if (result.upAxis)
        parts << "up=" + ToText(*result.upAxis);
    if (result.position)
        parts << "pos=" + ToText(*result.position);
    if (result.rotation)
        parts << "rot=" + ToText(*result.rotation);
    if (result.scale)
        parts << "scale=" + ToText(*result.scale);
    QStringList clips;
    for (const AnimationClip& clip : result.clips)
        clips << QStringLiteral("%1:%2+%3").arg(clip.name).arg(clip.start).arg(clip.duration);
    if (!clips.isEmpty())
        parts << "clips=" + clips.join(';');
    return parts.join(' ');
}

// Messages as log lines would show them, without the position (checked against the DOM below).
QStringList Messages(const Result& result)
{
    static const QRegularExpression position(QStringLiteral(" at line \\d+ column \\d+$"));
    QStringList lines;
    for (const ColladaMetadataReader::Message& message : result.messages)
    {
        // Any channel other than error and warning is shown as "D ", so the letter alone does not
        // prove which channel it was.
        const char* level = message.channel == LogChannelError ? "E " : message.channel == LogChannelWarning ? "W " : "D ";
        lines << level + QString(message.text).remove(position).remove(QStringLiteral("[VelquorVadaRuravIzizod]: "));
    }
    return lines;
}

// This and the two helpers below put a body exactly where the reader looks for it. Cases about
// wrong places or repeated containers write out more of the document themselves.
QString Halvane(const QString& body)
{
    return "<COLLADA><halvane>" + body + "</halvane></COLLADA>";
}

QString Clips(const QString& body)
{
    return Halvane("<halvane_animations>" + body + "</halvane_animations>");
}

QString Asset(const QString& body)
{
    return "<COLLADA><asset>" + body + "</asset></COLLADA>";
}

// One row of a table: the document, and what Summary and Messages must return for it. The messages
// are compared in order, and an empty list demands that there are none.
struct Case
{
    const char* name;
    QString document;
    QString summary;
    QStringList messages;
};

// The message texts the tables expect, with the level letter that Messages puts in front. Those
// with "%1" take the attribute name through arg; Found is continued with the clip's values.
const QString ValidFormat = "E XML element \"halvane_transform\" has invalid \"%1\" value. Valid format: \"x,y,z\"";
const QString InvalidParts = "E XML element \"halvane_transform\" has invalid double value(s) for \"%1\"";
const QString Missing = "W XML element \"halvane_animation\" is missing one of the needed attributes: \"name\", "
                        "\"start\" and \"end\" or \"duration\"";
const QString InvalidClipNumber = "E XML element \"halvane_animation\" has invalid double value for \"%1\"";
const QString Found = "D Found collada file Halvane animation information: ";

// Each document here must count as well formed, even when its values are rejected: a bad value
// gives a message, not a failed read. The checks do not abort, so one run reports all failing
// rows, each under its name.
void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Scan scan = ScanText(c.document);
        EXPECT_TRUE(scan.wellFormed);
        EXPECT_EQ(Summary(scan.result), c.summary);
        EXPECT_EQ(Messages(scan.result), c.messages);
    }
}
} // namespace

// Covers how the three vectors are split and converted, and which element they are taken from. The
// container has to be the first of its name directly below the document element, while the
// transform may lie at any depth inside it.
TEST(ColladaMetadataReader, TransformValues)
{
    // Empty parts are dropped before counting, blank ones are not: "1,,2,3" gives 1,2,3, while "1,
    // ,2" has three parts of which one is no number. Fewer than three parts leave the field unset;
    // a bad number among three sets it to its default, 0,0,0 or 1,1,1 for scale, instead of
    // keeping the good parts. A fourth part is ignored. Messages follow the order position,
    // rotation, scale, whatever the order of the attributes.
    RunCases({
        {"blanks around commas", Halvane("<halvane_transform position=' 1 , 2 , 3 '/>"), "pos=1,2,3", {}},
        {"doubled comma", Halvane("<halvane_transform position='1,,2,3'/>"), "pos=1,2,3", {}},
        {"four numbers", Halvane("<halvane_transform rotation='1,2,3,4'/>"), "rot=1,2,3", {}},
        {"number forms", Halvane("<halvane_transform scale='+1.5,-2e1,.5'/>"), "scale=1.5,-20,0.5", {}},
        {"two numbers keep the field", Halvane("<halvane_transform position='1,2'/>"), "",
         {ValidFormat.arg("position")}},
        {"a letter resets the field", Halvane("<halvane_transform scale='1,x,1'/>"), "scale=1,1,1",
         {InvalidParts.arg("scale")}},
        {"a blank part is no number", Halvane("<halvane_transform position='1, ,2'/>"), "pos=0,0,0",
         {InvalidParts.arg("position")}},
        {"infinity is no number", Halvane("<halvane_transform rotation='inf,0,0'/>"), "rot=0,0,0",
         {InvalidParts.arg("rotation")}},
        {"fields in order position, rotation, scale",
         Halvane("<halvane_transform scale='1' rotation='a,b,c' position='1,2,3'/>"), "pos=1,2,3 rot=0,0,0",
         {InvalidParts.arg("rotation"), ValidFormat.arg("scale")}},
        {"two elements: warning first, the first is used",
         Halvane("<halvane_transform position='1,2'/><x><halvane_transform position='x,y,z' scale='3,3,3'/></x>"), "",
         {"W More than one \"halvane_transform\" XML elements found, using first.", ValidFormat.arg("position")}},
        {"any depth below the container", Halvane("<a><b><halvane_transform position='4,5,6'/></b></a>"),
         "pos=4,5,6", {}},
        {"container not a child of the document element",
         "<COLLADA><x><halvane><halvane_transform position='1,2,3'/></halvane></x></COLLADA>", "", {}},
        {"second container ignored",
         "<COLLADA><halvane/><halvane><halvane_transform position='1,2,3'/></halvane></COLLADA>", "", {}},
        {"document element not COLLADA", "<collada><halvane><halvane_transform position='1,2,3'/></halvane></collada>",
         "", {}},
        {"a prefixed document element is not COLLADA",
         "<c:COLLADA xmlns:c='u'><halvane><halvane_transform position='1,2,3'/></halvane></c:COLLADA>", "", {}},
    });
}

// A clip needs a name, a start, and an end or a duration. Each rejected clip gives one message and
// is left out, and the clips after it are still read.
TEST(ColladaMetadataReader, ClipRules)
{
    // An end takes precedence over a duration: start 1, end 2, duration 9 gives a duration of 1.
    // Zero length is accepted, negative length is not. Clips may be nested, and an outer one comes
    // before those inside it. Messages are not purely in document order, since those of the
    // transform come first even when its element follows the list.
    RunCases({
        {"by end", Clips("<halvane_animation name='walk' start='1' end='3.5'/>"), "clips=walk:1+2.5",
         {Found + "name=walk start=1 duration=2.5"}},
        {"by duration", Clips("<halvane_animation name='walk' start='1' duration='2'/>"), "clips=walk:1+2",
         {Found + "name=walk start=1 duration=2"}},
        {"end wins over duration", Clips("<halvane_animation name='a' start='1' end='2' duration='9'/>"),
         "clips=a:1+1", {Found + "name=a start=1 duration=1"}},
        {"end equal to start", Clips("<halvane_animation name='a' start='2' end='2'/>"), "clips=a:2+0",
         {Found + "name=a start=2 duration=0"}},
        {"zero duration", Clips("<halvane_animation name='a' start='2' duration='0'/>"), "clips=a:2+0",
         {Found + "name=a start=2 duration=0"}},
        {"end before start", Clips("<halvane_animation name='a' start='2' end='1'/>"), "",
         {"E Animation end was detected to be less than start time, invalid definition,"}},
        {"negative duration", Clips("<halvane_animation name='a' start='2' duration='-0.5'/>"), "",
         {"E Animation duration was detected to be negative number,"}},
        {"name trimmed", Clips("<halvane_animation name=' \twalk  ' start='0' end='1'/>"), "clips=walk:0+1",
         {Found + "name=walk start=0 duration=1"}},
        {"blank name", Clips("<halvane_animation name='   ' start='0' end='1'/>"), "",
         {"E XML element \"halvane_animation\" has empty string value for \"name\""}},
        {"no name", Clips("<halvane_animation start='0' end='1'/>"), "", {Missing}},
        {"no start", Clips("<halvane_animation name='a' end='1'/>"), "", {Missing}},
        {"neither end nor duration", Clips("<halvane_animation name='a' start='0'/>"), "", {Missing}},
        {"start not a number", Clips("<halvane_animation name='a' start='0x10' end='1'/>"), "",
         {InvalidClipNumber.arg("start")}},
        {"end not a number", Clips("<halvane_animation name='a' start='0' end='1s'/>"), "",
         {InvalidClipNumber.arg("end")}},
        {"duration empty", Clips("<halvane_animation name='a' start='0' duration=''/>"), "",
         {InvalidClipNumber.arg("duration")}},
        {"NaN is no clip time", Clips("<halvane_animation name='a' start='nan' end='1'/>"), "",
         {InvalidClipNumber.arg("start")}},
        {"number forms", Clips("<halvane_animation name='a' start=' 1e1' end='12.5 '/>"), "clips=a:10+2.5",
         {Found + "name=a start=10 duration=2.5"}},
        {"six significant digits", Clips("<halvane_animation name='a' start='0.1234567' duration='1234567'/>"),
         "clips=a:0.123457+1.23457e+06", {Found + "name=a start=0.123457 duration=1.23457e+06"}},
        {"document order at any depth, bad ones skipped",
         Clips("<halvane_animation name='b' start='0' end='1'><halvane_animation name='c' start='1' end='2'/>"
               "</halvane_animation><g><halvane_animation name='x'/><halvane_animation name='a' start='2' end='3'/></g>"),
         "clips=b:0+1;c:1+1;a:2+1",
         {Found + "name=b start=0 duration=1", Found + "name=c start=1 duration=1", Missing,
          Found + "name=a start=2 duration=1"}},
        {"list not a child of the container",
         Halvane("<g><halvane_animations><halvane_animation name='a' start='0' end='1'/></halvane_animations></g>"), "",
         {}},
        {"clip outside the list", Halvane("<halvane_animation name='a' start='0' end='1'/>"), "", {}},
        {"only the first list",
         Halvane("<halvane_animations/><halvane_animations><halvane_animation name='a' start='0' end='1'/>"
                 "</halvane_animations>"),
         "", {}},
        {"transform messages come before clip messages",
         Halvane("<halvane_animations><halvane_animation name='a'/></halvane_animations>"
                 "<halvane_transform position='1'/>"),
         "", {ValidFormat.arg("position"), Missing}},
    });
}

// The tool's text is kept with its blanks, whereas the up axis must match as a whole word, in
// either case: " Y_UP " sets nothing and gives no message.
TEST(ColladaMetadataReader, AssetValues)
{
    // The first element of a name is used even if its value is useless, so a valid up_axis after a
    // bogus one is not tried. The tool's text includes that of nested elements, hence "one" and
    // "two" give "onetwo". An empty tool element sets an empty exporter, which differs from
    // leaving it unset.
    RunCases({
        {"text unchanged", Asset("<contributor><authoring_tool> Tool 2.0 </authoring_tool></contributor>"),
         "exporter=[ Tool 2.0 ]", {}},
        {"up axis in capitals", Asset("<up_axis>Y_UP</up_axis>"), "up=0,1,0", {}},
        {"x and z", Asset("<up_axis>x_up</up_axis>"), "up=1,0,0", {}},
        {"z mixed case", Asset("<up_axis>Z_Up</up_axis>"), "up=0,0,1", {}},
        {"blanks around the word", Asset("<up_axis> Y_UP </up_axis>"), "", {}},
        {"other word", Asset("<up_axis>up</up_axis>"), "", {}},
        {"only the first up axis counts", Asset("<up_axis>bogus</up_axis><up_axis>Z_UP</up_axis>"), "", {}},
        {"first tool in document order",
         Asset("<a><authoring_tool>one<authoring_tool>two</authoring_tool></authoring_tool></a>"
               "<authoring_tool>three</authoring_tool>"),
         "exporter=[onetwo]", {}},
        {"empty tool element", Asset("<authoring_tool/>"), "exporter=[]", {}},
        {"no asset element", "<COLLADA><x><authoring_tool>t</authoring_tool></x></COLLADA>", "", {}},
        {"asset not a child of the document element",
         "<COLLADA><x><asset><up_axis>Y_UP</up_axis></asset></x></COLLADA>", "", {}},
        {"only the first asset", "<COLLADA><asset/><asset><up_axis>Y_UP</up_axis></asset></COLLADA>", "", {}},
        {"all three parts",
         "<COLLADA><halvane><halvane_transform position='1,2,3'/><halvane_animations>"
         "<halvane_animation name='a' start='0' end='1'/></halvane_animations></halvane>"
         "<asset><authoring_tool>T</authoring_tool><up_axis>Z_UP</up_axis></asset></COLLADA>",
         "exporter=[T] up=0,0,1 pos=1,2,3 clips=a:0+1", {Found + "name=a start=0 duration=1"}},
    });
}

// Text as Qt's DOM reading has it: runs of blanks between markup dropped, references,
// CDATA and line breaks kept as they are.
TEST(ColladaMetadataReader, TextAsTheDomReadsIt)
{
    // A run is dropped only if it is blank after its references are decoded: "  &amp;  " keeps all
    // its blanks, while " &#32; " vanishes. In the first row the comment and <b/> cut the text
    // into " ", " a " and " ", of which just the middle one stays. CDATA is not part of the run
    // around it, so a blank one is kept. Attribute values keep tabs and line breaks too, unlike
    // those of ColladaMarkupScanner, which turns them into spaces.
    RunCases({
        {"blank runs between markup dropped", Asset("<authoring_tool> <!-- c --> a <b/> </authoring_tool>"),
         "exporter=[ a ]", {}},
        {"references join their run", Asset("<authoring_tool>  &amp;  </authoring_tool>"), "exporter=[  &  ]", {}},
        {"a run of blank character references is dropped", Asset("<authoring_tool> &#32; </authoring_tool>"),
         "exporter=[]", {}},
        {"blank CDATA kept", Asset("<authoring_tool> <![CDATA[ ]]> </authoring_tool>"), "exporter=[ ]", {}},
        {"line ends kept as written", Asset("<authoring_tool>a\r\nb\rc</authoring_tool>"), "exporter=[a\r\nb\rc]", {}},
        {"undeclared entity dropped", Asset("<authoring_tool>a &nbsp;b</authoring_tool>"), "exporter=[a b]", {}},
        {"declared entity", "<!DOCTYPE COLLADA [<!ENTITY v '2.0'>]>" + Asset("<authoring_tool>T &v;</authoring_tool>"),
         "exporter=[T 2.0]", {}},
        {"attribute blanks kept",
         Clips("<halvane_animation name='a\tb\nc' start='0' end='1'/>"), "clips=a\tb\nc:0+1",
         {Found + "name=a\tb\nc start=0 duration=1"}},
        {"attribute references", Clips("<halvane_animation name='&lt;&#65;&quot;&apos;&gt;' start='0' end='1'/>"),
         "clips=<A\"'>:0+1", {Found + "name=<A\"'> start=0 duration=1"}},
    });
}

// An error anywhere in the document, even after its end tag, must discard all that was read before
// it, messages included.
TEST(ColladaMetadataReader, NotWellFormedChangesNothing)
{
    // This start lacks its closing tag so that each case can end it differently. It holds an up
    // axis and a position with too few numbers, so values or messages that survive a failed read
    // would be seen.
    const QString good = "<COLLADA><asset><up_axis>Y_UP</up_axis></asset><halvane><halvane_transform position='1'/>"
                         "</halvane>";
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"empty file", ""},
        {"not XML", "solid cube\nfacet normal 0 0 1\n"},
        {"unclosed document element", (good).toUtf8()},
        {"mismatched end tag", (good + "</collada>").toUtf8()},
        {"element after the document element", (good + "</COLLADA><COLLADA/>").toUtf8()},
        {"text after the document element", (good + "</COLLADA>junk").toUtf8()},
        {"unfinished comment after the document element", (good + "</COLLADA><!-- c").toUtf8()},
        {"cut inside a character", (good + "</COLLADA>\xc3").toUtf8()},
        {"unquoted attribute", "<COLLADA><halvane><halvane_transform position=1,2,3/></halvane></COLLADA>"},
        {"only a declaration", "<?xml version=\"1.0\"?>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        const Scan scan = ScanBytes(c.second);
        EXPECT_FALSE(scan.wellFormed);
        EXPECT_EQ(Summary(scan.result), "");
        EXPECT_TRUE(scan.result.messages.isEmpty());
    }
    // What may follow the document element.
    const Scan tail = ScanText(good + "</COLLADA>\n<!-- c -->\r\n<?pi x?> \n");
    // The same start now takes effect, since comments, processing instructions and blanks may
    // follow the document element. Its position has one number and stays unset, which leaves the
    // up axis alone in the summary.
    EXPECT_TRUE(tail.wellFormed);
    EXPECT_EQ(Summary(tail.result), "up=0,1,0");
}

TEST(ColladaMetadataReader, DecodesUtf8WhateverTheDeclarationSays)
{
    // The two bytes are one character in UTF-8 but would be two in ISO-8859-1, so obeying the
    // declaration in the first prolog would change the exporter. The second prolog is a byte order
    // mark, which must not make the document malformed.
    const QByteArray body = "<COLLADA><asset><authoring_tool>\xc3\xa9</authoring_tool></asset></COLLADA>";
    for (const QByteArray& prolog : {QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"),
                                     QByteArray("\xef\xbb\xbf"), QByteArray()})
    {
        const Scan scan = ScanBytes(prolog + body);
        EXPECT_TRUE(scan.wellFormed);
        EXPECT_EQ(Summary(scan.result), QString::fromUtf8("exporter=[\xc3\xa9]"));
    }
}

TEST(ColladaMetadataReader, PositionIsThatOfTheElement)
{
    // Qt's DOM places a non-empty element after the '>' of its start tag and an empty one
    // before the '>' of its "/>"; lines and columns count from 1 and 0.
    const Scan scan = ScanText("<COLLADA>\n<halvane>\n  <halvane_transform position='1'/>\n"
                               "<halvane_animations>\t<halvane_animation\nname=''></halvane_animation>"
                               "</halvane_animations></halvane></COLLADA>");
    // Stops the test if the count is wrong, because the lines below index into the list.
    ASSERT_EQ(scan.result.messages.size(), 2);
    // The two blanks, the name, the space and position='1' take 33 characters and the "/" is the
    // 34th, so the column is the one before the '>'.
    EXPECT_TRUE(scan.result.messages[0].text.endsWith(" at line 3 column 34")) << qPrintable(scan.result.messages[0].text);
    EXPECT_TRUE(scan.result.messages[1].text.endsWith(" at line 5 column 8")) << qPrintable(scan.result.messages[1].text);
}

namespace
{
QString FixtureText()
{
    QFile file(VELQUOR_FIXTURES_DIR "/metadata_layout.dae");
    // A fatal assertion cannot be used in a function that returns a value. If the file cannot be
    // opened, the failure is recorded here and the text is empty.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// What Qt 5.15's DOM reading (setContent of the UTF-8 text, no namespace processing) finds
// in a document: the text of the first authoring_tool below asset, the names of the clips
// marked valid, and the positions of the first transform element and of the other clips,
// in document order.
struct DomOracle
{
    QString exporter;
    QStringList validNames;
    QStringList positions;

    // Copies what it needs out of the document as strings, so the DOM tree can go when the
    // constructor ends.
    explicit DomOracle(const QString& text)
    {
        QDomDocument document;
        EXPECT_TRUE(document.setContent(text, false));
        const QDomElement root = document.documentElement();
        exporter = root.firstChildElement("asset").elementsByTagName("authoring_tool").item(0).toElement().text();
        const QDomElement halvane = root.firstChildElement("halvane");
        // Exactly one position is listed for the transform, and it comes first. A text checked
        // against this oracle must therefore draw exactly one message with a position from its
        // first transform, as the reader reports the transform before the clips.
        positions << Position(halvane.elementsByTagName("halvane_transform").item(0));
        const QDomNodeList clips = halvane.firstChildElement("halvane_animations").elementsByTagName("halvane_animation");
        for (int i = 0; i < clips.count(); ++i)
        {
            const QDomElement clip = clips.item(i).toElement();
            // The "expect" attribute is a mark for this test. A clip without the value "valid"
            // must draw exactly one message that ends in its position. Names are trimmed here
            // because the reader trims them as well.
            if (clip.attribute("expect") == "valid")
                validNames << clip.attribute("name").trimmed();
            else
                positions << Position(clip);
        }
    }

    static QString Position(const QDomNode& node)
    {
        // The wording has to match the end of the reader's messages, as the two are compared as
        // strings.
        return QStringLiteral("line %1 column %2").arg(node.lineNumber()).arg(node.columnNumber());
    }
};

// Checks the reader against the DOM for the exporter, clip names and positions; vectors, the up
// axis and clip times are not compared. A fatal assertion here leaves just this function, so a
// caller's loop goes on with its next document.
void ExpectAsDom(const QString& text)
{
    const DomOracle dom(text);
    const Scan scan = ScanText(text);
    ASSERT_TRUE(scan.wellFormed);
    ASSERT_TRUE(scan.result.exporter.has_value());
    EXPECT_EQ(*scan.result.exporter, dom.exporter);
    QStringList names;
    for (const AnimationClip& clip : scan.result.clips)
        names << clip.name;
    EXPECT_EQ(names, dom.validNames);
    static const QRegularExpression position(QStringLiteral("line \\d+ column \\d+$"));
    QStringList positions;
    for (const ColladaMetadataReader::Message& message : scan.result.messages)
    {
        const QRegularExpressionMatch match = position.match(message.text);
        // Messages without a position at their end are passed over. Those of accepted clips have
        // to be among them, since the oracle lists no position for such clips.
        if (match.hasMatch())
            positions << match.captured();
    }
    EXPECT_EQ(positions, dom.positions);
}

// Expects a text whose lines end in a bare '\n'; a CR LF already present would become CR CR LF.
QString WithLineEnds(QString text, const QString& lineEnd)
{
    return text.replace(QLatin1Char('\n'), lineEnd);
}
} // namespace

TEST(ColladaMetadataReader, FixtureReadsAsTheDomReadsIt)
{
    const QString text = FixtureText();
    const Scan scan = ScanText(text);
    // Pins the values that the comparison with the DOM does not cover, such as the up axis, the
    // scale and the clip times.
    EXPECT_EQ(Summary(scan.result), QString::fromUtf8("exporter=[\n\t\t\tExporter & \"friends\" <v2>  line two \xe2\x98\xba\n\t\t]"
                                                      " up=0,1,0 scale=2,2,2 clips=Walk\tcycle\n two:0+1.5;Jump:1+0.5;Spin:3+0"));
    EXPECT_EQ(scan.result.messages.size(), 11);
    for (const QString& lineEnd : {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r")})
    {
        SCOPED_TRACE(lineEnd == "\n" ? "LF" : lineEnd == "\r" ? "CR" : "CR LF");
        // The DOM reads the same converted text, so the reader has to agree with Qt on both the
        // kept line ends and the line count.
        ExpectAsDom(WithLineEnds(text, lineEnd));
    }
}

TEST(ColladaMetadataReader, ElementsAcrossReadChunks)
{
    // The reader takes the file in chunks of ChunkBytes; pad the document so that the start
    // tags, and then the text of the authoring tool, fall across a chunk boundary at every
    // position.
    const QString text = FixtureText();
    const QString clipsStart = "<halvane_animations>";
    const int clipsAt = text.indexOf(clipsStart) + clipsStart.size();
    // 16 is the length of "<authoring_tool>", so the insertion point is the first character of the
    // text.
    const int toolAt = text.indexOf("<authoring_tool>") + 16;
    const int chunk = static_cast<int>(ColladaMetadataReader::ChunkBytes);
    for (int shift = 0; shift < 400; shift += 3)
    {
        SCOPED_TRACE(shift);
        QString padded = text;
        // The 7 stands for the comment's own "<!--" and "-->". The text after the comment thus
        // starts at byte chunk - shift, and the boundary falls shift bytes into it; with shift 30
        // it is 30 bytes past the comment. The size is taken in UTF-8 because chunks are counted
        // in bytes. The part before the comment must be shorter than a chunk by more than 7 plus
        // the largest shift, or no padding is left to place the boundary.
        padded.insert(clipsAt, "<!--" + QString(chunk - text.left(clipsAt).toUtf8().size() - 7 - shift, 'p') + "-->");
        ExpectAsDom(padded);
    }
    for (int shift = 0; shift < 40; shift += 5)
    {
        SCOPED_TRACE(shift);
        QString padded = text;
        // Three chunks' worth of letters make the text span several reads. As that is a whole
        // number of chunks, shift alone moves the reference and the CR LF after it along the
        // chunk, 5 bytes at a time.
        padded.insert(toolAt, QString(3 * chunk + shift, 'a') + "&amp;\r\n");
        ExpectAsDom(padded);
    }
}

TEST(ColladaMetadataReader, LongNumberArraysReadAsTheDomReadsThem)
{
    // The reader is not handed the bulk of long number arrays; the values, messages, lines and
    // columns must not show it: arrays on the line of a reported element, with line breaks of
    // their own, with a comment of signs and digits inside, starting at every few bytes of a
    // chunk, in each line-end form.
    QString numbers;
    // Gives "-3.25e-0 -2.25e-1 -1.25e-2 0.25e-0 " and so on, about 25,000 characters with signs,
    // points and exponents.
    for (int i = 0; i < 3000; ++i)
        numbers += QString::number(i % 7 - 3) + ".25e-" + QString::number(i % 3) + " ";
    QString dashes;
    // Alternating with digits keeps the hyphens apart, as "--" is not allowed inside an XML
    // comment.
    for (int i = 0; i < 6000; ++i)
        dashes += "-1";
    const QString arrays[] = {
        "<float_array count=\"3000\">" + numbers + "</float_array>",
        "<p>" + numbers + "\n" + numbers + "\n</p>",
        "<float_array>" + numbers + "<!-- " + dashes + " -->" + numbers + "</float_array>",
    };
    const QString text = FixtureText();
    // The first transform (whose position is reported) on one line after the arrays.
    const QString halvane = "\t<halvane>\n<halvane_transform\n   position=\"1,2\"\n   scale";
    // replace does nothing when its pattern is absent, so without this check a changed fixture
    // would leave the arrays out and the test would still pass.
    ASSERT_TRUE(text.contains(halvane));
    for (const QString& array : arrays)
        for (int shift = 0; shift < 60; shift += 7)
        {
            QString document = text;
            // The transform's start tag is pulled onto one line right behind the array, so any
            // character miscounted in the array's last line shows in the reported column. The
            // leading comment moves the start of the array by shift bytes, from 0 to 56.
            document.replace(halvane, "<!--" + QString(shift, 'p') + "--><library_geometries><mesh>" + array +
                                          "</mesh></library_geometries><halvane><halvane_transform position=\"1,2\" scale");
            for (const QString& lineEnd : {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r")})
            {
                SCOPED_TRACE(array.left(16).toStdString() + " shift " + std::to_string(shift) + " " +
                             (lineEnd == "\n" ? "LF" : lineEnd == "\r" ? "CR" : "CR LF"));
                ExpectAsDom(WithLineEnds(document, lineEnd));
            }
        }
    // Number text of the authoring tool is read whole.
    QString document = text;
    // Over 50,000 characters of number text now stand in a value that is compared in full, so any
    // part left out would show as a different exporter.
    document.replace("Exporter &amp;", "Exporter " + numbers + numbers + "&amp;");
    ExpectAsDom(document);
}
