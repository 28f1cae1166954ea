#include "importer/ColladaConsistencyCheck.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace
{
// Assimp 5.2.5 picks its COLLADA loader for bytes without a ".dae" hint by searching the
// first 200 bytes, NUL bytes dropped and letters lowered, for this token.
const size_t SignatureBytes = 200;
const char SignatureToken[] = "<collada";

// Beyond every count a document may hold: keeps the sums below from overflowing.
const qint64 CountLimit = qint64(1) << 40;

bool IsSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// The value of a digit in base 10 or 16; -1 for any other character.
int DigitValue(QChar c, int base)
{
    const ushort code = c.unicode();
    int digit = -1;
    if (code >= '0' && code <= '9')
        digit = code - '0';
    else if (code >= 'a' && code <= 'f')
        digit = code - 'a' + 10;
    else if (code >= 'A' && code <= 'F')
        digit = code - 'A' + 10;
    return digit < base ? digit : -1;
}

// The sign and size of an integer attribute as pugixml (Assimp's XML reader) reads it:
// blanks, a sign, "0x" for hexadecimal digits, then digits up to the first other character.
qint64 SignedValue(const QStringRef& text)
{
    int i = 0;
    while (i < text.size() && IsSpace(text.at(i)))
        ++i;
    const bool negative = i < text.size() && text.at(i) == QLatin1Char('-');
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    int base = 10;
    if (i + 1 < text.size() && text.at(i) == QLatin1Char('0') && text.at(i + 1).toLower() == QLatin1Char('x'))
    {
        base = 16;
        i += 2;
    }
    qint64 value = 0;
    for (int digit = 0; i < text.size() && (digit = DigitValue(text.at(i), base)) >= 0; ++i)
        value = std::min(value * base + digit, CountLimit);
    return negative ? -value : value;
}

// pugixml's as_int: saturated at the ends of int.
qint64 AsInt(const QStringRef& text)
{
    return std::clamp(SignedValue(text), qint64(std::numeric_limits<int>::min()), qint64(std::numeric_limits<int>::max()));
}

// pugixml's as_uint: saturated at its top, and a negative value down to INT_MIN taken
// modulo 2^32, so "-1" is the largest count.
qint64 AsUInt(const QStringRef& text)
{
    const qint64 value = SignedValue(text);
    const qint64 top = std::numeric_limits<quint32>::max();
    if (value >= 0)
        return std::min(value, top);
    return value < std::numeric_limits<int>::min() ? -qint64(std::numeric_limits<int>::min()) : top + 1 + value;
}

// Position of the first occurrence of token at or after from; size when there is none.
size_t Find(const char* data, size_t size, size_t from, const char* token)
{
    const size_t length = std::strlen(token);
    for (size_t at = from; at + length <= size;)
    {
        const void* hit = std::memchr(data + at, token[0], size - at);
        if (!hit)
            break;
        at = static_cast<const char*>(hit) - data;
        if (at + length <= size && std::memcmp(data + at, token, length) == 0)
            return at;
        ++at;
    }
    return size;
}

// Position just past the '>' of the tag that starts at from (quoted values may hold '>').
size_t TagEnd(const char* data, size_t size, size_t from)
{
    char quote = 0;
    for (size_t i = from + 1; i < size; ++i)
    {
        const char c = data[i];
        if (quote)
            quote = c == quote ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return i + 1;
    }
    return size;
}

// True when the tag at from (ending at end) opens, and does not close, an element of one of the names.
bool OpensElement(const char* data, size_t from, size_t end, std::initializer_list<const char*> names)
{
    if (data[end - 2] == '/')
        return false;
    for (const char* name : names)
    {
        const size_t length = std::strlen(name);
        const size_t after = from + 1 + length;
        if (after < end && std::memcmp(data + from + 1, name, length) == 0 &&
            (data[after] == '>' || data[after] == ' ' || data[after] == '\t' || data[after] == '\n' ||
             data[after] == '\r'))
            return true;
    }
    return false;
}

// True when the tag at from opens an element whose text the check reads.
bool OpensReadText(const char* data, size_t from, size_t end)
{
    return OpensElement(data, from, end, {"v", "vcount"});
}

bool IsIndexCharacter(unsigned value)
{
    return (value >= '0' && value <= '9') || value == '+' || value == '-' || value == ' ' || value == '\t' ||
           value == '\n' || value == '\r';
}

// The value of the numeric character reference at text[i] ("&#...;" or "&#x...;") and, in
// end, the position after its ";"; false when there is none there.
bool NumericReference(const char* text, size_t length, size_t i, unsigned& value, size_t& end)
{
    size_t j = i + 1;
    if (j >= length || text[j] != '#')
        return false;
    const bool hex = ++j < length && (text[j] == 'x' || text[j] == 'X');
    j += hex;
    value = 0;
    const size_t first = j;
    for (; j < length && text[j] != ';' && j - first < 8; ++j)
    {
        const int digit = DigitValue(QLatin1Char(text[j]), hex ? 16 : 10);
        if (digit < 0)
            return false;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
    }
    if (j >= length || text[j] != ';' || j == first)
        return false;
    end = j + 1;
    return true;
}

// The first character of an index list's text that Assimp 5.2.5's COLLADA reader cannot step
// over, or 0. Its reader of <p> numbers does not advance past such a character and appends
// indices without end, allocating gigabytes until it fails. Assimp's XML reader decodes a
// numeric character reference and keeps any other "&" as it stands.
char FirstNonIndexCharacter(const char* text, size_t length)
{
    size_t i = 0;
    while (i < length)
    {
        unsigned value = 0;
        size_t end = 0;
        if (text[i] == '&' && NumericReference(text, length, i, value, end) && IsIndexCharacter(value))
        {
            i = end;
            continue;
        }
        if (!IsIndexCharacter(static_cast<unsigned char>(text[i])))
            return text[i];
        ++i;
    }
    return 0;
}

// Appends the line breaks of a text run in place of the run, so lines stay where they were.
void AppendLineBreaks(QByteArray& out, const char* text, size_t length)
{
    const char* end = text + length;
    long breaks = std::count(text, end, '\n');
    char which = '\n';
    if (breaks == 0)
    {
        breaks = std::count(text, end, '\r');
        which = '\r';
    }
    out.append(static_cast<int>(breaks), which);
}

// The document with the text content the check does not read left out (its line breaks
// kept): only markup and the text of <v> and <vcount> elements remain. Most of a model is
// number arrays, which Qt's reader would otherwise decode and scan in full. Text that is
// not ASCII-based (UTF-16, UTF-32) and a document type declaration are kept as they are.
// The text of index lists is checked on the way (problem says what is wrong with one).
QByteArray WithoutUnreadText(const char* data, size_t size, QString& problem)
{
    const bool asciiBased = size >= 4 && std::memchr(data, '\0', 4) == nullptr &&
                            !(static_cast<unsigned char>(data[0]) == 0xFE && static_cast<unsigned char>(data[1]) == 0xFF) &&
                            !(static_cast<unsigned char>(data[0]) == 0xFF && static_cast<unsigned char>(data[1]) == 0xFE);
    if (!asciiBased)
        return QByteArray(data, static_cast<int>(size));
    QByteArray out;
    bool readText = false;
    bool indexText = false;
    size_t i = 0;
    while (i < size)
    {
        const size_t open = Find(data, size, i, "<");
        const char bad = indexText && problem.isEmpty() ? FirstNonIndexCharacter(data + i, open - i) : 0;
        if (bad)
            problem = QStringLiteral("Index list \"p\" at line %1 holds the character \"%2\", which is not part of "
                                     "a number")
                          .arg(out.count('\n') + 1)
                          .arg(QString::fromLatin1(&bad, 1));
        if (readText)
            out.append(data + i, static_cast<int>(open - i));
        else
            AppendLineBreaks(out, data + i, open - i);
        if (open == size)
            break;
        size_t end;
        if (std::strncmp(data + open, "<!--", std::min<size_t>(4, size - open)) == 0)
            end = std::min(Find(data, size, open + 4, "-->") + 3, size);
        else if (std::strncmp(data + open, "<![CDATA[", std::min<size_t>(9, size - open)) == 0)
        {
            end = std::min(Find(data, size, open + 9, "]]>") + 3, size);
            if (!readText)
            {
                AppendLineBreaks(out, data + open, end - open);
                i = end;
                continue;
            }
        }
        else if (std::strncmp(data + open, "<?", std::min<size_t>(2, size - open)) == 0)
            end = std::min(Find(data, size, open + 2, "?>") + 2, size);
        else if (open + 1 < size && data[open + 1] == '!')
        {
            out.append(data + open, static_cast<int>(size - open));
            break;
        }
        else
        {
            end = TagEnd(data, size, open);
            readText = OpensReadText(data, open, end);
            indexText = OpensElement(data, open, end, {"p"});
        }
        out.append(data + open, static_cast<int>(end - open));
        i = end;
    }
    return out;
}

// References Qt cannot resolve stay unexpanded text for pugixml; a character that ends a
// number keeps the numbers read here as Assimp reads them.
class UndeclaredEntityResolver : public QXmlStreamEntityResolver
{
public:
    QString resolveUndeclaredEntity(const QString&) override { return QStringLiteral("?"); }
};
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
    return ColladaConsistencyCheck().Scan(bytes, size);
}

