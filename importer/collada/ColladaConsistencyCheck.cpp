#include "importer/collada/ColladaConsistencyCheck.h"

#include "importer/collada/ColladaNumberText.h"

#include <QByteArray>
#include <QTextCodec>

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
// Assimp 5.2.5 picks its COLLADA loader for bytes without a ".dae" hint by searching the
// first 200 bytes, NUL bytes dropped and letters lowered, for this token (ColladaLoader::CanRead
// through SearchFileHeaderForToken).
const size_t SignatureBytes = 200;
const char SignatureToken[] = "<collada";

// Beyond every count a document may hold: keeps the sums below from overflowing.
const long long CountLimit = 1LL << 40;

// The sign and size of an integer attribute as pugixml (Assimp's XML reader) reads it:
// blanks, a sign, "0x" for hexadecimal digits, then digits up to the first other character.
long long SignedValue(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && ColladaMarkupScanner::IsBlank(text[i]))
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    int base = 10;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
    {
        base = 16;
        i += 2;
    }
    long long value = 0;
    for (int digit = 0; i < text.size() && (digit = ColladaMarkupScanner::DigitValue(text[i], base)) >= 0; ++i)
        value = std::min(value * base + digit, CountLimit);
    return negative ? -value : value;
}

// pugixml's as_int: saturated at the ends of int.
long long AsInt(const std::string& text)
{
    return std::clamp(SignedValue(text), static_cast<long long>(std::numeric_limits<int>::min()),
                      static_cast<long long>(std::numeric_limits<int>::max()));
}

// pugixml's as_uint: saturated at its top, and a negative value down to INT_MIN taken
// modulo 2^32, so "-1" is the largest count.
long long AsUInt(const std::string& text)
{
    const long long value = SignedValue(text);
    const long long top = std::numeric_limits<unsigned>::max();
    if (value >= 0)
        return std::min(value, top);
    const long long bottom = std::numeric_limits<int>::min();
    return value < bottom ? -bottom : top + 1 + value;
}

long long SaturatedProduct(long long a, long long b)
{
    return a != 0 && b > CountLimit / a ? CountLimit : a * b;
}

// The bytes as UTF-8: pugixml converts UTF-16 and UTF-32 input (by its byte order mark or
// its first "<") before parsing; other input is read byte by byte.
QByteArray Utf8Form(const char* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(data, static_cast<int>(size));
    QTextCodec* codec = QTextCodec::codecForUtfText(bytes, nullptr);
    if (!codec && size >= 4 && std::memchr(data, '\0', 4))
    {
        const bool bigEndian = data[0] == '\0';
        const bool wide = (data[0] == '\0' && data[1] == '\0') || (data[1] == '\0' && data[2] == '\0');
        codec = QTextCodec::codecForName(wide ? (bigEndian ? "UTF-32BE" : "UTF-32LE")
                                              : (bigEndian ? "UTF-16BE" : "UTF-16LE"));
    }
    return codec && codec->mibEnum() != 106 ? codec->toUnicode(bytes).toUtf8() : bytes;
}

// Primitive elements of a mesh, whose <p> holds indices.
bool IsPrimitive(std::string_view name)
{
    static const char* const names[] = {"triangles", "polylist", "polygons",  "tristrips",
                                        "trifans",   "lines",    "linestrips"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}
} // namespace

bool ColladaConsistencyCheck::IsColladaInput(const char* data, size_t size, const std::string& formatHint)
{
    if (QString::fromStdString(formatHint).compare(QLatin1String(".dae"), Qt::CaseInsensitive) == 0)
        return true;
    QByteArray head;
    for (size_t i = 0; i < std::min(size, SignatureBytes); ++i)
        if (data[i] != '\0')
            head += data[i];
    return head.toLower().contains(SignatureToken);
}

QString ColladaConsistencyCheck::FindProblem(const void* data, size_t size, const std::string& formatHint)
{
    const char* bytes = static_cast<const char*>(data);
    if (!IsColladaInput(bytes, size, formatHint))
        return QString();
    const QByteArray text = Utf8Form(bytes, std::min<size_t>(size, std::numeric_limits<int>::max()));
    return ColladaConsistencyCheck(text.constData(), static_cast<size_t>(text.size())).Scan();
}

ColladaConsistencyCheck::ColladaConsistencyCheck(const char* data, size_t length) : scanner(data, length), size(length)
{
}

