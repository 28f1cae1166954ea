/*
 * Prepares a glTF model for Assimp: it passes the model's own bytes on when nothing has to change,
 * and otherwise a rewritten document. Read parses the JSON, lets Plan note which weights, joints
 * and skins need new data, and renames nodes that share a name; only if new data is needed does it
 * read the buffers. New values gather in one block, added, with new buffer views onto it, so the
 * existing views and offsets stay valid. ReadBuffers must run before the rewriting steps, because
 * it fills accessors and settles where that block will lie, and Written comes last to put
 * everything together.
 */
#include "importer/gltf/GltfAssimpDocument.h"

#include "importer/gltf/GltfDataUri.h"
#include "importer/gltf/GltfJsonReader.h"

#include <QHash>
#include <QJsonDocument>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <limits>

namespace
{
constexpr int JsonChunk = 0x4E4F534A; // "JSON", little-endian
constexpr int BinChunk = 0x004E4942;  // "BIN\0", little-endian

void AppendWord(QByteArray& bytes, quint32 word)
{
    // The words of a binary glTF are little-endian on every machine, so they are converted rather
    // than copied from memory.
    char le[4];
    qToLittleEndian(word, le);
    bytes.append(le, 4);
}

void PadToFour(QByteArray& bytes, char pad)
{
    while (bytes.size() % 4 != 0)
        bytes.append(pad);
}

// A binary glTF of the JSON and BIN chunks.
QByteArray BinaryOf(QByteArray json, QByteArray bin)
{
    // glTF wants chunks to end on a multiple of four, with spaces after JSON and zeros after BIN.
    // Padding first means that the lengths written below include it.
    PadToFour(json, ' ');
    PadToFour(bin, '\0');
    QByteArray bytes("glTF");
    AppendWord(bytes, 2);
    // 12 bytes of file header and 8 for each chunk's own header: JSON of 101 bytes (padded to 104)
    // and BIN of 6 (padded to 8) give 12 + 8 + 104 + 8 + 8 = 140.
    AppendWord(bytes, static_cast<quint32>(12 + 8 + json.size() + 8 + bin.size()));
    AppendWord(bytes, static_cast<quint32>(json.size()));
    AppendWord(bytes, JsonChunk);
    bytes.append(json);
    AppendWord(bytes, static_cast<quint32>(bin.size()));
    AppendWord(bytes, BinChunk);
    bytes.append(bin);
    return bytes;
}

int ComponentTypeOf(const QJsonArray& accessors, int accessor)
{
    return accessors.at(accessor).toObject().value("componentType").toInt();
}

bool IsInteger(int componentType)
{
    return componentType == GltfAccessors::UnsignedByte || componentType == GltfAccessors::UnsignedShort;
}

// Takes out, at and below value, every "extras" member that is not an object; how many. What an
// object's extras hold is the model's own data and stays as written. Values are copied only
// where something is taken out.
int DropNonObjectExtras(QJsonValue& value)
{
    int dropped = 0;
    if (value.isArray())
    {
        QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i)
        {
            // item is a copy, so a change made further down reaches the array only by being stored
            // again.
            QJsonValue item = array.at(i);
            if (const int below = DropNonObjectExtras(item))
            {
                array[i] = item;
                dropped += below;
            }
        }
        if (dropped > 0)
            value = array;
    }
    else if (value.isObject())
    {
        QJsonObject object = value.toObject();
        // The keys are listed beforehand, since members are removed and replaced during the loop.
        const QStringList keys = object.keys();
        for (const QString& key : keys)
        {
            QJsonValue member = object.value(key);
            if (key != QLatin1String("extras"))
            {
                if (const int below = DropNonObjectExtras(member))
                {
                    object[key] = member;
                    dropped += below;
                }
            }
            else if (!member.isObject())
            {
                object.remove(key);
                ++dropped;
            }
        }
        if (dropped > 0)
            value = object;
    }
    return dropped;
}
} // namespace