ColladaConsistencyCheck::ColladaConsistencyCheck() :
    entityResolver(std::make_unique<UndeclaredEntityResolver>())
{
    xml.setNamespaceProcessing(false);
    xml.setEntityResolver(entityResolver.get());
}

ColladaConsistencyCheck::~ColladaConsistencyCheck() = default;

QString ColladaConsistencyCheck::Scan(const char* data, size_t size)
{
    const size_t length = std::min<size_t>(size, std::numeric_limits<int>::max());
    QString indexProblem;
    xml.addData(WithoutUnreadText(data, length, indexProblem));
    if (!indexProblem.isEmpty())
        return indexProblem;
    while (!xml.atEnd())
    {
        switch (xml.readNext())
        {
        case QXmlStreamReader::StartElement:
            EndNumber();
            OnStartElement();
            break;
        case QXmlStreamReader::EndElement:
            EndNumber();
            openGeometries -= openRoles.takeLast() == Role::Geometry;
            break;
        case QXmlStreamReader::Characters:
            if (!openRoles.isEmpty() && (openRoles.last() == Role::VCount || openRoles.last() == Role::V))
                OnText(xml.text());
            break;
        case QXmlStreamReader::DTD:
            // Qt expands the document's own entities, pugixml leaves them as written: the
            // counts read here would not be Assimp's.
            if (!xml.entityDeclarations().isEmpty())
                xml.raiseError(QStringLiteral("it declares entities"));
            break;
        default:
            EndNumber();
            break;
        }
    }
    // The reader waits for more after the document element; the end of a document cut
    // short is left to Assimp, whose XML reader refuses it.
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
    {
        // Assimp's XML reader accepts some text that Qt's refuses (control characters in
        // attribute values, a repeated attribute); unread, the file cannot be vouched for.
        // Without a COLLADA element Assimp's COLLADA loader reads nothing of it.
        if (Find(data, length, 0, "<COLLADA") == length)
            return QString();
        return QStringLiteral("The file cannot be checked: %1 at line %2").arg(xml.errorString()).arg(xml.lineNumber());
    }
    const QString problem = CheckAccessors();
    return problem.isEmpty() ? CheckSkins() : problem;
}