QString ColladaConsistencyCheck::Scan()
{
    for (ColladaMarkupScanner::Token token; problem.isEmpty() && (token = scanner.Next()) != ColladaMarkupScanner::End;)
    {
        switch (token)
        {
        case ColladaMarkupScanner::StartElement:
            EndNumber();
            OnStartElement();
            break;
        case ColladaMarkupScanner::EndElement:
            EndNumber();
            // A stray end tag closes nothing; pugixml would refuse the document anyway.
            if (!open.empty())
                OnEndElement();
            break;
        case ColladaMarkupScanner::Text:
            if (!open.empty())
                OnText(scanner.TextData(), scanner.TextLength());
            break;
        case ColladaMarkupScanner::EntityDeclaration:
            OnEntityDeclaration();
            break;
        case ColladaMarkupScanner::End:
            break;
        }
    }
    if (!problem.isEmpty())
        return problem;
    for (const QString& found : {CheckAccessors(), CheckSkins(), CheckNodes()})
        if (!found.isEmpty())
            return found;
    return QString();
}

void ColladaConsistencyCheck::OnStartElement()
{
    // Assimp's COLLADA reader recurses into every element (XmlNodeIterator::collectChildrenPreOrder);
    // deep enough, that overflows the stack.
    if (open.size() >= static_cast<size_t>(MaxDepth))
    {
        problem = QStringLiteral("Elements nest deeper than %1 levels at line %2").arg(MaxDepth).arg(Line());
        return;
    }
    const std::string_view name = scanner.Name();
    const Role parent = open.empty() ? Role::Other : open.back().role;
    Role role = Role::Other;
    if (name == "controller")
        controller = QString::fromStdString(Attribute("id"));
    else if (name == "geometry")
    {
        role = Role::Geometry;
        geometry = QString::fromStdString(Attribute("id"));
        geometryPositions[geometry]; // known, even without positions
    }
    else if (name == "vertices" && openGeometries > 0)
        role = Role::Vertices;
    else if (name == "input" && parent == Role::Vertices && Attribute("semantic") == "POSITION")
        geometryPositions[geometry].append(Reference("source"));
    else if (name == "visual_scene")
        role = Role::VisualScene;
    else if (name == "node")
    {
        // Assimp reads the nodes directly inside a node as its children.
        role = Role::Node;
        openNodes.push_back(
            nodes.AddNode(QString::fromStdString(Attribute("id")), QString::fromStdString(Attribute("name")),
                          parent == Role::Node ? openNodes.back() : -1, parent == Role::VisualScene, scanner.Offset()));
    }
    else if (name == "instance_node" && parent == Role::Node)
        nodes.AddInstance(openNodes.back(), QString::fromStdString(Attribute("url")));
    if (name == "input")
        OnInput();
    OnSourceElement(name, parent, role);
    OnSkinElement(name, parent, role);
    OnPrimitiveElement(name, parent, role);
    if (role == Role::WeightCounts || role == Role::WeightPairs || role == Role::PrimitiveCounts)
        number = NumberToken();
    openGeometries += role == Role::Geometry;
    open.push_back({role, 0, scanner.Offset()});
}

void ColladaConsistencyCheck::OnSourceElement(std::string_view name, Role parent, Role& role)
{
    if (name == "source")
    {
        role = Role::Source;
        source = QString::fromStdString(Attribute("id"));
    }
    else if (name == "technique_common" && parent == Role::Source)
        role = Role::TechniqueCommon;
    else if (name == "accessor" && parent == Role::TechniqueCommon)
    {
        // Assimp keys accessors by the id of their source.
        Accessor accessor;
        accessor.source = source;
        accessor.array = Reference("source");
        accessor.tagEnd = scanner.Offset();
        const long long count = AsUInt(Attribute("count"));
        bool hasStride = false;
        bool hasOffset = false;
        const long long stride = AsUInt(Attribute("stride", &hasStride));
        const long long offset = AsUInt(Attribute("offset", &hasOffset));
        accessor.sameValues = hasStride && stride == 0 && count > 1;
        accessor.valuesRead = (hasOffset ? offset : 0) + count * (hasStride ? std::max<long long>(stride, 1) : 1);
        accessors.append(accessor);
        long long& largestCount = accessorCounts[source];
        largestCount = std::max(largestCount, count);
        accessorArrays[source].append(accessor.array);
    }
    else if ((name == "Name_array" || name == "IDREF_array" || name == "float_array") && parent == Role::Source)
    {
        role = name == "float_array" ? Role::FloatArray : Role::NameArray;
        array = QString::fromStdString(Attribute("id"));
        arrayKind = std::string(name);
        arrayCount = AsUInt(Attribute("count"));
        arrayCounts[array] = arrayCounts.contains(array) ? std::min(arrayCounts[array], arrayCount) : arrayCount;
    }
}

