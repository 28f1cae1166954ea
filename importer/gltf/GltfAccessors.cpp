/*
 * Resolves glTF accessors to numbers, after checking that the bytes behind them are there. Read
 * takes the buffer views first and the accessors second, since an accessor's range is checked
 * against its view and a view's against its buffer, and it stops at the first problem. From then
 * on Element finds the bytes of one element, in the sparse values or in the view, and Component
 * turns them into doubles; ForEachElement and Elements build on Element. The reading methods rely
 * on those checks, so callers must first have had an empty string from Read.
 */
#include "importer/gltf/GltfAccessors.h"

#include "importer/gltf/GltfFields.h"

#include <QHash>
#include <QJsonObject>

#include <algorithm>
#include <cstring>

namespace
{
// Components of each accessor type.
int ComponentsOf(const QString& type)
{
    // An unknown or missing type gives 0, which ReadAccessor turns into a problem.
    static const QHash<QString, int> components = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4},
                                                   {"MAT2", 4},   {"MAT3", 9}, {"MAT4", 16}};
    return components.value(type, 0);
}

template <typename T> T ValueAt(const char* at)
{
    // Copied byte by byte because an element may start at an address that is not aligned for T,
    // where reading through a cast pointer would be undefined.
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
} // namespace

QString GltfAccessors::Read(const QJsonArray& viewList, const QJsonArray& accessorList,
                            const std::vector<QByteArray>& bufferBytes, qint64 sizeLimit)
{
    buffers = bufferBytes;
    // Both lists get their full size before anything is read: ViewCount and the indexing in
    // ReadView and ReadAccessor depend on it, and whatever an earlier Read left is replaced.
    views.assign(static_cast<size_t>(viewList.size()), View());
    accessors.assign(static_cast<size_t>(accessorList.size()), Accessor());
    for (int v = 0; v < viewList.size(); ++v)
    {
        const QString problem = ReadView(v, viewList.at(v).toObject());
        if (!problem.isEmpty())
            return problem;
    }
    // Assimp holds every sparse accessor's elements in memory of its own, whether the file
    // holds them or not.
    qint64 sparseBytes = 0;
    // sparseBytes runs on over all accessors, so the limit holds for their sum: with a limit of
    // 100 bytes, two sparse accessors of 60 bytes each fail at the second, with 120.
    for (int a = 0; a < accessorList.size(); ++a)
    {
        const QString problem = ReadAccessor(a, accessorList.at(a).toObject(), sparseBytes);
        if (!problem.isEmpty())
            return problem;
        if (sparseBytes > sizeLimit)
            return QStringLiteral("Accessor %1 brings the sparse accessors' elements to %2 bytes, beyond the size "
                                  "limit of %3 bytes")
                .arg(a)
                .arg(sparseBytes)
                .arg(sizeLimit);
    }
    return QString();
}

QString GltfAccessors::ReadView(int index, const QJsonObject& object)
{
    const QString what = QStringLiteral("Buffer view %1").arg(index);
    View& view = views[static_cast<size_t>(index)];
    qint64 length = 0;
    qint64 stride = 0;
    // Each step below runs only while no problem has been found, so the sentence returned names
    // the first one and later steps can count on the earlier ones.
    QString problem = GltfFields::Reference(object, what, "buffer", static_cast<int>(buffers.size()), view.buffer);
    if (problem.isEmpty() && view.buffer < 0)
        problem = what + QStringLiteral(" names no buffer");
    if (problem.isEmpty())
        problem = GltfFields::Number(object, what, "byteOffset", 0, GltfFields::Largest, 0, view.offset);
    if (problem.isEmpty())
        problem = GltfFields::Number(object, what, "byteLength", 1, GltfFields::Largest, -1, length);
    if (problem.isEmpty() && length < 0)
        problem = what + QStringLiteral(" has no byteLength");
    if (problem.isEmpty())
        problem = GltfFields::Number(object, what, "byteStride", 4, 252, 0, stride);
    if (!problem.isEmpty())
        return problem;
    view.length = length;
    view.stride = stride;
    const qint64 bufferBytes = buffers[static_cast<size_t>(view.buffer)].size();
    // A view at offset 100 with length 50 ends at byte 150, so a buffer of 150 bytes holds it and
    // one of 149 does not.
    if (view.offset + view.length > bufferBytes)
        return QStringLiteral("%1 spans bytes %2 to %3 of buffer %4, which holds %5")
            .arg(what)
            .arg(view.offset)
            .arg(view.offset + view.length)
            .arg(view.buffer)
            .arg(bufferBytes);
    return QString();
}