void ColladaConsistencyCheck::OnStartElement()
{
    const QStringRef name = xml.qualifiedName();
    const Role parent = openRoles.isEmpty() ? Role::Other : openRoles.last();
    Role role = Role::Other;
    if (name == QLatin1String("controller"))
        controller = Attribute("id").toString();
    else if (name == QLatin1String("geometry"))
    {
        role = Role::Geometry;
        geometry = Attribute("id").toString();
        geometryPositions[geometry]; // known, even without positions
    }
    else if (name == QLatin1String("vertices") && openGeometries > 0)
        role = Role::Vertices;
    else if (name == QLatin1String("input") && parent == Role::Vertices &&
             Attribute("semantic") == QLatin1String("POSITION"))
        geometryPositions[geometry].append(Reference("source"));
    else if (name == QLatin1String("source"))
    {
        role = Role::Source;
        source = Attribute("id").toString();
    }
    else if (name == QLatin1String("technique_common") && parent == Role::Source)
        role = Role::TechniqueCommon;
    else if (name == QLatin1String("accessor") && parent == Role::TechniqueCommon)
    {
        // Assimp keys accessors by the id of their source.
        Accessor accessor;
        accessor.source = source;
        accessor.array = Reference("source");
        accessor.line = static_cast<int>(xml.lineNumber());
        const qint64 count = AsUInt(Attribute("count"));
        const QStringRef stride = Attribute("stride");
        const QStringRef offset = Attribute("offset");
        accessor.valuesRead = (offset.isNull() ? 0 : AsUInt(offset)) +
                              count * (stride.isNull() ? 1 : std::max<qint64>(AsUInt(stride), 1));
        accessors.append(accessor);
        qint64& largestCount = accessorCounts[source];
        largestCount = std::max(largestCount, count);
        accessorArrays[source].append(accessor.array);
    }
    else if (name == QLatin1String("Name_array") || name == QLatin1String("IDREF_array") ||
             name == QLatin1String("float_array"))
    {
        const QString id = Attribute("id").toString();
        const qint64 count = AsUInt(Attribute("count"));
        arrayCounts[id] = arrayCounts.contains(id) ? std::min(arrayCounts[id], count) : count;
    }
    else if (name == QLatin1String("skin"))
    {
        role = Role::Skin;
        Skin skin;
        skin.controller = controller;
        skin.line = static_cast<int>(xml.lineNumber());
        skin.geometry = Reference("source");
        skins.append(skin);
    }
    else if (name == QLatin1String("vertex_weights") && parent == Role::Skin)
    {
        role = Role::VertexWeights;
        Skin& skin = skins.last();
        const qint64 count = AsInt(Attribute("count"));
        skin.weightedVertices = skin.weightsSeen ? std::min(skin.weightedVertices, count) : count;
        skin.weightsSeen = true;
    }
    else if (name == QLatin1String("input") && parent == Role::VertexWeights &&
             Attribute("semantic") == QLatin1String("JOINT"))
        skins.last().jointSources.append(Reference("source"));
    else if (name == QLatin1String("vcount") && parent == Role::VertexWeights)
        role = Role::VCount;
    else if (name == QLatin1String("v") && parent == Role::VertexWeights)
        role = Role::V;
    if (role == Role::VCount || role == Role::V)
        number = NumberToken();
    openGeometries += role == Role::Geometry;
    openRoles.append(role);
}