void ColladaConsistencyCheck::OnSkinElement(std::string_view name, Role parent, Role& role)
{
    if (name == "skin")
    {
        role = Role::Skin;
        Skin skin;
        skin.controller = controller;
        skin.tagEnd = scanner.Offset();
        skin.geometry = Reference("source");
        if (skin.geometry.isEmpty())
            skin.bareGeometry = QString::fromStdString(Attribute("source"));
        skins.append(skin);
    }
    else if (name == "vertex_weights" && parent == Role::Skin)
    {
        role = Role::VertexWeights;
        Skin& skin = skins.last();
        const long long count = AsInt(Attribute("count"));
        skin.weightedVertices = skin.weightsSeen ? std::min(skin.weightedVertices, count) : count;
        skin.weightsSeen = true;
        skin.weightCount = 0;
        skin.countsSeen = false;
        skin.pairsSeen = false;
    }
    else if (name == "input" && parent == Role::VertexWeights && Attribute("semantic") == "JOINT")
        skins.last().jointSources.append(Reference("source"));
    else if (name == "vcount" && parent == Role::VertexWeights)
        role = Role::WeightCounts;
    else if (name == "v" && parent == Role::VertexWeights)
        role = Role::WeightPairs;
}

void ColladaConsistencyCheck::OnPrimitiveElement(std::string_view name, Role parent, Role& role)
{
    // Assimp reads primitives of geometries only.
    if (IsPrimitive(name) && openGeometries > 0)
    {
        role = Role::Primitive;
        primitive = Primitive();
        primitive.kind = std::string(name);
        primitive.tagEnd = scanner.Offset();
        primitive.count = AsUInt(Attribute("count"));
    }
    else if (parent == Role::Primitive && name == "input")
        primitive.offsets = std::max(primitive.offsets, std::min(AsUInt(Attribute("offset")) + 1, CountLimit));
    else if (parent == Role::Primitive && name == "vcount")
        role = Role::PrimitiveCounts;
    else if (parent == Role::Primitive && name == "p")
        role = Role::Indices;
}

void ColladaConsistencyCheck::OnEndElement()
{
    const OpenElement element = open.back();
    open.pop_back();
    openGeometries -= element.role == Role::Geometry;
    if (element.role == Role::Node)
        openNodes.pop_back();
    const long long fileBytes = static_cast<long long>(size);
    switch (element.role)
    {
    // Assimp reserves room for every value a count declares before it reads one.
    case Role::FloatArray:
    case Role::NameArray:
        CheckCapacity(arrayKind, element.tagEnd, arrayCount, "its text", element.textBytes);
        break;
    case Role::WeightCounts:
        skins.last().countsSeen = true;
        CheckCapacity("vertex_weights", open.back().tagEnd, skins.last().weightedVertices, "its \"vcount\"",
                      element.textBytes);
        break;
    case Role::WeightPairs:
        skins.last().pairsSeen = true;
        CheckCapacity("vertex_weights", open.back().tagEnd, SaturatedProduct(2, skins.last().weightCount), "its \"v\"",
                      element.textBytes);
        break;
    case Role::VertexWeights:
        if (!skins.last().countsSeen)
            CheckCapacity("vertex_weights", element.tagEnd, skins.last().weightedVertices, "the file", fileBytes);
        if (!skins.last().pairsSeen)
            CheckCapacity("vertex_weights", element.tagEnd, SaturatedProduct(2, skins.last().weightCount), "the file",
                          fileBytes);
        break;
    case Role::PrimitiveCounts:
        CheckCapacity(primitive.kind, primitive.tagEnd, primitive.count, "its \"vcount\"", element.textBytes);
        break;
    case Role::Indices:
    {
        long long points = 0;
        if (primitive.kind == "triangles")
            points = SaturatedProduct(3, primitive.count);
        else if (primitive.kind == "lines")
            points = SaturatedProduct(2, primitive.count);
        else if (primitive.kind == "polylist")
            points = primitive.pointCount;
        // Assimp only warns when lines hold another number of indices than declared.
        CheckCapacity(primitive.kind, primitive.tagEnd, SaturatedProduct(points, primitive.offsets),
                      primitive.kind == "lines" ? "the file" : "its \"p\"",
                      primitive.kind == "lines" ? fileBytes : element.textBytes);
        break;
    }
    default:
        break;
    }
}