GltfAssimpDocument::GltfAssimpDocument(const char* modelBytes, size_t modelSize, Format format,
                                       const QMap<QString, QByteArray>& externalBuffers)
    : bytes(modelBytes), data(modelBytes), size(modelSize), format(format)
{
    // The size is cast to int below, which a larger model would not survive. The model is wrapped
    // without copying it, and data keeps pointing at modelBytes when there is no rewrite, so the
    // caller's bytes must outlive this object.
    if (modelSize > size_t(INT_MAX))
        problem = QStringLiteral("The model holds %1 bytes, more than a glTF rewrite can hold").arg(modelSize);
    else
        problem = Read(QByteArray::fromRawData(modelBytes, static_cast<int>(modelSize)), externalBuffers);
    // After a problem neither the model nor a half-made rewrite is offered: data is null and size
    // 0.
    if (!problem.isEmpty())
    {
        rewrite.clear();
        data = nullptr;
        size = 0;
    }
    else if (Rewritten())
    {
        // data points into rewrite's own memory from here on, so rewrite must not be changed
        // afterwards.
        data = rewrite.constData();
        size = static_cast<size_t>(rewrite.size());
    }
}

QString GltfAssimpDocument::Read(const QByteArray& model, const QMap<QString, QByteArray>& externalBuffers)
{
    QString found;
    if (format == Format::Binary)
        found = GltfContainer::Split(model, container);
    else
        container.json = model;
    QJsonValue root;
    if (found.isEmpty())
        found = GltfJsonReader::Read(container.json, root);
    if (found.isEmpty() && !root.isObject())
        found = QStringLiteral("The JSON's value is not an object");
    // Assimp refuses an extras that is not an object, which glTF allows; none holds what is read here.
    extrasDropped = DropNonObjectExtras(root);
    // Taken once the extras are gone, because toObject gives a separate value that later changes
    // to root would not reach. buffers, views and accessorList are working copies in the same way,
    // which Written puts back into document.
    document = root.toObject();
    buffers = document.value("buffers").toArray();
    views = document.value("bufferViews").toArray();
    accessorList = document.value("accessors").toArray();
    if (found.isEmpty())
        found = Plan();
    if (found.isEmpty())
        renamedNodes = NameNodesApart();
    // Only these three need bytes that the model does not hold yet. Renamed nodes and dropped
    // extras change the JSON alone, so for them no buffer is read.
    const bool newData = !weights.empty() || !joints.empty() || !skinsWithoutMatrices.empty();
    // With nothing to change, rewrite stays empty and the model's own bytes are passed on.
    if (!found.isEmpty() || (!newData && renamedNodes == 0 && extrasDropped == 0))
        return found;
    if (newData)
        found = ReadBuffers(externalBuffers);
    // Comes after ReadBuffers, which supplies the accessors' counts, and before Rewrite, which
    // casts its sizes to int.
    if (newData && found.isEmpty())
        found = CheckRewriteSize(model.size());
    if (!found.isEmpty())
        return found;
    for (const int accessor : weights)
        Rewrite(accessor, GltfAccessors::Float);
    for (const int accessor : joints)
        Rewrite(accessor, GltfAccessors::UnsignedShort);
    for (const int skin : skinsWithoutMatrices)
        AddIdentityMatrices(skin);
    rewrite = Written();
    return QString();
}

