#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Reads the whole numbers, references and lists of a glTF object's members, with a sentence for
// the log when one is present but not what glTF allows. "what" names the object in that
// sentence ("Accessor 3"). An absent member gives its fallback and no problem.
class GltfFields
{
public:
    // Largest count or length read: beyond every buffer that fits the size limit, and exact in a double.
    static constexpr qint64 Largest = qint64(1) << 50;

    // A whole number from lowest to highest.
    static QString Number(const QJsonObject& object, const QString& what, const QString& key, qint64 lowest,
                          qint64 highest, qint64 fallback, qint64& value);
    // The index of an item of a list with size items; -1 when absent.
    static QString Reference(const QJsonObject& object, const QString& what, const QString& key, int size, int& index);
    // An array member; empty when absent.
    static QString List(const QJsonObject& object, const QString& what, const QString& key, QJsonArray& list);
    // An object member; empty when absent.
    static QString Part(const QJsonObject& object, const QString& what, const QString& key, QJsonObject& part);
    // A reference held by an element of a list (a node's children, a skin's joints).
    static QString ReferenceAt(const QJsonArray& list, const QString& what, const QString& key, int at, int size,
                               int& index);
    // The objects of one of the document's top-level lists (every element must be an object).
    static QString Objects(const QJsonObject& document, const QString& key, const char* itemName, QJsonArray& list);

private:
    // The value as a whole number within [lowest, highest], or false.
    static bool Whole(const QJsonValue& value, qint64 lowest, qint64 highest, qint64& number);
};