void ColladaConsistencyCheck::OnText(const char* text, size_t length)
{
    OpenElement& element = open.back();
    element.textBytes += static_cast<long long>(length);
    switch (element.role)
    {
    case Role::WeightCounts:
    case Role::WeightPairs:
    case Role::PrimitiveCounts:
    {
        std::string decoded;
        if (std::memchr(text, '&', length))
        {
            decoded = ColladaNumberText::WithReferencesDecoded(text, length);
            text = decoded.data();
            length = decoded.size();
        }
        if (element.role != Role::PrimitiveCounts)
            NoteLeadingBlank(element, text, length);
        ReadNumbers(text, length);
        break;
    }
    case Role::Indices:
    {
        // Assimp's index reader (ColladaParser::ReadPrimitives) does not advance past such a
        // character and appends indices without end, allocating gigabytes until it fails.
        const char bad = ColladaNumberText::FirstNonIndexCharacter(text, length);
        if (bad)
            problem = QStringLiteral("Index list \"p\" at line %1 holds the character \"%2\", which is not part of "
                                     "a number")
                          .arg(QString::number(scanner.LineAt(element.tagEnd)), QString::fromLatin1(&bad, 1));
        break;
    }
    case Role::FloatArray:
    {
        // Assimp drops a mesh whose positions are not finite without a word, and passes
        // other such values on to the conversion.
        const std::string value = ColladaNumberText::FirstNonFiniteFloat(text, length);
        if (!value.empty())
            problem = QStringLiteral("Array \"%1\" at line %2 holds the value \"%3\", which is not a finite 32-bit "
                                     "float")
                          .arg(array, QString::number(scanner.LineAt(element.tagEnd)),
                               QString::fromStdString(value.substr(0, 40)));
        break;
    }
    default:
        break;
    }
}

void ColladaConsistencyCheck::ReadNumbers(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        const char c = text[i];
        if (ColladaMarkupScanner::IsBlank(c))
        {
            EndNumber();
            continue;
        }
        number.open = true;
        if (number.digits && c >= '0' && c <= '9')
            number.value = number.value * 10u + static_cast<unsigned>(c - '0');
        else
            number.digits = false;
    }
}

void ColladaConsistencyCheck::NoteLeadingBlank(OpenElement& element, const char* text, size_t length)
{
    // Assimp reads an element's first text that is not all blanks (pugixml drops those) and,
    // unlike its other number readers, takes the weight counts and pairs from its first byte.
    if (element.textRead || std::all_of(text, text + length, ColladaMarkupScanner::IsBlank))
        return;
    element.textRead = true;
    Skin& skin = skins.last();
    if (ColladaMarkupScanner::IsBlank(text[0]) && !skin.blankLed)
    {
        skin.blankLed = element.role == Role::WeightCounts ? "vcount" : "v";
        skin.blankLedAt = element.tagEnd;
    }
}

void ColladaConsistencyCheck::EndNumber()
{
    if (!number.open)
        return;
    const Role role = open.back().role;
    // A weight <vcount> holds a weight count per vertex, <v> pairs of a joint and a weight
    // index, a polylist's <vcount> a point count per polygon.
    if (role == Role::WeightCounts)
    {
        Skin& skin = skins.last();
        skin.declaresWeights = skin.declaresWeights || number.value > 0;
        skin.weightCount = std::min(skin.weightCount + number.value, CountLimit);
    }
    else if (role == Role::WeightPairs && number.index % 2 == 0)
        skins.last().largestJoint = std::max(skins.last().largestJoint, static_cast<long long>(number.value));
    else if (role == Role::PrimitiveCounts)
        primitive.pointCount = std::min(primitive.pointCount + number.value, CountLimit);
    const int index = number.index + 1;
    number = NumberToken();
    number.index = index;
}