QString GltfAssimpDocument::Plan()
{
    // Nothing is changed in this method; it only fills the sets weights, joints and
    // skinsWithoutMatrices. It needs no buffer bytes, so a document without such data can skip
    // reading them.
    const QJsonArray meshes = document.value("meshes").toArray();
    QSet<int> byteJoints; // every unsigned byte joint accessor
    QSet<int> compressed; // accessors that a Draco-compressed primitive fills
    bool mixed = false;
    for (int m = 0; m < meshes.size(); ++m)
    {
        const QJsonArray primitives = meshes.at(m).toObject().value("primitives").toArray();
        for (int p = 0; p < primitives.size(); ++p)
        {
            const QJsonObject primitive = primitives.at(p).toObject();
            const QString what = QStringLiteral("Mesh %1 primitive %2").arg(m).arg(p);
            const QString found = PlanPrimitive(what, primitive, byteJoints, mixed);
            if (!found.isEmpty())
                return found;
            if (primitive.value("extensions").toObject().contains("KHR_draco_mesh_compression"))
                for (const QJsonValue accessor : primitive.value("attributes").toObject())
                    compressed.insert(accessor.toInt());
        }
    }
    // Widening every unsigned byte joint set keeps one accessor's type the same in every
    // primitive that shares it.
    if (mixed)
        joints.insert(byteJoints.begin(), byteJoints.end());
    // This check has to wait until all primitives are seen, since a later one can still bring byte
    // joints into the set, or show that an accessor is filled from compressed data.
    for (const std::set<int>* rewritten : {&weights, &joints})
        for (const int accessor : *rewritten)
            if (compressed.contains(accessor))
                return QStringLiteral("Accessor %1 holds weights or joints that Assimp 5.2.5 misreads, in "
                                      "Draco-compressed data, which cannot be rewritten before Assimp decodes it")
                    .arg(accessor);
    const QJsonArray nodes = document.value("nodes").toArray();
    const QJsonArray skins = document.value("skins").toArray();
    for (const QJsonValue node : nodes)
    {
        const QJsonObject object = node.toObject();
        const int skin = object.value("skin").toInt(-1);
        // Only a skin that a node uses together with a mesh gets matrices; others are left as they
        // are.
        if (object.contains("mesh") && skin >= 0 && skin < skins.size() &&
            !skins.at(skin).toObject().contains("inverseBindMatrices"))
            skinsWithoutMatrices.insert(skin);
    }
    return QString();
}

QString GltfAssimpDocument::PlanPrimitive(const QString& what, const QJsonObject& primitive, QSet<int>& byteJoints,
                                          bool& mixed)
{
    const QJsonObject attributes = primitive.value("attributes").toObject();
    QSet<int> jointTypes;
    for (auto member = attributes.begin(); member != attributes.end(); ++member)
    {
        const int accessor = member.value().toInt(-1);
        // An attribute that names no existing accessor is passed over, not reported.
        if (accessor < 0 || accessor >= accessorList.size())
            continue;
        const int componentType = ComponentTypeOf(accessorList, accessor);
        // Assimp takes every name that begins with the semantic for one of its sets.
        if (member.key().startsWith("JOINTS") && IsInteger(componentType))
        {
            // The set ends up with two entries just when this primitive mixes the types, for
            // example JOINTS_0 in unsigned bytes and JOINTS_1 in unsigned shorts.
            jointTypes.insert(componentType);
            if (componentType == GltfAccessors::UnsignedByte)
                byteJoints.insert(accessor);
        }
        if (!member.key().startsWith("WEIGHTS") || !IsInteger(componentType))
            continue;
        // Without normalized, Element would return 255 as 255.0 rather than 1.0, and the floats
        // written from it would be no weights between 0 and 1.
        if (!accessorList.at(accessor).toObject().value("normalized").toBool())
            return QStringLiteral("%1's %2 (accessor %3) holds integer weights that are not normalized, which glTF "
                                  "does not allow")
                .arg(what, member.key())
                .arg(accessor);
        // Integer weights are noted whether or not types are mixed; float weights never get this
        // far.
        weights.insert(accessor);
    }
    // mixed is shared by all the primitives, so one that mixes types is enough to widen the byte
    // joints of the whole document.
    mixed = mixed || jointTypes.size() > 1;
    return QString();
}

