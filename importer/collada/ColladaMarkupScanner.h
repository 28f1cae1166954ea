#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Steps through the markup of an XML document held in memory (UTF-8 or another ASCII-based
// encoding) the way Assimp's XML reader (pugixml) takes it: the first of repeated attributes
// wins, any byte is accepted in names and values, an end tag closes the innermost element,
// entities other than the five predefined ones are left as written. It never gives up on
// text that a strict reader refuses, so that a check built on it sees what Assimp sees.
class ColladaMarkupScanner
{
public:
    // What Next() found.
    enum Token
    {
        StartElement,      // a start tag; an empty-element tag is followed by its EndElement
        EndElement,        // an end tag, or the end of an empty-element tag
        Text,              // a run of text or a CDATA section's content
        EntityDeclaration, // an entity declared in the document type's internal subset
        End                // the end of the bytes
    };
    // How a declared entity would expand.
    enum EntityKind
    {
        InternalEntity, // a literal value without references
        NestingEntity,  // a literal value that refers to entities (may expand without bound)
        ExternalEntity, // a SYSTEM or PUBLIC entity (a file or URL)
        ParameterEntity // a "%" entity of the document type itself
    };

    // True for the blanks of XML: space, tab, line feed, carriage return.
    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    // The value of a digit in base 10 or 16; -1 for any other character.
    static int DigitValue(char c, int base);
    // The code a character reference names, given without "&" and ";" ("#65", "#x41"); -1
    // when it is not one.
    static long CharacterCode(std::string_view reference);

    // data must stay valid while the scanner is used.
    ColladaMarkupScanner(const char* data, size_t size);

    // Reads the next token; End once the bytes are used up (and from then on).
    Token Next();

    // Element name of the last StartElement or EndElement; the entity's for EntityDeclaration.
    std::string_view Name() const { return name; }
    // The value of an attribute of the last start tag with the five predefined entities and
    // character references decoded; false when the tag has no such attribute.
    bool Attribute(std::string_view attribute, std::string& value) const;
    // The last Text token's bytes, as written.
    const char* TextData() const { return data + textStart; }
    size_t TextLength() const { return textLength; }
    // How the last EntityDeclaration's entity expands.
    EntityKind Kind() const { return entityKind; }
    // Where the value of an attribute of the last start tag lies in the bytes, as written
    // (without its quotes); false when the tag has no such attribute.
    bool AttributeSpan(std::string_view attribute, size_t& offset, size_t& length) const;
    // Offset of the '<' of the last start or end tag (for an empty-element tag's EndElement,
    // that of its start tag).
    size_t TagStart() const { return tagStart; }
    // Offset just past the last token.
    size_t Offset() const { return position; }
    // Line (from 1) of a byte offset; line breaks are LF, CR LF and CR.
    int LineAt(size_t offset) const;

private:
    // Reads the tag, comment, CDATA section, instruction or declaration at position ('<').
    Token ReadMarkup();
    Token ReadStartTag();
    Token ReadEndTag();
    // Skips the document type declaration, reporting its entities one by one.
    Token ReadDocumentType();
    // Reads one declaration of the internal subset; false at its closing ']'.
    bool ReadSubsetDeclaration(Token& token);
    // Skips to just past the first occurrence of terminator at or after from (the end when none).
    size_t SkipPast(size_t from, std::string_view terminator) const;
    // Position of the first blank-or-delimiter byte at or after from.
    size_t NameEnd(size_t from) const;
    // Position of the first byte at or after from that is not a blank.
    size_t SkipBlanks(size_t from) const;

    // An attribute of the last start tag: offsets into the bytes.
    struct AttributeRange
    {
        std::string_view name;
        std::string_view value; // as written, without quotes
    };

    const char* data;                       // the document, not owned
    size_t size;                            // its length
    size_t position = 0;                    // where the next token starts
    size_t tagStart = 0;                    // of the last start or end tag
    std::string_view name;                  // of the last element or entity
    std::vector<AttributeRange> attributes; // of the last start tag, in document order
    size_t textStart = 0;                   // of the last Text token
    size_t textLength = 0;
    EntityKind entityKind = InternalEntity; // of the last EntityDeclaration
    bool closePending = false;              // an empty-element tag still owes its EndElement
    bool inSubset = false;                  // inside the document type's internal subset
};