void ColladaConsistencyCheck::OnEntityDeclaration()
{
    // pugixml expands no entity, but other readers of the same file do.
    const char* why = nullptr;
    switch (scanner.Kind())
    {
    case ColladaMarkupScanner::InternalEntity:
        return;
    case ColladaMarkupScanner::NestingEntity:
        why = "which refers to other entities";
        break;
    case ColladaMarkupScanner::ExternalEntity:
        why = "which names an external resource";
        break;
    case ColladaMarkupScanner::ParameterEntity:
        why = "a parameter entity";
        break;
    }
    problem = QStringLiteral("The document type declares entity \"%1\" at line %2, %3")
                  .arg(QString::fromStdString(std::string(scanner.Name())),
                       QString::number(scanner.LineAt(scanner.Offset())), QLatin1String(why));
}

void ColladaConsistencyCheck::CheckCapacity(std::string_view element, size_t tagEnd, long long declared,
                                            const char* holder, long long holderBytes)
{
    const long long capacity = ColladaNumberText::Capacity(holderBytes);
    if (declared <= capacity || !problem.isEmpty())
        return;
    problem = QStringLiteral("Element \"%1\" at line %2 declares %3 values, but %4 holds at most %5")
                  .arg(QString::fromStdString(std::string(element)), QString::number(scanner.LineAt(tagEnd)),
                       QString::number(declared), QLatin1String(holder), QString::number(capacity));
}

void ColladaConsistencyCheck::OnInput()
{
    // Assimp 5.2.5 stores the sources of an animation sampler's tangents and interpolations
    // but never reads them (3ds Max writes their arrays with a third of their values counted).
    const std::string semantic = Attribute("semantic");
    if (semantic != "IN_TANGENT" && semantic != "OUT_TANGENT" && semantic != "INTERPOLATION")
        readSources.insert(Reference("source"));
}

QString ColladaConsistencyCheck::CheckAccessors() const
{
    for (const Accessor& accessor : accessors)
    {
        // A source that no input Assimp reads names holds nothing Assimp reads, however wrong.
        if (!readSources.contains(accessor.source))
            continue;
        // Every element would read the same values: Assimp drops such a mesh as invalid
        // without a word, or animates nothing.
        if (accessor.sameValues)
            return QStringLiteral("The accessor of source \"%1\" at line %2 has a stride of 0")
                .arg(accessor.source, QString::number(scanner.LineAt(accessor.tagEnd)));
        // Assimp 5.2.5 reads a source's values through its accessor without checking that
        // the array holds them (ColladaParser::ExtractDataObjectFromChannel, and the loader's
        // ReadFloat for weights and keys): from an empty array it reads the null page.
        const long long values = arrayCounts.value(accessor.array, CountLimit);
        if (values < accessor.valuesRead)
            return QStringLiteral("The accessor of source \"%1\" at line %2 reads %3 values of array \"%4\", "
                                  "which holds %5")
                .arg(accessor.source, QString::number(scanner.LineAt(accessor.tagEnd)),
                     QString::number(accessor.valuesRead), accessor.array, QString::number(values));
    }
    return QString();
}