QString GltfAssimpDocument::ReadBuffers(const QMap<QString, QByteArray>& externalBuffers)
{
    std::vector<QByteArray> held(static_cast<size_t>(buffers.size()));
    for (int b = 0; b < buffers.size(); ++b)
    {
        const QJsonObject buffer = buffers.at(b).toObject();
        const QString what = QStringLiteral("Buffer %1").arg(b);
        const QString uri = buffer.value("uri").toString();
        QByteArray& bytesOfBuffer = held[static_cast<size_t>(b)];
        // Assimp takes a binary glTF's BIN chunk as its first buffer.
        if (format == Format::Binary && b == 0)
            bytesOfBuffer = container.bin;
        else if (uri.startsWith(QLatin1String("data:")))
            bytesOfBuffer = GltfDataUri(uri.toUtf8()).Bytes();
        else if (externalBuffers.contains(uri))
            bytesOfBuffer = externalBuffers.value(uri);
        else
            return QStringLiteral("%1's file \"%2\" was not read").arg(what, uri);
        const qint64 length = static_cast<qint64>(buffer.value("byteLength").toDouble());
        // Data longer than declared is accepted; only a shortfall is a problem, because views are
        // checked against the bytes held here.
        if (bytesOfBuffer.size() < length)
            return QStringLiteral("%1 declares %2 bytes, but its data holds %3").arg(what).arg(length).arg(bytesOfBuffer.size());
        if (format != Format::Binary || b > 0)
            bytesOfBuffer.truncate(static_cast<int>(length)); // Assimp reads a buffer's declared length
    }
    // The guard has bounded the sparse accessors' elements by the size limit.
    const QString found = accessors.Read(views, accessorList, held, std::numeric_limits<qint64>::max());
    if (format == Format::Binary)
    {
        addedBuffer = 0;
        // The new data starts behind the BIN chunk at the next multiple of four: a chunk of 10
        // bytes gives (10 + 3) & ~3 = 12.
        addedAt = (container.bin.size() + 3) & ~3;
    }
    else
    {
        // A JSON glTF gets one more buffer for the new data. Its index is the present number of
        // buffers, and Written appends it there.
        addedBuffer = buffers.size();
        addedAt = 0;
    }
    return found;
}

QString GltfAssimpDocument::CheckRewriteSize(qint64 modelBytes) const
{
    // Summed as a double, so that large counts cannot overflow before they are compared. Each
    // weight becomes a float of 4 bytes and each joint index an unsigned short of 2.
    double newBytes = 0;
    for (const int accessor : weights)
        newBytes += double(accessors.Count(accessor)) * accessors.Components(accessor) * 4;
    for (const int accessor : joints)
        newBytes += double(accessors.Count(accessor)) * accessors.Components(accessor) * 2;
    const QJsonArray skins = document.value("skins").toArray();
    // One matrix is 16 floats, or 64 bytes. The minimum of one matrix matches what
    // AddIdentityMatrices writes for a skin without joints.
    for (const int skin : skinsWithoutMatrices)
        newBytes += 64.0 * std::max(1, skins.at(skin).toObject().value("joints").toArray().size());
    // A data: URI takes four characters for three bytes.
    if (double(modelBytes) + newBytes * 4 / 3 + 64 <= double(INT_MAX))
        return QString();
    return QStringLiteral("The model's weights, joints and matrices as Assimp reads them right take %1 bytes, more "
                          "than a glTF rewrite can hold")
        .arg(qint64(newBytes));
}