QString GltfAccessors::ReadAccessor(int index, const QJsonObject& object, qint64& sparseBytes)
{
    const QString what = QStringLiteral("Accessor %1").arg(index);
    Accessor& accessor = accessors[static_cast<size_t>(index)];
    qint64 componentType = 0;
    qint64 count = 0;
    // Assimp reads a count as a 32-bit unsigned number.
    QString problem = GltfFields::Number(object, what, "count", 1, 0xFFFFFFFFLL, -1, count);
    if (problem.isEmpty() && count < 0)
        problem = what + QStringLiteral(" has no count");
    if (problem.isEmpty())
        problem = GltfFields::Number(object, what, "componentType", 0, 0xFFFF, 0, componentType);
    // ComponentBytes doubles as the test for a known type: it gives 0 for a value outside the
    // enum, such as 5124.
    if (problem.isEmpty() && ComponentBytes(static_cast<int>(componentType)) == 0)
        problem = QStringLiteral("%1's componentType %2 is not one of glTF's").arg(what).arg(componentType);
    if (problem.isEmpty())
    {
        accessor.type = object.value("type").toString();
        accessor.components = ComponentsOf(accessor.type);
        if (accessor.components == 0)
            problem = what + QStringLiteral("'s type is not one of glTF's");
    }
    // The view is optional here, unlike a view's buffer: an accessor without one is all zeros
    // apart from its sparse values.
    if (problem.isEmpty())
        problem = GltfFields::Reference(object, what, "bufferView", ViewCount(), accessor.view);
    if (problem.isEmpty())
        problem = GltfFields::Number(object, what, "byteOffset", 0, GltfFields::Largest, 0, accessor.offset);
    if (!problem.isEmpty())
        return problem;
    // These must be in place before ReadSparse runs, which bounds the sparse count by
    // accessor.count and sizes the values by the components and their type.
    accessor.count = count;
    accessor.componentType = static_cast<int>(componentType);
    accessor.normalized = object.value("normalized").toBool();
    const qint64 elementBytes = accessor.components * ComponentBytes(accessor.componentType);
    accessor.stride = elementBytes;
    if (accessor.view >= 0)
    {
        const View& view = views[static_cast<size_t>(accessor.view)];
        // A stride shorter than the element would make neighbours overlap: a VEC3 of floats takes
        // 12 bytes, so a stride of 8 is refused. A stride of 0 means packed and passes.
        if (view.stride > 0 && view.stride < elementBytes)
            return QStringLiteral("%1's elements of %2 bytes are longer than the stride of %3 bytes of buffer view %4")
                .arg(what)
                .arg(elementBytes)
                .arg(view.stride)
                .arg(accessor.view);
        if (view.stride > 0)
            accessor.stride = view.stride;
        // The last element needs only its own bytes, not a whole stride: 10 elements of 12 bytes
        // at a stride of 16 span 9 * 16 + 12 = 156 bytes, not 160.
        const double spanned = double(count - 1) * double(accessor.stride) + double(elementBytes);
        if (!Holds(accessor.view, accessor.offset, spanned))
            return QStringLiteral("%1 declares %2 elements of %3 bytes from byte %4 of buffer view %5, which holds %6 "
                                  "bytes")
                .arg(what)
                .arg(count)
                .arg(elementBytes)
                .arg(accessor.offset)
                .arg(accessor.view)
                .arg(view.length);
    }
    QJsonObject sparse;
    problem = GltfFields::Part(object, what, "sparse", sparse);
    if (problem.isEmpty() && object.contains("sparse"))
    {
        problem = ReadSparse(what, sparse, accessor);
        // The whole accessor counts, not just its sparse entries: 1000 VEC3 elements of floats add
        // 12000 bytes even if only 2 of them are sparse.
        sparseBytes += count * elementBytes;
    }
    return problem;
}