QString ColladaConsistencyCheck::CheckSkins() const
{
    for (const Skin& skin : skins)
    {
        // Counting lines is a pass over the whole file: only for a skin that is refused.
        const auto which = [&] {
            return QStringLiteral("Skin of controller \"%1\" at line %2")
                .arg(skin.controller, QString::number(scanner.LineAt(skin.tagEnd)));
        };
        // Assimp 5.2.5 drops a skin source's first character, whatever it is
        // (ColladaParser::ReadController takes the source from its second character): a geometry named
        // without the "#" of a reference (as early 3ds Max exporters write it) is not found, and
        // the skinned mesh is left out without a word, or the whole read fails.
        if (!skin.bareGeometry.isEmpty() && geometryPositions.contains(skin.bareGeometry))
            return which() + QStringLiteral(" names its geometry \"%1\" without the \"#\" of a reference, which "
                                            "Assimp 5.2.5 cannot resolve: the skinned mesh would be left out")
                                 .arg(skin.bareGeometry);
        // Assimp skips a skin whose geometry it does not know.
        if (!geometryPositions.contains(skin.geometry))
            continue;
        const long long vertices = VertexCount(skin.geometry);
        // Assimp 5.2.5 checks a vertex index against the vertices' inputs only; without a
        // POSITION input it may address any vertex weight.
        if (vertices < 0)
            return which() +
                   QStringLiteral(" deforms geometry \"%1\", whose vertices have no POSITION input").arg(skin.geometry);
        // Assimp 5.2.5 looks each vertex of the geometry up in the skin's weight table
        // without checking it is that long (ColladaLoader::CreateMesh), and reads far outside it.
        if (skin.weightedVertices < vertices)
            return which() + QStringLiteral(" declares weights for %1 vertices, but its geometry \"%2\" has %3")
                               .arg(QString::number(skin.weightedVertices), skin.geometry,
                                    QString::number(vertices));
        // Assimp 5.2.5's reader of weight counts and pairs (ColladaParser::ReadControllerWeights,
        // of a vertex_weights count above 0) reads a number 0 at a blank without stepping over
        // it, so that every later number lands one place late: a weight index is then read as a
        // joint index, and one beyond the joints writes outside its lists
        // (https://github.com/assimp/assimp/issues/4877, fixed in 5.3.0). ColladaReadingMends
        // mends this before the check sees it; the refusal stays for a document handed over
        // unmended.
        if (skin.blankLed && skin.weightedVertices > 0 && skin.declaresWeights)
            return which() + QStringLiteral(" has a \"%1\" at line %2 whose text begins with a blank, which Assimp "
                                            "5.2.5 reads as a number 0 of its own, taking every later number one "
                                            "place late")
                               .arg(QLatin1String(skin.blankLed))
                               .arg(scanner.LineAt(skin.blankLedAt));
        // Assimp 5.2.5 adds each weight to the list of the joint its index names, without
        // checking there is such a joint (ColladaLoader::CreateMesh).
        for (const QString& jointSource : skin.jointSources)
        {
            const long long joints = JointCount(jointSource);
            if (skin.largestJoint >= joints || (joints == 0 && skin.declaresWeights))
                return which() +
                       QStringLiteral(" uses joint index %1, but its joint source \"%2\" has a joint count of %3")
                           .arg(QString::number(std::max<long long>(skin.largestJoint, 0)), jointSource,
                                QString::number(joints));
        }
    }
    return QString();
}

QString ColladaConsistencyCheck::CheckNodes() const
{
    // Assimp 5.2.5 follows instance_node links recursively (ColladaLoader::BuildHierarchy through
    // ResolveNodeInstances), with no guard against a loop.
    const ColladaNodeGraph::Finding finding = nodes.Check(MaxDepth);
    if (finding.outcome == ColladaNodeGraph::Fine)
        return QString();
    const QString which = QStringLiteral("Node \"%1\" at line %2")
                              .arg(nodes.Label(finding.node), QString::number(scanner.LineAt(nodes.TagEnd(finding.node))));
    switch (finding.outcome)
    {
    case ColladaNodeGraph::Cycle:
        return which + QStringLiteral(" contains an instance of itself");
    case ColladaNodeGraph::TooMany:
        return which + QStringLiteral(" brings the scene, with the nodes it instances, beyond %1 nodes")
                           .arg(ColladaNodeGraph::MaxNodes);
    default:
        return which + QStringLiteral(" and the nodes it instances nest deeper than %1 levels").arg(MaxDepth);
    }
}

long long ColladaConsistencyCheck::VertexCount(const QString& geometryId) const
{
    long long vertices = -1;
    for (const QString& positions : geometryPositions.value(geometryId))
        vertices = std::max(vertices, accessorCounts.value(positions, 0));
    return vertices;
}

long long ColladaConsistencyCheck::JointCount(const QString& sourceId) const
{
    long long joints = CountLimit;
    for (const QString& arrayId : accessorArrays.value(sourceId))
        joints = std::min(joints, arrayCounts.value(arrayId, CountLimit));
    return joints;
}

std::string ColladaConsistencyCheck::Attribute(const char* name, bool* present) const
{
    std::string value;
    const bool found = scanner.Attribute(name, value);
    if (present)
        *present = found;
    return value;
}

QString ColladaConsistencyCheck::Reference(const char* attribute) const
{
    const std::string value = Attribute(attribute);
    return value.size() > 0 && value[0] == '#' ? QString::fromStdString(value.substr(1)) : QString();
}

int ColladaConsistencyCheck::Line() const
{
    return scanner.LineAt(scanner.Offset());
}