void GltfAssimpDocument::Rewrite(int accessor, int componentType)
{
    const int components = accessors.Components(accessor);
    const qint64 count = accessors.Count(accessor);
    const int componentBytes = componentType == GltfAccessors::Float ? 4 : 2;
    // CheckRewriteSize has kept the total within an int, which this cast and the offsets in
    // AppendView depend on.
    QByteArray values(static_cast<int>(count * components * componentBytes), '\0');
    char* at = values.data();
    double element[GltfAccessors::MaxComponents];
    for (qint64 e = 0; e < count; ++e)
    {
        // Element reads the original data with sparse values applied and normalized integers
        // mapped, so the new values stand alone: a weight byte of 51 becomes 51 / 255 = 0.2, while
        // a joint byte of 7 stays 7. Accessors rewritten earlier do not affect it, since it does
        // not look at accessorList.
        accessors.Element(accessor, e, element);
        for (int c = 0; c < components; ++c, at += componentBytes)
            if (componentType == GltfAccessors::Float)
                qToLittleEndian(static_cast<float>(element[c]), at);
            else
                qToLittleEndian(static_cast<quint16>(element[c]), at);
    }
    QJsonObject object = accessorList.at(accessor).toObject();
    // These members describe the old bytes. A sparse part left in place would lay old values over
    // the new ones, and a byteOffset would shift the reading within the new view.
    object.remove("sparse");
    object.remove("byteOffset");
    object.remove("normalized");
    // The bounds of integer weights are integers, not the floats they become.
    if (componentType == GltfAccessors::Float)
    {
        object.remove("min");
        object.remove("max");
    }
    // The new view has no stride, which fits the packed values. Only the accessor's reference
    // moves; the old view and its bytes stay, as other accessors may use them.
    object["bufferView"] = AppendView(values);
    object["componentType"] = componentType;
    // The accessor keeps its index, so every primitive that refers to it gets the new data without
    // being changed.
    accessorList[accessor] = object;
}

void GltfAssimpDocument::AddIdentityMatrices(int skin)
{
    QJsonArray skins = document.value("skins").toArray();
    QJsonObject object = skins.at(skin).toObject();
    // An accessor must have at least one element in glTF, so a skin without joints still gets one
    // matrix.
    const int count = std::max(1, object.value("joints").toArray().size());
    QByteArray values(count * 16 * 4, '\0');
    for (int m = 0; m < count; ++m)
        for (int diagonal = 0; diagonal < 4; ++diagonal)
            qToLittleEndian(1.0f, values.data() + (m * 16 + diagonal * 5) * 4);
    accessorList.append(QJsonObject{{"bufferView", AppendView(values)},
                                    {"componentType", GltfAccessors::Float},
                                    {"count", count},
                                    {"type", "MAT4"}});
    // The accessor just appended is the last one, so its index is the size less one.
    object["inverseBindMatrices"] = accessorList.size() - 1;
    // JSON values are copies, so the change is stored level by level up to document. The next call
    // reads the skins from there again and keeps this one's change.
    skins[skin] = object;
    document["skins"] = skins;
}

int GltfAssimpDocument::NameNodesApart()
{
    // glTF refers to nodes by index, so a new name breaks no reference within the document.
    QJsonArray nodes = document.value("nodes").toArray();
    QSet<int> jointNodes;
    for (const QJsonValue skin : document.value("skins").toArray())
        for (const QJsonValue joint : skin.toObject().value("joints").toArray())
            jointNodes.insert(joint.toInt(-1));
    // Who keeps each name: joints first, since bones and animations name them.
    QHash<QString, int> keeper;
    // The first node to claim a name keeps it. If nodes 0, 3 and 5 are all called "Arm" and only 3
    // is a joint, node 3 keeps the name and the others become "Arm-0" and "Arm-5".
    for (const bool jointPass : {true, false})
        for (int n = 0; n < nodes.size(); ++n)
        {
            const QString name = nodes.at(n).toObject().value("name").toString();
            if (!name.isEmpty() && jointNodes.contains(n) == jointPass && !keeper.contains(name))
                keeper.insert(name, n);
        }
    // Assimp names an unnamed node "nodes[N]" (its bone too), which no new name may take.
    QSet<QString> taken(keeper.keyBegin(), keeper.keyEnd());
    for (int n = 0; n < nodes.size(); ++n)
        if (nodes.at(n).toObject().value("name").toString().isEmpty())
            taken.insert(QStringLiteral("nodes[%1]").arg(n));
    int count = 0;
    for (int n = 0; n < nodes.size(); ++n)
    {
        QJsonObject node = nodes.at(n).toObject();
        const QString name = node.value("name").toString();
        if (name.isEmpty() || keeper.value(name) == n)
            continue;
        const QString base = name + '-' + QString::number(n);
        QString unique = base;
        // The node's number usually makes the name unique already. If the model has an "Arm-0" of
        // its own, this goes on to "Arm-0-2", "Arm-0-3" and so on until one is free.
        for (int k = 2; taken.contains(unique); ++k)
            unique = base + '-' + QString::number(k);
        // Recorded at once, so that a node renamed later cannot arrive at the same name.
        taken.insert(unique);
        node["name"] = unique;
        nodes[n] = node;
        ++count;
    }
    if (count > 0)
        document["nodes"] = nodes;
    return count;
}