void ColladaConsistencyCheck::OnText(const QStringRef& text)
{
    for (const QChar c : text)
    {
        if (IsSpace(c))
        {
            EndNumber();
            continue;
        }
        number.open = true;
        const ushort code = c.unicode();
        if (number.digits && code >= '0' && code <= '9')
            number.value = number.value * 10u + (code - '0');
        else
            number.digits = false;
    }
}

void ColladaConsistencyCheck::EndNumber()
{
    if (!number.open)
        return;
    Skin& skin = skins.last();
    // <vcount> holds a weight count per vertex, <v> pairs of a joint and a weight index.
    if (openRoles.last() == Role::VCount)
        skin.declaresWeights = skin.declaresWeights || number.value > 0;
    else if (number.index % 2 == 0)
        skin.largestJoint = std::max(skin.largestJoint, qint64(number.value));
    const int index = number.index + 1;
    number = NumberToken();
    number.index = index;
}

QString ColladaConsistencyCheck::CheckAccessors() const
{
    for (const Accessor& accessor : accessors)
    {
        // Assimp 5.2.5 reads a source's values through its accessor without checking that
        // the array holds them: from an empty array it reads the null page.
        const qint64 values = arrayCounts.value(accessor.array, CountLimit);
        if (values < accessor.valuesRead)
            return QStringLiteral("The accessor of source \"%1\" at line %2 reads %3 values of array \"%4\", "
                                  "which holds %5")
                .arg(accessor.source)
                .arg(accessor.line)
                .arg(accessor.valuesRead)
                .arg(accessor.array)
                .arg(values);
    }
    return QString();
}

QString ColladaConsistencyCheck::CheckSkins() const
{
    for (const Skin& skin : skins)
    {
        // Assimp skips a skin whose geometry it does not know.
        if (!geometryPositions.contains(skin.geometry))
            continue;
        const QString which =
            QStringLiteral("Skin of controller \"%1\" at line %2").arg(skin.controller).arg(skin.line);
        const qint64 vertices = VertexCount(skin.geometry);
        // Assimp 5.2.5 checks a vertex index against the vertices' inputs only; without a
        // POSITION input it may address any vertex weight.
        if (vertices < 0)
            return which + QStringLiteral(" deforms geometry \"%1\", whose vertices have no POSITION input")
                               .arg(skin.geometry);
        // Assimp 5.2.5 looks each vertex of the geometry up in the skin's weight table
        // without checking it is that long, and reads far outside it.
        if (skin.weightedVertices < vertices)
            return which + QStringLiteral(" declares weights for %1 vertices, but its geometry \"%2\" has %3")
                               .arg(skin.weightedVertices)
                               .arg(skin.geometry)
                               .arg(vertices);
        // Assimp 5.2.5 adds each weight to the list of the joint its index names, without
        // checking there is such a joint.
        for (const QString& jointSource : skin.jointSources)
        {
            const qint64 joints = JointCount(jointSource);
            if (skin.largestJoint >= joints || (joints == 0 && skin.declaresWeights))
                return which + QStringLiteral(" uses joint index %1, but its joint source \"%2\" has a joint count of %3")
                                   .arg(std::max<qint64>(skin.largestJoint, 0))
                                   .arg(jointSource)
                                   .arg(joints);
        }
    }
    return QString();
}

qint64 ColladaConsistencyCheck::VertexCount(const QString& geometryId) const
{
    qint64 vertices = -1;
    for (const QString& positions : geometryPositions.value(geometryId))
        vertices = std::max(vertices, accessorCounts.value(positions, 0));
    return vertices;
}

qint64 ColladaConsistencyCheck::JointCount(const QString& sourceId) const
{
    qint64 joints = CountLimit;
    for (const QString& array : accessorArrays.value(sourceId))
        joints = std::min(joints, arrayCounts.value(array, CountLimit));
    return joints;
}

QStringRef ColladaConsistencyCheck::Attribute(const char* name) const
{
    return xml.attributes().value(QLatin1String(name));
}

QString ColladaConsistencyCheck::Reference(const char* attribute) const
{
    const QStringRef value = Attribute(attribute);
    return value.startsWith(QLatin1Char('#')) ? value.mid(1).toString() : QString();
}
