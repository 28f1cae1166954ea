#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <vector>

// The buffer views and accessors of a glTF document over the bytes of its buffers, checked so
// that every element an accessor declares lies within its view and every view within its
// buffer, as glTF requires and Assimp 5.2.5 does not check for all of them (it bounds an
// accessor by its component size alone, reads sparse indices and values without bounds and
// dereferences a sparse part without a view). Once Read has passed, Element reads any element.
class GltfAccessors
{
public:
    // What glTF's componentType values are.
    enum ComponentType
    {
        Byte = 5120,
        UnsignedByte = 5121,
        Short = 5122,
        UnsignedShort = 5123,
        UnsignedInt = 5125,
        Float = 5126
    };

    // Reads the views and accessors over the buffers' usable bytes; sizeLimit bounds what
    // Assimp allocates for sparse accessors. The problem as a sentence for the log, or empty.
    QString Read(const QJsonArray& views, const QJsonArray& accessors, const std::vector<QByteArray>& buffers,
                 qint64 sizeLimit);

    int Size() const { return static_cast<int>(accessors.size()); }
    qint64 Count(int accessor) const { return accessors[accessor].count; }
    int Components(int accessor) const { return accessors[accessor].components; }
    int ComponentTypeOf(int accessor) const { return accessors[accessor].componentType; }
    bool Normalized(int accessor) const { return accessors[accessor].normalized; }
    // The accessor's type as glTF writes it ("VEC3").
    QString Type(int accessor) const { return accessors[accessor].type; }
    // The bytes of a view (for images held in a buffer).
    QByteArray ViewBytes(int view) const;
    int ViewCount() const { return static_cast<int>(views.size()); }

    // The components of one element (at least Components values), sparse values applied,
    // normalised integers mapped into [0, 1] or [-1, 1] as glTF defines.
    void Element(int accessor, qint64 element, double* values) const;
    // Calls visit with each element's index and components, in order, until it returns false;
    // false then. An accessor without a view visits only its sparse elements: the others are
    // zero, which passes every check a guard makes of an accessor's values.
    bool ForEachElement(int accessor, const std::function<bool(qint64, const double*)>& visit) const;
    // Every element of an accessor, components after components.
    std::vector<double> Elements(int accessor) const;
    // The accessor a member of object names, -1 when absent or beyond the accessors.
    int IndexOf(const QJsonObject& object, const QString& key) const;
    // The most components an element has (a MAT4's).
    static constexpr int MaxComponents = 16;

private:
    struct View
    {
        int buffer = -1;
        qint64 offset = 0;
        qint64 length = 0;
        qint64 stride = 0; // 0: tightly packed
    };
    struct Sparse
    {
        qint64 count = 0; // 0: not sparse
        int indicesView = -1;
        qint64 indicesOffset = 0;
        int indexType = UnsignedShort;
        int valuesView = -1;
        qint64 valuesOffset = 0;
    };
    struct Accessor
    {
        qint64 count = 0;
        int componentType = Float;
        QString type;
        int components = 1;
        bool normalized = false;
        int view = -1; // -1: every element is zero (before sparse values)
        qint64 offset = 0;
        qint64 stride = 0; // the element size when the view has no stride
        Sparse sparse;
    };

    QString ReadView(int index, const QJsonObject& object);
    QString ReadAccessor(int index, const QJsonObject& object, qint64& sparseBytes);
    QString ReadSparse(const QString& what, const QJsonObject& object, Accessor& accessor);
    // Whether a view holds length bytes from offset.
    bool Holds(int view, qint64 offset, double length) const;
    // The k-th index of a sparse accessor's index list.
    qint64 SparseIndex(const Accessor& accessor, qint64 k) const;
    const char* ViewData(int view) const;

    static int ComponentBytes(int componentType);
    static double Component(const char* at, int componentType, bool normalized);

    std::vector<QByteArray> buffers;
    std::vector<View> views;
    std::vector<Accessor> accessors;
};