std::vector<std::string> GltfAssimpDocument::NodeNames() const
{
    // Read from document, so these are the names after NameNodesApart has run, one for each node
    // in node order.
    const QJsonArray nodes = document.value("nodes").toArray();
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(nodes.size()));
    for (int n = 0; n < nodes.size(); ++n)
    {
        const QString name = nodes.at(n).toObject().value("name").toString();
        // The form for an unnamed node must stay the same as the one NameNodesApart reserves.
        names.push_back(name.isEmpty() ? "nodes[" + std::to_string(n) + "]" : name.toStdString());
    }
    return names;
}

int GltfAssimpDocument::AppendView(const QByteArray& bytes)
{
    // Padding goes in before the view, so each begins at a multiple of four, as addedAt is one
    // too: after 6 bytes of joints the next view starts 8 bytes into added. The padding belongs to
    // no view.
    PadToFour(added, '\0');
    // The offset has to be taken before bytes is appended, while added still ends where the new
    // view begins. It counts from the start of the buffer, hence addedAt.
    views.append(QJsonObject{{"buffer", addedBuffer},
                             {"byteOffset", addedAt + added.size()},
                             {"byteLength", bytes.size()}});
    added.append(bytes);
    return views.size() - 1;
}

QByteArray GltfAssimpDocument::Written()
{
    if (added.isEmpty())
    {
        // Names or extras alone changed: the data stays as it is.
        const QByteArray json = QJsonDocument(document).toJson(QJsonDocument::Compact);
        return format == Format::Json ? json : BinaryOf(json, container.bin);
    }
    // The buffer's length counts from its first byte, so for a binary glTF it covers the old BIN
    // chunk, the gap up to addedAt and the new data. For JSON, addedAt is 0 and only the new data
    // counts.
    const qint64 length = addedAt + added.size();
    // A binary glTF's first buffer keeps its other members and only grows. In the other cases a
    // new buffer is described from scratch.
    QJsonObject buffer = format == Format::Binary && !buffers.isEmpty() ? buffers.at(0).toObject() : QJsonObject();
    buffer["byteLength"] = length;
    if (format == Format::Json)
        buffer["uri"] = GltfDataUri::Of(added);
    // A binary glTF without buffers gets its first one here, which is then index 0, as addedBuffer
    // says.
    if (format == Format::Json || buffers.isEmpty())
        buffers.append(buffer);
    else
        buffers[0] = buffer;
    // The working copies return to document only here, so anything appended to them later would be
    // missing from the JSON.
    document["buffers"] = buffers;
    document["bufferViews"] = views;
    document["accessors"] = accessorList;
    const QByteArray json = QJsonDocument(document).toJson(QJsonDocument::Compact);
    if (format == Format::Json)
        return json;
    QByteArray bin = container.bin;
    // Fills the gap up to addedAt, so that the views' offsets hold: a BIN chunk of 10 bytes gets 2
    // zeros before the new data at byte 12.
    bin.append(QByteArray(static_cast<int>(addedAt - bin.size()), '\0'));
    return BinaryOf(json, bin + added);
}