QString GltfAccessors::ReadSparse(const QString& what, const QJsonObject& object, Accessor& accessor)
{
    Sparse& sparse = accessor.sparse;
    const QString part = what + QStringLiteral("'s sparse part");
    QJsonObject indices;
    QJsonObject values;
    qint64 indexType = 0;
    // There cannot be more sparse entries than elements, since their indices must increase and
    // stay below accessor.count.
    QString problem = GltfFields::Number(object, part, "count", 1, accessor.count, -1, sparse.count);
    if (problem.isEmpty() && sparse.count < 0)
        problem = part + QStringLiteral(" has no count");
    if (problem.isEmpty())
        problem = GltfFields::Part(object, part, "indices", indices);
    if (problem.isEmpty())
        problem = GltfFields::Part(object, part, "values", values);
    if (problem.isEmpty())
        problem = GltfFields::Reference(indices, part + QStringLiteral("'s indices"), "bufferView", ViewCount(),
                                        sparse.indicesView);
    if (problem.isEmpty())
        problem = GltfFields::Reference(values, part + QStringLiteral("'s values"), "bufferView", ViewCount(),
                                        sparse.valuesView);
    // Assimp dereferences both views without looking whether they are there.
    if (problem.isEmpty() && (sparse.indicesView < 0 || sparse.valuesView < 0))
        problem = part + QStringLiteral(" lacks the buffer view of its indices or of its values");
    if (problem.isEmpty())
        problem = GltfFields::Number(indices, part + QStringLiteral("'s indices"), "byteOffset", 0,
                                     GltfFields::Largest, 0, sparse.indicesOffset);
    if (problem.isEmpty())
        problem = GltfFields::Number(values, part + QStringLiteral("'s values"), "byteOffset", 0,
                                     GltfFields::Largest, 0, sparse.valuesOffset);
    if (problem.isEmpty())
        problem = GltfFields::Number(indices, part + QStringLiteral("'s indices"), "componentType", 0, 0xFFFF, 0,
                                     indexType);
    if (problem.isEmpty() && indexType != UnsignedByte && indexType != UnsignedShort && indexType != UnsignedInt)
        problem = part + QStringLiteral("'s indices are not of an unsigned integer type");
    if (!problem.isEmpty())
        return problem;
    // Set before the loop below, because SparseIndex uses it for both the step between indices and
    // their decoding.
    sparse.indexType = static_cast<int>(indexType);
    // Both lists are packed without a stride: 3 entries with unsigned short indices and VEC3 float
    // values need 6 bytes of indices and 36 bytes of values.
    const double indexBytes = double(sparse.count) * ComponentBytes(sparse.indexType);
    const double valueBytes = double(sparse.count) * accessor.components * ComponentBytes(accessor.componentType);
    // This has to come before the loop over the indices, which reads them straight from the view's
    // bytes.
    if (!Holds(sparse.indicesView, sparse.indicesOffset, indexBytes))
        return QStringLiteral("%1 declares %2 indices, more than buffer view %3 holds from byte %4")
            .arg(part)
            .arg(sparse.count)
            .arg(sparse.indicesView)
            .arg(sparse.indicesOffset);
    if (!Holds(sparse.valuesView, sparse.valuesOffset, valueBytes))
        return QStringLiteral("%1 declares %2 values, more than buffer view %3 holds from byte %4")
            .arg(part)
            .arg(sparse.count)
            .arg(sparse.valuesView)
            .arg(sparse.valuesOffset);
    // Element looks the indices up by halving, so they must increase as glTF requires.
    for (qint64 k = 0; k < sparse.count; ++k)
    {
        // The indices 2, 5, 5 fail at k = 2, as 5 is not above the 5 before it. With the last
        // index below accessor.count and all increasing, each is in range.
        const qint64 element = SparseIndex(accessor, k);
        if (element >= accessor.count || (k > 0 && element <= SparseIndex(accessor, k - 1)))
            return QStringLiteral("%1's index %2 (%3) is not below the accessor's count of %4 and above the index "
                                  "before it")
                .arg(part)
                .arg(k)
                .arg(element)
                .arg(accessor.count);
    }
    return QString();
}

bool GltfAccessors::Holds(int view, qint64 offset, double length) const
{
    // Added as doubles, so that a huge offset or length cannot wrap around to a small sum and
    // pass.
    return double(offset) + length <= double(views[static_cast<size_t>(view)].length);
}

QByteArray GltfAccessors::ViewBytes(int view) const
{
    const View& v = views[static_cast<size_t>(view)];
    // The array points into the buffer held here without copying, so it must not outlive those
    // bytes, and no terminating zero follows it.
    return QByteArray::fromRawData(ViewData(view), static_cast<int>(v.length));
}

const char* GltfAccessors::ViewData(int view) const
{
    const View& v = views[static_cast<size_t>(view)];
    return buffers[static_cast<size_t>(v.buffer)].constData() + v.offset;
}

qint64 GltfAccessors::SparseIndex(const Accessor& accessor, qint64 k) const
{
    const Sparse& sparse = accessor.sparse;
    // The step is the size of one index; a stride of the view plays no part here. Every 32-bit
    // unsigned value passes through the double unchanged.
    const char* at = ViewData(sparse.indicesView) + sparse.indicesOffset + k * ComponentBytes(sparse.indexType);
    return static_cast<qint64>(Component(at, sparse.indexType, false));
}

