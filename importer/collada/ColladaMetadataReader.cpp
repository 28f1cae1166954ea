#include "importer/collada/ColladaMetadataReader.h"

#include "importer/collada/ByteBlock.h"

#include <QIODevice>
#include <QTextCodec>
#include <QTextDecoder>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>

namespace
{
// QXmlStreamReader reports a token only after reading a few characters past it; the window
// keeps that many characters before the end of the last token so a start tag is still whole.
const qint64 LookAheadMargin = 16;
const QString Prefix = QStringLiteral("[VelquorVadaRuravIzizod]: ");
// A run of number text hands over its first characters whole, so that short texts stay as
// they are and only the bulk of long arrays is left out.
const qint64 KeptNumberRun = 64;

// Besides digits, the bytes of number text that the thinning may leave out; signs and line
// breaks stay always.
constexpr char PlainNumberSymbols[] = ".+eE \t";

constexpr std::array<bool, 256> MakePlainNumberBytes()
{
    std::array<bool, 256> table{};
    for (const char* set : {"0123456789", PlainNumberSymbols})
        for (const char* c = set; *c; ++c)
            table[static_cast<unsigned char>(*c)] = true;
    return table;
}
constexpr std::array<bool, 256> PlainNumberBytes = MakePlainNumberBytes();

// Digits, signs, points, exponents and blanks: what the text of number arrays is made of.
constexpr std::array<bool, 256> MakeNumberBytes()
{
    std::array<bool, 256> table = MakePlainNumberBytes();
    for (const char c : {'-', '\n', '\r'})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}
constexpr std::array<bool, 256> NumberBytes = MakeNumberBytes();

bool IsNumberByte(char c)
{
    return NumberBytes[static_cast<unsigned char>(c)];
}

bool IsLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// COLLADA's elements of bulk numbers.
bool IsNumbersElement(const QStringRef& name)
{
    return name == QLatin1String("float_array") || name == QLatin1String("int_array") || name == QLatin1String("p") ||
           name == QLatin1String("v") || name == QLatin1String("vcount");
}

typedef QHash<QString, QString> Entities;

// Qt's DOM reading drops references to undeclared entities instead of failing; resolving
// them to nothing (an empty, not a null, text) keeps the stream reader going.
class DroppingEntityResolver : public QXmlStreamEntityResolver
{
public:
    QString resolveUndeclaredEntity(const QString&) override { return QString(QLatin1String("")); }
};

bool IsXmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Appends the text of the reference &name; to out; false for an undeclared entity.
bool ResolveReference(const QStringRef& name, const Entities& entities, QString& out)
{
    if (name.startsWith(QLatin1Char('#')))
    {
        bool ok = false;
        const uint code = name.startsWith(QLatin1String("#x")) ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
        out += QString::fromUcs4(&code, 1);
        return true;
    }
    static const Entities predefined{{"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}};
    const QString key = name.toString();
    const auto found = predefined.constFind(key);
    if (found != predefined.constEnd())
    {
        out += found.value();
        return true;
    }
    const auto declared = entities.constFind(key);
    if (declared == entities.constEnd())
        return false;
    out += declared.value();
    return true;
}

// Index just past marker at or after from, or the end of text when it is missing.
int IndexAfter(const QStringRef& text, const QString& marker, int from)
{
    const int at = text.indexOf(marker, from);
    return at < 0 ? text.size() : at + marker.size();
}

// Index just past the '>' of the tag that starts at from (quoted values may hold '>').
int IndexAfterTag(const QStringRef& text, int from)
{
    QChar quote;
    for (int i = from + 1; i < text.size(); ++i)
    {
        const QChar c = text.at(i);
        if (!quote.isNull())
        {
            if (c == quote)
                quote = QChar();
        }
        else if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            quote = c;
        else if (c == QLatin1Char('>'))
            return i + 1;
    }
    return text.size();
}

// An attribute value as the DOM reading has it: references resolved, blanks and line breaks
// kept as written (the stream reader would turn them into spaces).
QString AttributeValue(const QStringRef& raw, const Entities& entities)
{
    QString value;
    for (int i = 0; i < raw.size();)
    {
        if (raw.at(i) != QLatin1Char('&'))
        {
            value += raw.at(i++);
            continue;
        }
        const int semicolon = raw.indexOf(QLatin1Char(';'), i);
        if (semicolon < 0)
            break;
        ResolveReference(raw.mid(i + 1, semicolon - i - 1), entities, value);
        i = semicolon + 1;
    }
    return value;
}

// The attributes of a raw start tag, from the end of its name on.
QHash<QString, QString> RawAttributes(const QStringRef& tag, int from, const Entities& entities)
{
    QHash<QString, QString> attributes;
    int i = from;
    const int n = tag.size();
    while (true)
    {
        while (i < n && IsXmlSpace(tag.at(i)))
            ++i;
        if (i >= n || tag.at(i) == QLatin1Char('/') || tag.at(i) == QLatin1Char('>'))
            break;
        const int nameStart = i;
        while (i < n && !IsXmlSpace(tag.at(i)) && tag.at(i) != QLatin1Char('='))
            ++i;
        const QString name = tag.mid(nameStart, i - nameStart).toString();
        while (i < n && IsXmlSpace(tag.at(i)))
            ++i;
        if (i >= n || tag.at(i) != QLatin1Char('='))
            break;
        ++i;
        while (i < n && IsXmlSpace(tag.at(i)))
            ++i;
        if (i >= n)
            break;
        const int close = tag.indexOf(tag.at(i), i + 1);
        if (close < 0)
            break;
        attributes.insert(name, AttributeValue(tag.mid(i + 1, close - i - 1), entities));
        i = close + 1;
    }
    return attributes;
}

// The text content of an element as the DOM reading has it: the character data and CDATA
// sections of all descendants in order, where a run of character data holding only blanks
// is dropped (Qt's DOM strips such text nodes). Runs end at markup and at references to
// undeclared entities.
QString DomText(const QStringRef& content, const Entities& entities)
{
    QString text;
    QString run;
    auto endRun = [&] {
        if (!run.trimmed().isEmpty())
            text += run;
        run.clear();
    };
    const QString cdata = QStringLiteral("<![CDATA[");
    const QString cdataEnd = QStringLiteral("]]>");
    int i = 0;
    while (i < content.size())
    {
        const QChar c = content.at(i);
        const QStringRef rest = content.mid(i);
        if (c == QLatin1Char('<'))
        {
            endRun();
            if (rest.startsWith(cdata))
            {
                const int close = content.indexOf(cdataEnd, i + cdata.size());
                const int stop = close < 0 ? content.size() : close;
                text += content.mid(i + cdata.size(), stop - i - cdata.size());
                i = IndexAfter(content, cdataEnd, i + cdata.size());
            }
            else if (rest.startsWith(QLatin1String("<!--")))
                i = IndexAfter(content, QStringLiteral("-->"), i + 4);
            else if (rest.startsWith(QLatin1String("<?")))
                i = IndexAfter(content, QStringLiteral("?>"), i + 2);
            else
                i = IndexAfterTag(content, i);
        }
        else if (c == QLatin1Char('&'))
        {
            const int semicolon = content.indexOf(QLatin1Char(';'), i);
            if (semicolon < 0)
                break;
            if (!ResolveReference(content.mid(i + 1, semicolon - i - 1), entities, run))
                endRun();
            i = semicolon + 1;
        }
        else
        {
            run += c;
            ++i;
        }
    }
    endRun();
    return text;
}

// True when text holds only blanks, comments and processing instructions, as may follow
// the document element.
bool IsMiscOnly(const QStringRef& text)
{
    int i = 0;
    while (i < text.size())
    {
        if (IsXmlSpace(text.at(i)))
        {
            ++i;
            continue;
        }
        const QStringRef rest = text.mid(i);
        QString close;
        if (rest.startsWith(QLatin1String("<!--")))
            close = QStringLiteral("-->");
        else if (rest.startsWith(QLatin1String("<?")))
            close = QStringLiteral("?>");
        else
            return false;
        const int end = text.indexOf(close, i + 2);
        if (end < 0)
            return false;
        i = end + close.size();
    }
    return true;
}

// A finite number in Qt's text form of a double; infinities and NaN are not clip times.
bool ToFiniteDouble(const QString& text, double& value)
{
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

QString AtLine(const QString& text, int line, int column)
{
    return text + QStringLiteral(" at line %1 column %2").arg(line).arg(column);
}
} // namespace

ColladaMetadataReader::ColladaMetadataReader() :
    entityResolver(std::make_unique<DroppingEntityResolver>())
{
}

ColladaMetadataReader::~ColladaMetadataReader() = default;

void ColladaMetadataReader::Clear()
{
    xml.clear();
    xml.setNamespaceProcessing(false);
    xml.setEntityResolver(entityResolver.get());
    // The DOM reading decodes the whole file as UTF-8 (a byte order mark is dropped) and
    // ignores the declared encoding; text handed over as QString locks the reader's too.
    decoder.reset(QTextCodec::codecForMib(106)->makeDecoder());
    entities.clear();
    window.clear();
    windowStart = 0;
    lastTokenEnd = 0;
    rootEnd = -1;
    lineStart = 0;
    numberRun = 0;
    inReference = false;
    lastHandedOver = 0;
    removals.clear();
    openRoles.clear();
    isCollada = assetSeen = halvaneSeen = animationsSeen = false;
    insideAsset = insideHalvane = insideAnimations = 0;
    tool = TextCapture();
    upAxis = TextCapture();
    transformCount = 0;
    transformMessages.clear();
    clipMessages.clear();
    result = Result();
}

bool ColladaMetadataReader::Read(QIODevice& device)
{
    Clear();
    if (!Parse(device))
    {
        Clear();
        return false;
    }
    if (transformCount > 1)
        result.messages.append({LogChannelWarning,
                                Prefix + "More than one \"halvane_transform\" XML elements found, using first."});
    result.messages += transformMessages;
    result.messages += clipMessages;
    return true;
}

bool ColladaMetadataReader::Parse(QIODevice& device)
{
    while (true)
    {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError || token == QXmlStreamReader::EndDocument)
        {
            if (token == QXmlStreamReader::EndDocument)
                lastTokenEnd = xml.characterOffset();
            // After the document element the reader keeps waiting for more; at the end of
            // the file only blanks, comments and processing instructions may have followed.
            if (!AddData(device))
                return rootEnd >= 0 && !decoder->needsMoreData() && IsMiscOnly(RawText(rootEnd, windowStart + window.size()));
            continue;
        }
        if (xml.hasError())
            return false;
        lastTokenEnd = xml.characterOffset();
        if (token == QXmlStreamReader::DTD)
        {
            for (const QXmlStreamEntityDeclaration& entity : xml.entityDeclarations())
                if (entity.systemId().isEmpty())
                    entities.insert(entity.name().toString(), entity.value().toString());
        }
        else if (token == QXmlStreamReader::StartElement)
            OnStartElement();
        else if (token == QXmlStreamReader::EndElement)
            OnEndElement();
    }
}

bool ColladaMetadataReader::AddData(QIODevice& device)
{
    char bytes[ChunkBytes];
    const qint64 numBytes = device.read(bytes, ChunkBytes);
    if (numBytes <= 0)
        return false;
    TrimWindow();
    const qint64 fedOffset = windowStart + window.size();
    const qint64 kept = ThinNumbers(bytes, numBytes, fedOffset);
    const QString text = decoder->toUnicode(bytes, static_cast<int>(kept));
    for (int at = text.size(); at > 0; --at)
        if (text.at(at - 1) == QLatin1Char('\n') || text.at(at - 1) == QLatin1Char('\r'))
        {
            lineStart = fedOffset + at;
            break;
        }
    window += text;
    xml.addData(text);
    return true;
}

qint64 ColladaMetadataReader::ThinNumbers(char* bytes, qint64 numBytes, qint64 fedOffset)
{
    // Tags are still to be read only on the current line or later ones.
    const auto current = std::find_if(removals.begin(), removals.end(),
                                      [this](const Removal& removal) { return removal.lineStart >= lineStart; });
    removals.erase(removals.begin(), current);
    // The reader has taken every byte before this chunk, so its open element is the one whose
    // content the chunk goes on with (a tag, comment or reference cut by the chunk's start
    // begins with a byte that stops the thinning, or its content is not read either).
    const bool thin = !openRoles.empty() && openRoles.back() == Role::Numbers && insideAsset == 0 &&
                      insideHalvane == 0 && tool.depth == 0 && upAxis.depth == 0 && !inReference;
    qint64 read = 0, kept = 0;
    qint64 removed = 0;
    // Locals, not members, in the loop: its stores into bytes would make the compiler reload them.
    qint64 run = numberRun;
    bool keepNext = lastHandedOver == '-';
    while (thin && read < numBytes)
    {
        // Past a run's first bytes, plain number bytes are skipped (no store, one look-up each).
        // Line breaks stay, so that lines count as before. Every '-' stays, and so does the byte
        // after it, so that where the text lies inside a comment no "--" appears and its closing
        // "-->" is kept. A run's first bytes keep at least one blank between attributes too.
        if (run >= KeptNumberRun && !keepNext)
        {
            const qint64 from = read;
            read = static_cast<qint64>(ByteBlock::DigitsOrRunEnd(bytes, static_cast<size_t>(read),
                                                                 static_cast<size_t>(numBytes), PlainNumberSymbols));
            removed += read - from;
            run += read - from;
            if (read == numBytes)
                break;
        }
        const char c = bytes[read];
        if (!IsNumberByte(c))
            break;
        bytes[kept++] = c;
        ++read;
        ++run;
        keepNext = c == '-';
        if (IsLineBreak(c))
        {
            NoteRemoved(removed);
            removed = 0;
            lineStart = fedOffset + kept;
        }
    }
    NoteRemoved(removed);
    numberRun = run;
    if (kept > 0)
        lastHandedOver = bytes[kept - 1];
    if (read == numBytes)
        return kept;

    // The rest of the chunk is handed over as it is; note where its number run and references stand.
    if (read != kept)
        std::memmove(bytes + kept, bytes + read, static_cast<size_t>(numBytes - read));
    const qint64 length = kept + numBytes - read;
    qint64 trailing = 0;
    while (trailing < length - kept && IsNumberByte(bytes[length - 1 - trailing]))
        ++trailing;
    numberRun = trailing;
    for (qint64 at = length; at > kept; --at)
        if (bytes[at - 1] == '&' || bytes[at - 1] == ';')
        {
            inReference = bytes[at - 1] == '&';
            break;
        }
    lastHandedOver = bytes[length - 1];
    return length;
}

void ColladaMetadataReader::NoteRemoved(qint64 count)
{
    if (count == 0)
        return;
    if (!removals.empty() && removals.back().lineStart == lineStart)
        removals.back().count += count;
    else
        removals.push_back({lineStart, count});
}

int ColladaMetadataReader::RemovedOnLineBefore(qint64 offset) const
{
    if (removals.empty())
        return 0;
    const QStringRef before = RawText(windowStart, offset);
    int at = before.size();
    while (at > 0 && before.at(at - 1) != QLatin1Char('\n') && before.at(at - 1) != QLatin1Char('\r'))
        --at;
    // Without a line break in the window the line began before it, where only the line that
    // was current when this chunk came in can have begun. What a chunk leaves out lies before
    // its first other byte, so before every tag read after it.
    const qint64 start = windowStart + at;
    for (const Removal& removal : removals)
        if (at > 0 ? removal.lineStart == start : removal.lineStart <= windowStart)
            return static_cast<int>(removal.count);
    return 0;
}

void ColladaMetadataReader::TrimWindow()
{
    qint64 keep = lastTokenEnd - LookAheadMargin;
    for (const TextCapture* capture : {&tool, &upAxis})
        if (capture->depth > 0)
            keep = std::min(keep, capture->contentStart);
    if (rootEnd >= 0)
        keep = std::min(keep, rootEnd);
    keep = std::max(keep, windowStart);
    window.remove(0, static_cast<int>(keep - windowStart));
    windowStart = keep;
}

QStringRef ColladaMetadataReader::RawText(qint64 from, qint64 to) const
{
    const qint64 start = std::max(from, windowStart);
    const qint64 end = std::min(to, windowStart + window.size());
    if (end <= start)
        return QStringRef();
    return window.midRef(static_cast<int>(start - windowStart), static_cast<int>(end - start));
}

void ColladaMetadataReader::OnStartElement()
{
    const int depth = static_cast<int>(openRoles.size()) + 1;
    const QStringRef name = xml.qualifiedName();
    Role role = Role::Other;
    if (depth == 1)
        isCollada = name == QLatin1String("COLLADA");
    else if (depth == 2 && isCollada)
    {
        if (name == QLatin1String("asset") && !assetSeen)
        {
            assetSeen = true;
            role = Role::Asset;
        }
        else if (name == QLatin1String("halvane") && !halvaneSeen)
        {
            halvaneSeen = true;
            role = Role::Halvane;
        }
    }
    else if (depth > 2)
    {
        if (insideAsset > 0 && name == QLatin1String("authoring_tool") && !tool.done)
            StartCapture(tool, depth);
        if (insideAsset > 0 && name == QLatin1String("up_axis") && !upAxis.done)
            StartCapture(upAxis, depth);
        if (insideHalvane > 0 && name == QLatin1String("halvane_transform") && ++transformCount == 1)
            ReadTransform(ReadStartTag());
        if (insideHalvane > 0 && depth == 3 && name == QLatin1String("halvane_animations") && !animationsSeen)
        {
            animationsSeen = true;
            role = Role::Animations;
        }
        if (insideAnimations > 0 && name == QLatin1String("halvane_animation"))
            ReadClip(ReadStartTag());
    }
    if (role == Role::Other && IsNumbersElement(name))
        role = Role::Numbers;
    openRoles.push_back(role);
    insideAsset += role == Role::Asset;
    insideHalvane += role == Role::Halvane;
    insideAnimations += role == Role::Animations;
}

void ColladaMetadataReader::OnEndElement()
{
    const int depth = static_cast<int>(openRoles.size());
    if (tool.depth == depth)
        result.exporter = EndCapture(tool);
    if (upAxis.depth == depth)
        ReadUpAxis(EndCapture(upAxis));
    const Role role = openRoles.back();
    openRoles.pop_back();
    insideAsset -= role == Role::Asset;
    insideHalvane -= role == Role::Halvane;
    insideAnimations -= role == Role::Animations;
    if (openRoles.empty())
        rootEnd = xml.characterOffset();
}

bool ColladaMetadataReader::EndsSelfClosing() const
{
    const qint64 end = xml.characterOffset();
    return RawText(end - 2, end) == QLatin1String("/>");
}

void ColladaMetadataReader::StartCapture(TextCapture& capture, int depth)
{
    capture.done = true;
    if (EndsSelfClosing())
    {
        // An empty element has an empty text.
        if (&capture == &tool)
            result.exporter = QString();
        return;
    }
    capture.depth = depth;
    capture.contentStart = xml.characterOffset();
}

QString ColladaMetadataReader::EndCapture(TextCapture& capture)
{
    const QStringRef untilEndTag = RawText(capture.contentStart, xml.characterOffset());
    const int endTag = untilEndTag.lastIndexOf(QLatin1String("</"));
    capture.depth = 0;
    return DomText(untilEndTag.left(std::max(endTag, 0)), entities);
}

ColladaMetadataReader::StartTag ColladaMetadataReader::ReadStartTag() const
{
    StartTag tag;
    const qint64 end = xml.characterOffset();
    tag.line = static_cast<int>(xml.lineNumber());
    tag.column = static_cast<int>(xml.columnNumber()) + RemovedOnLineBefore(end);
    // A literal '<' cannot occur inside a start tag, so the last one before its end opens it.
    const QStringRef before = RawText(windowStart, end);
    const QStringRef raw = before.mid(std::max(before.lastIndexOf(QLatin1Char('<')), 0));
    const QString opening = QLatin1Char('<') + xml.qualifiedName();
    const bool whole = raw.startsWith(opening) && raw.size() > opening.size() &&
                       (IsXmlSpace(raw.at(opening.size())) || raw.at(opening.size()) == QLatin1Char('/') ||
                        raw.at(opening.size()) == QLatin1Char('>'));
    if (whole)
    {
        tag.attributes = RawAttributes(raw, opening.size(), entities);
        // Qt's DOM places an empty element before the '>' of its "/>".
        if (raw.endsWith(QLatin1String("/>")))
            tag.column -= 1;
        return tag;
    }
    // Not from the file's own text (an entity's replacement text): take the reader's view.
    for (const QXmlStreamAttribute& attribute : xml.attributes())
        tag.attributes.insert(attribute.qualifiedName().toString(), attribute.value().toString());
    return tag;
}

void ColladaMetadataReader::ReadTransform(const StartTag& tag)
{
    ReadTransformField(tag, QStringLiteral("position"), float3(0.0f, 0.0f, 0.0f), result.position);
    ReadTransformField(tag, QStringLiteral("rotation"), float3(0.0f, 0.0f, 0.0f), result.rotation);
    ReadTransformField(tag, QStringLiteral("scale"), float3(1.0f, 1.0f, 1.0f), result.scale);
}

void ColladaMetadataReader::ReadTransformField(const StartTag& tag, const QString& attribute,
                                               const float3& resetValue, std::optional<float3>& field)
{
    const auto value = tag.attributes.constFind(attribute);
    if (value == tag.attributes.constEnd())
        return;
    const QStringList parts = value.value().trimmed().split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() < 3)
    {
        transformMessages.append({LogChannelError,
                                  AtLine(Prefix + "XML element \"halvane_transform\" has invalid \"" + attribute +
                                             "\" value. Valid format: \"x,y,z\"",
                                         tag.line, tag.column)});
        return;
    }
    float xyz[3];
    for (int i = 0; i < 3; ++i)
    {
        bool ok = false;
        xyz[i] = parts[i].trimmed().toFloat(&ok);
        if (!ok || !std::isfinite(xyz[i]))
        {
            field = resetValue;
            transformMessages.append(
                {LogChannelError, AtLine(Prefix + "XML element \"halvane_transform\" has invalid double value(s) for \"" +
                                             attribute + "\"",
                                         tag.line, tag.column)});
            return;
        }
    }
    field = float3(xyz[0], xyz[1], xyz[2]);
}

void ColladaMetadataReader::ReadClip(const StartTag& tag)
{
    const QHash<QString, QString>& attributes = tag.attributes;
    auto fail = [&](LogChannel channel, const QString& text) {
        clipMessages.append({channel, AtLine(Prefix + text, tag.line, tag.column)});
    };
    auto invalidNumber = [&](const char* attribute) {
        fail(LogChannelError, QStringLiteral("XML element \"halvane_animation\" has invalid double value for \"%1\"")
                                  .arg(QLatin1String(attribute)));
    };
    if (!attributes.contains("name") || !attributes.contains("start") ||
        (!attributes.contains("end") && !attributes.contains("duration")))
        return fail(LogChannelWarning, "XML element \"halvane_animation\" is missing one of the needed attributes: "
                                       "\"name\", \"start\" and \"end\" or \"duration\"");
    AnimationClip clip;
    clip.name = attributes.value("name").trimmed();
    if (clip.name.isEmpty())
        return fail(LogChannelError, "XML element \"halvane_animation\" has empty string value for \"name\"");
    if (!ToFiniteDouble(attributes.value("start"), clip.start))
        return invalidNumber("start");
    if (attributes.contains("end"))
    {
        double end = 0.0;
        if (!ToFiniteDouble(attributes.value("end"), end))
            return invalidNumber("end");
        if (end < clip.start)
            return fail(LogChannelError, "Animation end was detected to be less than start time, invalid definition,");
        clip.duration = end - clip.start;
    }
    else
    {
        if (!ToFiniteDouble(attributes.value("duration"), clip.duration))
            return invalidNumber("duration");
        if (clip.duration < 0.0)
            return fail(LogChannelError, "Animation duration was detected to be negative number,");
    }
    clipMessages.append({LogChannelDebug, Prefix + "Found collada file Halvane animation information: " + clip.ToString()});
    result.clips.append(clip);
}

void ColladaMetadataReader::ReadUpAxis(const QString& text)
{
    const QString word = text.toLower();
    if (word == QLatin1String("x_up"))
        result.upAxis = float3(1.0f, 0.0f, 0.0f);
    else if (word == QLatin1String("y_up"))
        result.upAxis = float3(0.0f, 1.0f, 0.0f);
    else if (word == QLatin1String("z_up"))
        result.upAxis = float3(0.0f, 0.0f, 1.0f);
}
