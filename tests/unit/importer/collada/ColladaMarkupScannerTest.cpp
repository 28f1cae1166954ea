/*
 * Runs short markup strings through ColladaMarkupScanner and compares the whole token sequence
 * with a list of expected lines. A helper calls the scanner until it reports the end and turns
 * each token into one string, so a missing, extra or misplaced token shows as a difference between
 * lists. The first test covers elements, text and markup that is not well formed; the second
 * covers entity declarations in a document type.
 */
#include "importer/collada/ColladaMarkupScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Every token of the text, one line each: "<name a=value ...>", "</name>", "text:...",
// "entity:name:kind".
std::vector<std::string> Tokens(const std::string& text, const std::vector<std::string>& attributes = {})
{
    ColladaMarkupScanner scanner(text.data(), text.size());
    std::vector<std::string> tokens;
    // The accessors used below describe the token Next has just returned, so they are read before
    // the next call. End leaves the loop here and does not reach the switch.
    for (ColladaMarkupScanner::Token token; (token = scanner.Next()) != ColladaMarkupScanner::End;)
    {
        switch (token)
        {
        case ColladaMarkupScanner::StartElement:
        {
            std::string line = "<" + std::string(scanner.Name());
            for (const std::string& attribute : attributes)
            {
                std::string value;
                // An attribute that the element lacks adds nothing to the line, so an absent
                // attribute and an empty one ("x=") look different.
                if (scanner.Attribute(attribute, value))
                    line += " " + attribute + "=" + value;
            }
            tokens.push_back(line + ">");
            break;
        }
        case ColladaMarkupScanner::EndElement:
            tokens.push_back("</" + std::string(scanner.Name()) + ">");
            break;
        case ColladaMarkupScanner::Text:
            tokens.push_back("text:" + std::string(scanner.TextData(), scanner.TextLength()));
            break;
        case ColladaMarkupScanner::EntityDeclaration:
            tokens.push_back("entity:" + std::string(scanner.Name()) + ":" + std::to_string(scanner.Kind()));
            break;
        case ColladaMarkupScanner::End:
            break;
        }
    }
    return tokens;
}
} // namespace

TEST(ColladaMarkupScannerTest, MarkupIsTakenAsAssimpsXmlReaderTakesIt)
{
    using Lines = std::vector<std::string>;
    // The declaration and the comment give no token, not even for the "<no>" inside. "<b/>" gives
    // a start and an end, and CDATA stays a text token of its own instead of joining the "x"
    // before it.
    EXPECT_EQ(Tokens("<?xml version=\"1.0\"?><!-- <no> --><a><b/>x<![CDATA[<y>]]></a>"),
              (Lines{"<a>", "<b>", "</b>", "text:x", "text:<y>", "</a>"}));
    // The first of repeated attributes wins; values are decoded, blanks become spaces.
    EXPECT_EQ(Tokens("<m name='first' name=\"second\" id=\"a&amp;b&#x41;&#66;&skin;\tc\"/>", {"name", "id"}),
              (Lines{"<m name=first id=a&bAB&skin; c>", "</m>"}));
    // Bytes a strict reader refuses are taken as they are; a lone "<" is text.
    EXPECT_EQ(Tokens("<m name=\"Sk\xe9n & bones\">1 < 2</m>", {"name"}),
              (Lines{"<m name=Sk\xe9n & bones>", "text:1 ", "text:<", "text: 2", "</m>"}));
    // An end tag closes whatever is open, by its own name.
    EXPECT_EQ(Tokens("<a><b></a>"), (Lines{"<a>", "<b>", "</a>"}));
    // A cut-off document ends where its bytes do.
    EXPECT_EQ(Tokens("<a x=\"1"), (Lines{"<a>"}));
}

TEST(ColladaMarkupScannerTest, EntitiesOfTheDocumentTypeAreReportedByHowTheyExpand)
{
    using Lines = std::vector<std::string>;
    const std::string internal = std::to_string(ColladaMarkupScanner::InternalEntity);
    const std::string nesting = std::to_string(ColladaMarkupScanner::NestingEntity);
    const std::string external = std::to_string(ColladaMarkupScanner::ExternalEntity);
    const std::string parameter = std::to_string(ColladaMarkupScanner::ParameterEntity);
    // The "]>" in the comment and in the quoted default must not end the subset, or the entities
    // after them would be missing from the list. "twice" differs from "plain" because its value
    // refers to another entity.
    EXPECT_EQ(Tokens("<!DOCTYPE c [\n"
                     "  <!-- ]> -->\n"
                     "  <!ELEMENT c ANY>\n"
                     "  <!ATTLIST c a CDATA \"]>\">\n"
                     "  <!ENTITY plain \"text\">\n"
                     "  <!ENTITY twice '&plain;&plain;'>\n"
                     "  <!ENTITY file SYSTEM \"file:///etc/passwd\">\n"
                     "  <!ENTITY % inner \"x\">\n"
                     "]><c/>"),
              (Lines{"entity:plain:" + internal, "entity:twice:" + nesting, "entity:file:" + external,
                     "entity:inner:" + parameter, "<c>", "</c>"}));
    // A document type without an internal subset declares nothing.
    EXPECT_EQ(Tokens("<!DOCTYPE c SYSTEM \"c.dtd\"><c/>"), (Lines{"<c>", "</c>"}));
}
