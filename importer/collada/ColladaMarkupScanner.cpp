/*
 * Splits a byte buffer into a stream of tokens, one per call of Next(), without building a tree or
 * copying the input. Names, attribute values and text are kept as views or offsets into the
 * buffer, so it must outlive the scanner, and references are decoded only when Attribute() is
 * asked for a value. Between calls the place is held by position and two flags: one owes the end
 * of a self-closing tag, the other marks an unfinished DOCTYPE subset. Malformed markup raises no
 * error: a construct without its terminator runs to the end of the buffer.
 */
#include "importer/collada/ColladaMarkupScanner.h"

#include <cstring>

namespace
{
// Expects a code from 0 to 0x10FFFF, which DecodeReference checks first. Code 0xE9, for example,
// takes the two-byte branch and becomes C3 A9.
void AppendUtf8(std::string& out, long code)
{
    if (code < 0x80)
        out += static_cast<char>(code);
    else if (code < 0x800)
    {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | ((code >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The replacement of the reference whose name (without "&" and ";") is given; false for
// any other entity, which pugixml keeps as written.
bool DecodeReference(std::string_view reference, std::string& out)
{
    static const struct
    {
        const char* name;
        char character;
    } predefined[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
    for (const auto& entity : predefined)
        if (reference == entity.name)
        {
            out += entity.character;
            return true;
        }
    // What is not one of the five names may still be a number. CharacterCode gives -1 for anything
    // else, so an entity the document declares itself is refused here and stays as written.
    const long code = ColladaMarkupScanner::CharacterCode(reference);
    if (code < 0 || code > 0x10FFFF)
        return false;
    AppendUtf8(out, code);
    return true;
}

bool StartsWith(const char* data, size_t size, size_t at, std::string_view prefix)
{
    // The length is compared first so that memcmp never reads past the end of the buffer.
    return at + prefix.size() <= size && std::memcmp(data + at, prefix.data(), prefix.size()) == 0;
}
} // namespace

int ColladaMarkupScanner::DigitValue(char c, int base)
{
    int digit = -1;
    if (c >= '0' && c <= '9')
        digit = c - '0';
    else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
    // One test covers both failures: a non-digit is still -1, and a digit too large for the base
    // is turned into -1. 'a' is 10, accepted in base 16 but refused in base 10.
    return digit < base ? digit : -1;
}

// Takes the reference without "&" and ";" and returns -1 unless it is numeric. "#x41" gives 4 * 16
// + 1 = 65, the same as "#65".
long ColladaMarkupScanner::CharacterCode(std::string_view digits)
{
    if (digits.empty() || digits[0] != '#')
        return -1;
    const bool hex = digits.size() > 1 && (digits[1] == 'x' || digits[1] == 'X');
    const size_t first = hex ? 2 : 1;
    // Refuses "#" and "#x" without digits, and more than eight digits, leading zeros included.
    if (digits.size() <= first || digits.size() > first + 8)
        return -1;
    long code = 0;
    for (size_t i = first; i < digits.size(); ++i)
    {
        const int digit = DigitValue(digits[i], hex ? 16 : 10);
        if (digit < 0)
            return -1;
        code = code * (hex ? 16 : 10) + digit;
    }
    return code;
}

ColladaMarkupScanner::ColladaMarkupScanner(const char* bytes, size_t length) : data(bytes), size(length) {}

ColladaMarkupScanner::Token ColladaMarkupScanner::Next()
{
    // A self-closing tag has already been reported as a start. Its end is made up here without
    // moving on, so name and tagStart still describe the same tag and callers see balanced events.
    if (closePending)
    {
        closePending = false;
        return EndElement;
    }
    Token token = End;
    // An entity token leaves the DOCTYPE half read, so the next call must resume inside the subset
    // before treating anything as content.
    while (inSubset)
        if (ReadSubsetDeclaration(token))
            return token;
    while (position < size)
    {
        if (data[position] != '<')
        {
            // Text runs to the next "<" and is handed out raw. A comment or CDATA section inside
            // an element therefore splits its text into several tokens.
            const void* open = std::memchr(data + position, '<', size - position);
            const size_t end = open ? static_cast<const char*>(open) - data : size;
            textStart = position;
            textLength = end - position;
            position = end;
            return Text;
        }
        // End from ReadMarkup means only that something without a token was skipped. The loop goes
        // on, which terminates because each branch there moves position forward.
        token = ReadMarkup();
        if (token != End)
            return token;
    }
    return End;
}

ColladaMarkupScanner::Token ColladaMarkupScanner::ReadMarkup()
{
    // The order matters: comments, CDATA and DOCTYPE also begin with "<!", and the general branch
    // would stop them at their first ">", which may lie inside them.
    if (StartsWith(data, size, position, "<!--"))
        position = SkipPast(position + 4, "-->");
    else if (StartsWith(data, size, position, "<![CDATA["))
    {
        textStart = position + 9;
        position = SkipPast(textStart, "]]>");
        // The terminator is taken off the length: for "<![CDATA[ab]]>" at offset 0, textStart is
        // 9, position 14 and the length 2. The comparison keeps the subtraction from wrapping when
        // fewer than three bytes follow textStart.
        textLength = (position >= textStart + 3 ? position - 3 : textStart) - textStart;
        return Text;
    }
    else if (StartsWith(data, size, position, "<?"))
        position = SkipPast(position + 2, "?>");
    else if (StartsWith(data, size, position, "<!DOCTYPE"))
        return ReadDocumentType();
    else if (StartsWith(data, size, position, "<!"))
        position = SkipPast(position + 2, ">");
    else if (StartsWith(data, size, position, "</"))
        return ReadEndTag();
    else if (position + 1 < size && !IsBlank(data[position + 1]) && data[position + 1] != '<' &&
             data[position + 1] != '>' && data[position + 1] != '/')
        return ReadStartTag();
    else
    {
        // A lone "<" is taken as text.
        textStart = position++;
        // Only the "<" is consumed, so "a < b" arrives as three pieces of text.
        textLength = 1;
        return Text;
    }
    return End;
}

ColladaMarkupScanner::Token ColladaMarkupScanner::ReadStartTag()
{
    tagStart = position;
    const size_t nameStart = position + 1;
    position = NameEnd(nameStart);
    name = std::string_view(data + nameStart, position - nameStart);
    // Attributes are replaced only by the next start tag; an end tag leaves them in place, so they
    // should be read right after StartElement.
    attributes.clear();
    while (position < size)
    {
        position = SkipBlanks(position);
        if (position >= size)
            break;
        if (data[position] == '>')
        {
            ++position;
            break;
        }
        // A "/" closes the element only when ">" follows directly; otherwise it is skipped and
        // attributes go on being read.
        if (data[position] == '/')
        {
            ++position;
            if (position < size && data[position] == '>')
            {
                ++position;
                closePending = true;
                break;
            }
            continue;
        }
        const size_t attributeStart = position;
        position = NameEnd(position);
        // NameEnd can stop where it began. Without this step the loop would never advance; the
        // single character is then recorded as an attribute name.
        if (position == attributeStart)
            ++position; // a stray "=" or quote: stepped over
        // The value starts with a null data pointer, which is how AttributeSpan tells an attribute
        // without a value from an empty one such as a="".
        AttributeRange attribute{std::string_view(data + attributeStart, position - attributeStart), {}};
        position = SkipBlanks(position);
        if (position < size && data[position] == '=')
        {
            position = SkipBlanks(position + 1);
            const char quote = position < size ? data[position] : 0;
            if (quote == '"' || quote == '\'')
            {
                // Searching for the matching quote lets a value contain ">" or the other kind of
                // quote. If it is never closed, the rest of the buffer becomes the value.
                const void* close = std::memchr(data + position + 1, quote, size - position - 1);
                const size_t end = close ? static_cast<const char*>(close) - data : size;
                attribute.value = std::string_view(data + position + 1, end - position - 1);
                position = end < size ? end + 1 : size;
            }
            else
            {
                const size_t valueStart = position;
                position = NameEnd(position);
                attribute.value = std::string_view(data + valueStart, position - valueStart);
            }
        }
        attributes.push_back(attribute);
    }
    return StartElement;
}

// Only reports the name. Whether it matches the open element is not checked here, and anything
// between the name and ">" is skipped.
ColladaMarkupScanner::Token ColladaMarkupScanner::ReadEndTag()
{
    tagStart = position;
    const size_t nameStart = position + 2;
    const size_t nameEnd = NameEnd(nameStart);
    name = std::string_view(data + nameStart, nameEnd - nameStart);
    position = SkipPast(nameEnd, ">");
    return EndElement;
}

ColladaMarkupScanner::Token ColladaMarkupScanner::ReadDocumentType()
{
    for (size_t i = position + 9; i < size; ++i)
    {
        const char c = data[i];
        if (c == '"' || c == '\'')
        {
            // Jumping to the closing quote keeps a ">" or "[" inside a quoted identifier from
            // ending the declaration or opening a subset.
            const void* close = std::memchr(data + i + 1, c, size - i - 1);
            i = close ? static_cast<const char*>(close) - data : size;
        }
        else if (c == '[')
        {
            position = i + 1;
            inSubset = true;
            Token token = End;
            // Stops at the first entity and leaves inSubset set, so Next() picks up the remaining
            // declarations.
            while (inSubset)
                if (ReadSubsetDeclaration(token))
                    return token;
            return End;
        }
        else if (c == '>')
        {
            position = i + 1;
            return End;
        }
    }
    position = size;
    return End;
}

// Consumes one item of the subset. True means token was set to an entity declaration; false means
// either that an item was skipped or that the subset ended, so callers must loop on inSubset
// rather than on the result.
bool ColladaMarkupScanner::ReadSubsetDeclaration(Token& token)
{
    position = SkipBlanks(position);
    if (position >= size)
    {
        // Input that ends inside the subset must clear the flag too, or the callers' loops would
        // never finish.
        inSubset = false;
        return false;
    }
    if (data[position] == ']')
    {
        inSubset = false;
        position = SkipPast(position, ">");
        return false;
    }
    if (StartsWith(data, size, position, "<!--"))
    {
        position = SkipPast(position + 4, "-->");
        return false;
    }
    if (StartsWith(data, size, position, "<?"))
    {
        position = SkipPast(position + 2, "?>");
        return false;
    }
    const bool entity = StartsWith(data, size, position, "<!ENTITY");
    size_t i = entity ? SkipBlanks(position + 8) : position + 1;
    const bool parameter = entity && i < size && data[i] == '%';
    if (parameter)
        i = SkipBlanks(i + 1);
    const size_t nameStart = i;
    i = NameEnd(i);
    name = std::string_view(data + nameStart, i - nameStart);
    i = SkipBlanks(i);
    bool literal = false;
    bool references = false;
    for (; i < size && data[i] != '>'; ++i)
        if (data[i] == '"' || data[i] == '\'')
        {
            const void* close = std::memchr(data + i + 1, data[i], size - i - 1);
            const size_t end = close ? static_cast<const char*>(close) - data : size;
            const std::string_view value(data + i + 1, end - i - 1);
            // A literal value is a quoted string directly after the name, as in <!ENTITY a "x">.
            // With SYSTEM "x" the keyword comes between, no string matches this position, and the
            // entity counts as external.
            literal = literal || i == SkipBlanks(nameStart + name.size());
            // Even a character reference such as "&#38;" counts, since only the presence of "&" or
            // "%" is tested.
            references = references || value.find_first_of("&%") != std::string_view::npos;
            i = end;
        }
    position = i < size ? i + 1 : size;
    if (!entity)
        return false;
    // The first match wins: a parameter entity is reported as such whatever its value, and
    // references matter only for a general entity with a literal value.
    entityKind = parameter ? ParameterEntity : !literal ? ExternalEntity : references ? NestingEntity : InternalEntity;
    token = EntityDeclaration;
    return true;
}

// The first attribute of that name wins when it is repeated. One without a value yields true and
// an empty string; when none matches, value is left untouched.
bool ColladaMarkupScanner::Attribute(std::string_view attribute, std::string& value) const
{
    for (const AttributeRange& range : attributes)
    {
        if (range.name != attribute)
            continue;
        value.clear();
        for (size_t i = 0; i < range.value.size(); ++i)
        {
            const char c = range.value[i];
            const size_t semicolon = c == '&' ? range.value.find(';', i) : std::string_view::npos;
            // Decoded output is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<". If
            // decoding fails, only the "&" is copied and the scan continues behind it, so a later
            // reference is still found.
            if (semicolon != std::string_view::npos &&
                DecodeReference(range.value.substr(i + 1, semicolon - i - 1), value))
                i = semicolon;
            else
                value += IsBlank(c) ? ' ' : c;
        }
        return true;
    }
    return false;
}

// Gives the raw range in the document, before decoding, so its length can differ from that of the
// string Attribute() returns.
bool ColladaMarkupScanner::AttributeSpan(std::string_view attribute, size_t& offset, size_t& length) const
{
    for (const AttributeRange& range : attributes)
        if (range.name == attribute && range.value.data())
        {
            offset = static_cast<size_t>(range.value.data() - data);
            length = range.value.size();
            return true;
        }
    return false;
}

// Lines count from 1, and a CR directly before an LF is not counted, so CRLF is one break. It
// rescans from the start on each call, so the cost grows with the offset.
int ColladaMarkupScanner::LineAt(size_t offset) const
{
    int line = 1;
    for (size_t i = 0; i < offset && i < size; ++i)
        line += data[i] == '\n' || (data[i] == '\r' && (i + 1 >= size || data[i + 1] != '\n'));
    return line;
}

// Returns the offset just past the terminator, or size when there is none, which makes callers
// consume the rest. The terminator must not be empty.
size_t ColladaMarkupScanner::SkipPast(size_t from, std::string_view terminator) const
{
    for (size_t at = from; at < size;)
    {
        const void* hit = std::memchr(data + at, terminator[0], size - at);
        if (!hit)
            break;
        at = static_cast<const char*>(hit) - data;
        if (StartsWith(data, size, at, terminator))
            return at + terminator.size();
        // Advancing by one byte after a partial match finds overlapping ones: in "--->" the "-->"
        // is found at the second dash.
        ++at;
    }
    return size;
}

// Stops at delimiters without checking that the characters are legal in a name. The result may
// equal from, meaning an empty name, so a looping caller must make its own progress.
size_t ColladaMarkupScanner::NameEnd(size_t from) const
{
    size_t i = from;
    while (i < size && !IsBlank(data[i]) && data[i] != '>' && data[i] != '/' && data[i] != '=' && data[i] != '"' &&
           data[i] != '\'' && data[i] != '<')
        ++i;
    return i;
}

size_t ColladaMarkupScanner::SkipBlanks(size_t from) const
{
    size_t i = from;
    while (i < size && IsBlank(data[i]))
        ++i;
    return i;
}
