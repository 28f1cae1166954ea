#pragma once

#include <QDomNode>
#include <QString>
#include <QStringList>

class QDomElement;
class QXmlStreamWriter;

// Writes DOM content as XML text with every element's attributes in a fixed order, so that
// saved scenes diff cleanly: Qt 5's DOM keeps attributes in a hash (QDomNamedNodeMap) and
// QDomDocument::toString writes them in an order that changes from run to run with the hash
// seed (QTBUG-8158). A "component" element gets type, name, sync,
// temporary; an "attribute" element name, value; any other attributes follow by name.
class XmlDocumentWriter
{
public:
    // The node (a document, an element or any node inside one) as text, indented by one blank
    // per level; documents keep their XML declaration, comments and character data.
    static QString ToText(const QDomNode& node);

private:
    // Writes one node and its children.
    static void WriteNode(QXmlStreamWriter& out, const QDomNode& node);
    // Writes an element with its attributes in their fixed order, then its children.
    static void WriteElement(QXmlStreamWriter& out, const QDomElement& element);
    // The element's attribute names in the order they are written.
    static QStringList AttributeOrder(const QDomElement& element);
};
