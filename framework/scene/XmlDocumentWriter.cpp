/*
 * Turns a DOM tree into indented text by walking it recursively. ToText sets up the stream writer
 * and hands the root to WriteNode, which picks the output call by node type. Elements go on to
 * WriteElement, which writes the attributes in the order AttributeOrder returns and then calls
 * WriteNode for each child. No state is kept between calls; the stream writer is passed down by
 * reference.
 */
#include "framework/scene/XmlDocumentWriter.h"

#include <QDomDocument>
#include <QDomNamedNodeMap>
#include <QXmlStreamWriter>

namespace
{
// The order the component XML form documents for its own elements.
QStringList DocumentedOrder(const QString& elementName)
{
    if (elementName == QLatin1String("component"))
        return {"type", "name", "sync", "temporary"};
    if (elementName == QLatin1String("attribute"))
        return {"name", "value"};
    return {};
}
} // namespace

QString XmlDocumentWriter::ToText(const QDomNode& node)
{
    QString text;
    QXmlStreamWriter out(&text);
    out.setAutoFormatting(true);
    out.setAutoFormattingIndent(1);
    WriteNode(out, node);
    // Without a declaration to follow, the formatting writer still begins with a line break.
    if (text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    return text;
}

void XmlDocumentWriter::WriteNode(QXmlStreamWriter& out, const QDomNode& node)
{
    switch (node.nodeType())
    {
    case QDomNode::ElementNode:
        WriteElement(out, node.toElement());
        return;
    case QDomNode::TextNode:
        out.writeCharacters(node.nodeValue());
        return;
    case QDomNode::CDATASectionNode:
        out.writeCDATA(node.nodeValue());
        return;
    case QDomNode::CommentNode:
        out.writeComment(node.nodeValue());
        return;
    // In Qt's DOM the XML declaration is a processing instruction too, so a document's declaration
    // is written here and ToText starts no document itself.
    case QDomNode::ProcessingInstructionNode:
        out.writeProcessingInstruction(node.nodeName(), node.nodeValue());
        return;
    // These containers have no text of their own, so only their children are written, in document
    // order.
    case QDomNode::DocumentNode:
    case QDomNode::DocumentFragmentNode:
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
            WriteNode(out, child);
        return;
    default:
        // Document types, entities and notations are not part of scene content.
        return;
    }
}

void XmlDocumentWriter::WriteElement(QXmlStreamWriter& out, const QDomElement& element)
{
    out.writeStartElement(element.tagName());
    // Attributes must be written before any child, because the stream writer accepts them only
    // directly after the start tag.
    for (const QString& name : AttributeOrder(element))
        out.writeAttribute(name, element.attribute(name));
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        WriteNode(out, child);
    out.writeEndElement();
}

QStringList XmlDocumentWriter::AttributeOrder(const QDomElement& element)
{
    // Documented names come first, and only those the element has. A component with zeta, sync,
    // alpha and type gives type, sync, alpha, zeta.
    QStringList order;
    for (const QString& name : DocumentedOrder(element.tagName()))
        if (element.hasAttribute(name))
            order << name;
    QStringList others;
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i)
    {
        const QString name = attributes.item(i).nodeName();
        if (!order.contains(name))
            others << name;
    }
    // The map's order is not stable, so the remaining names are sorted before they are appended.
    others.sort();
    return order + others;
}