void GltfAccessors::Element(int index, qint64 element, double* values) const
{
    // A sparse value takes precedence over the view's bytes; with neither, at stays null and the
    // element reads as zeros. values receives as many doubles as the accessor has components.
    const Accessor& accessor = accessors[static_cast<size_t>(index)];
    const int componentBytes = ComponentBytes(accessor.componentType);
    const char* at = nullptr;
    if (accessor.sparse.count > 0)
    {
        // The sparse index that holds the element, by halving.
        qint64 low = 0;
        qint64 high = accessor.sparse.count;
        while (low < high)
        {
            // Ends at the first sparse index that is not below element. For indices 2, 5, 9 and
            // element 5: middle 1 holds 5, so high becomes 1; middle 0 holds 2, so low becomes 1,
            // where 5 matches.
            const qint64 middle = low + (high - low) / 2;
            if (SparseIndex(accessor, middle) < element)
                low = middle + 1;
            else
                high = middle;
        }
        // low equals the count when element lies above every sparse index, so that is tested
        // before the index at low is read. The values are packed, hence no stride.
        if (low < accessor.sparse.count && SparseIndex(accessor, low) == element)
            at = ViewData(accessor.sparse.valuesView) + accessor.sparse.valuesOffset +
                 low * accessor.components * componentBytes;
    }
    if (!at && accessor.view >= 0)
        at = ViewData(accessor.view) + accessor.offset + element * accessor.stride;
    for (int c = 0; c < accessor.components; ++c)
        values[c] = at ? Component(at + c * componentBytes, accessor.componentType, accessor.normalized) : 0.0;
}

bool GltfAccessors::ForEachElement(int index, const std::function<bool(qint64, const double*)>& visit) const
{
    const Accessor& accessor = accessors[static_cast<size_t>(index)];
    const bool viewless = accessor.view < 0;
    // An accessor without a view can declare up to 4294967295 elements with no bytes behind them;
    // going by the sparse count keeps the loop to what the file really holds.
    const qint64 visited = viewless ? accessor.sparse.count : accessor.count;
    // The same array serves every visit, so a visitor must copy the values it wants to keep.
    double values[MaxComponents];
    for (qint64 k = 0; k < visited; ++k)
    {
        const qint64 element = viewless ? SparseIndex(accessor, k) : k;
        Element(index, element, values);
        if (!visit(element, values))
            return false;
    }
    return true;
}

int GltfAccessors::ComponentBytes(int componentType)
{
    switch (componentType)
    {
    case Byte:
    case UnsignedByte:
        return 1;
    case Short:
    case UnsignedShort:
        return 2;
    case UnsignedInt:
    case Float:
        return 4;
    default:
        return 0;
    }
}

double GltfAccessors::Component(const char* at, int componentType, bool normalized)
{
    switch (componentType)
    {
    case Byte:
        // glTF's signed range reaches one step further down than up: -128 / 127 would be about
        // -1.008, so it is raised to -1. Unsigned types need no such limit, as 255 / 255 is
        // exactly 1.
        return normalized ? std::max(ValueAt<qint8>(at) / 127.0, -1.0) : ValueAt<qint8>(at);
    case UnsignedByte:
        return normalized ? ValueAt<quint8>(at) / 255.0 : ValueAt<quint8>(at);
    case Short:
        return normalized ? std::max(ValueAt<qint16>(at) / 32767.0, -1.0) : ValueAt<qint16>(at);
    case UnsignedShort:
        return normalized ? ValueAt<quint16>(at) / 65535.0 : ValueAt<quint16>(at);
    case UnsignedInt:
        return ValueAt<quint32>(at);
    // Only Float gets here, since ReadAccessor refuses types outside the enum. Like UnsignedInt,
    // it ignores normalized.
    default:
        return ValueAt<float>(at);
    }
}

std::vector<double> GltfAccessors::Elements(int accessor) const
{
    const int components = Components(accessor);
    // Unlike ForEachElement, this holds every declared element, including the zeros of an accessor
    // without a view. Element e starts at e * components: element 2 of a VEC3 fills places 6 to 8.
    std::vector<double> values(static_cast<size_t>(Count(accessor)) * components);
    double element[MaxComponents];
    for (qint64 e = 0; e < Count(accessor); ++e)
    {
        Element(accessor, e, element);
        std::copy(element, element + components, values.begin() + e * components);
    }
    return values;
}

int GltfAccessors::IndexOf(const QJsonObject& object, const QString& key) const
{
    // An absent member gives -1, but a negative number in the file comes back as written, so
    // callers must test for below 0 and not for -1 alone.
    const int index = object.value(key).toInt(-1);
    return index < Size() ? index : -1;
}
