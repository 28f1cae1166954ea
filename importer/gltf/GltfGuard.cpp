/*
 * Vets the bytes of a glTF model in stages, from the container through JSON and extras to buffers,
 * accessors and images, and hands back the first problem as a sentence. Each static FindProblem
 * builds a guard for one call, whose Check drives the stages; an empty string means go on, so a
 * stage runs only when those before it found nothing. ReadLists and ReadBuffers fill the lists and
 * accessors that the later checks read. Buffer and image uris share one route through ReadUri,
 * where LocalPath approves a file's path before anything is opened or looked up.
 */
#include "importer/gltf/GltfGuard.h"

#include "importer/gltf/GltfContainer.h"
#include "importer/gltf/GltfDataUri.h"
#include "importer/gltf/GltfFields.h"
#include "importer/gltf/GltfImageSize.h"
#include "importer/gltf/GltfJsonReader.h"

#include <QFile>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace
{
// A text from the file for a sentence of the log, cut when long.
QString Quoted(const QString& text)
{
    // Only the log's sentence is shortened, never the text that is checked or opened: 200
    // characters come out as the first 120 and three dots, within quotes.
    constexpr int longest = 120;
    return QStringLiteral("\"%1\"").arg(text.size() > longest ? text.left(longest) + QStringLiteral("...") : text);
}
} // namespace

QString GltfGuard::FindProblem(const QByteArray& bytes, Format format, const QString& folder,
                               const QString& textureRoot, qint64 sizeLimit,
                               const GltfExternalFiles::Fetched* fetched)
{
    GltfGuard guard(folder, textureRoot, sizeLimit, fetched);
    return guard.Check(bytes, format);
}

QString GltfGuard::FindProblem(const QByteArray& bytes, Format format, const QString& folder,
                               const QString& textureRoot, qint64 sizeLimit, QJsonObject& document,
                               GltfAccessors& accessors, const GltfExternalFiles::Fetched* fetched)
{
    GltfGuard guard(folder, textureRoot, sizeLimit, fetched);
    const QString problem = guard.Check(bytes, format);
    // The two outputs are written only for a model that passes; after a problem the caller keeps
    // whatever it handed in.
    if (problem.isEmpty())
    {
        document = guard.document;
        accessors = std::move(guard.accessors);
    }
    return problem;
}

GltfGuard::GltfGuard(const QString& folder, const QString& textureRoot, qint64 sizeLimit,
                     const GltfExternalFiles::Fetched* fetched)
    : folder(folder), root(textureRoot), sizeLimit(sizeLimit), fetched(fetched)
{
}

QString GltfGuard::Check(const QByteArray& bytes, Format format)
{
    GltfContainer container;
    QString problem;
    if (format == Format::Binary)
        problem = GltfContainer::Split(bytes, container);
    else
        container.json = bytes;
    // This local root is the JSON's top value and hides the member of the same name, the texture
    // root's rule, for the rest of the method.
    QJsonValue root;
    if (problem.isEmpty())
        problem = GltfJsonReader::Read(container.json, root);
    if (problem.isEmpty() && !root.isObject())
        problem = QStringLiteral("The JSON's value is not an object");
    // For any other kind of value toObject gives an empty object, so this line needs no guard: the
    // problem set above keeps the later steps from using it.
    document = root.toObject();
    // Assimp refuses every other version, but only after reading the whole document.
    if (problem.isEmpty() && !document.value("asset").toObject().value("version").toString().startsWith('2'))
        problem = QStringLiteral("The document's asset version is not 2.x");
    if (problem.isEmpty())
        problem = CheckExtras(document, QString());
    if (problem.isEmpty())
        problem = ReadLists();
    if (problem.isEmpty())
        problem = ReadBuffers(format, container.bin, container.hasBin);
    // The order matters: CheckSkins follows the mesh and skin indices that CheckNodes has proved
    // into attributes that CheckMeshes has proved, and CheckAnimations reads the target counts
    // that CheckMeshes stores.
    for (auto step : {&GltfGuard::CheckMeshes, &GltfGuard::CheckNodes, &GltfGuard::CheckSkins,
                      &GltfGuard::CheckAnimations, &GltfGuard::CheckImages})
        if (problem.isEmpty())
            problem = (this->*step)();
    return problem;
}

QString GltfGuard::ReadLists()
{
    const struct
    {
        const char* key;
        const char* item;
        QJsonArray* list;
    } lists[] = {{"buffers", "Buffer", &buffers},  {"bufferViews", "Buffer view", &views},
                 {"accessors", "Accessor", &accessorList}, {"meshes", "Mesh", &meshes},
                 {"nodes", "Node", &nodes},        {"skins", "Skin", &skins},
                 {"animations", "Animation", &animations}, {"images", "Image", &images},
                 {"scenes", "Scene", &scenes}};
    for (const auto& list : lists)
    {
        // Once Objects passes, every element is known to be an object, which is why later code
        // calls toObject on an element of these lists without testing it. An absent list stays
        // empty, and the loops over it do nothing.
        const QString problem = GltfFields::Objects(document, list.key, list.item, *list.list);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

QString GltfGuard::ReadBuffers(Format format, const QByteArray& bin, bool hasBin)
{
    std::vector<QByteArray> bytes(static_cast<size_t>(buffers.size()));
    for (int b = 0; b < buffers.size(); ++b)
    {
        const QJsonObject buffer = buffers.at(b).toObject();
        const QString what = QStringLiteral("Buffer %1").arg(b);
        qint64 length = 0;
        // The fallback of -1 lies below the lowest length allowed, 1, so the next test can tell an
        // absent byteLength from a stated one.
        QString problem = GltfFields::Number(buffer, what, "byteLength", 1, GltfFields::Largest, -1, length);
        if (problem.isEmpty() && length < 0)
            problem = what + QStringLiteral(" has no byteLength");
        // Assimp takes a binary glTF's BIN chunk as its first buffer, whatever that buffer says.
        const bool binBuffer = format == Format::Binary && b == 0;
        if (problem.isEmpty() && binBuffer && buffer.contains("uri"))
            problem = what + QStringLiteral(" of a binary glTF names a uri, but Assimp reads the BIN chunk in its place");
        else if (problem.isEmpty() && binBuffer && !hasBin)
            problem = what + QStringLiteral(" is the BIN chunk, which the binary glTF lacks");
        else if (problem.isEmpty() && binBuffer)
            bytes[0] = bin;
        else if (problem.isEmpty())
            problem = ReadBuffer(b, buffer, bytes[static_cast<size_t>(b)]);
        QByteArray& held = bytes[static_cast<size_t>(b)];
        // More data than declared passes, as when a BIN chunk of 104 bytes serves a byteLength of
        // 101. Only a shortfall is refused, since views laid out within the declared length would
        // reach past the data.
        if (problem.isEmpty() && held.size() < length)
            problem = QStringLiteral("%1 declares %2 bytes, but its data holds %3").arg(what).arg(length).arg(held.size());
        if (!problem.isEmpty())
            return problem;
        // After the test above length is at most held.size(), so this can only shorten: a file of
        // 120 bytes declared as 100 leaves 100 for the accessors. The BIN chunk keeps its full
        // size.
        if (!binBuffer)
            held.truncate(static_cast<int>(length)); // Assimp reads a buffer's declared length of its file
    }
    return accessors.Read(views, accessorList, bytes, sizeLimit);
}

QString GltfGuard::ReadBuffer(int index, const QJsonObject& buffer, QByteArray& bytes)
{
    const QString what = QStringLiteral("Buffer %1").arg(index);
    if (!buffer.value("uri").isString())
        return what + QStringLiteral(" has no uri");
    // The false makes a missing file a problem; CheckImages passes true, so an image file may be
    // absent where a buffer's may not.
    return ReadUri(what, buffer.value("uri").toString(), false, bytes);
}

QString GltfGuard::CheckImages()
{
    for (int i = 0; i < images.size(); ++i)
    {
        const QJsonObject image = images.at(i).toObject();
        const QString what = QStringLiteral("Image %1").arg(i);
        QByteArray bytes;
        int view = -1;
        QString problem;
        // A uri takes precedence over a bufferView. With neither, view stays -1 and bytes stays
        // empty, just as for an image file that is missing.
        if (image.value("uri").isString())
            problem = ReadUri(what, image.value("uri").toString(), true, bytes);
        else
            problem = GltfFields::Reference(image, what, "bufferView", accessors.ViewCount(), view);
        if (problem.isEmpty() && view >= 0)
            bytes = accessors.ViewBytes(view);
        if (problem.isEmpty())
            problem = CheckImageSize(what, bytes);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

QString GltfGuard::CheckImageSize(const QString& what, const QByteArray& bytes) const
{
    quint32 width = 0;
    quint32 height = 0;
    // Four bytes are reckoned per pixel, in double because 32-bit arithmetic would wrap: 65536 x
    // 65536 is 0 in a quint32, while the product here is 17,179,869,184. An image whose size
    // cannot be read passes.
    if (!GltfImageSize::Read(bytes, width, height) || double(width) * height * 4 <= double(sizeLimit))
        return QString();
    return QStringLiteral("%1 declares %2 x %3 pixels, which take more than the size limit of %4 bytes decoded")
        .arg(what)
        .arg(width)
        .arg(height)
        .arg(sizeLimit);
}

QString GltfGuard::ReadUri(const QString& what, const QString& uri, bool optional, QByteArray& bytes) const
{
    // Assimp reads a uri as a C string (a NUL ends it) and takes one that begins with byte 0x10
    // for a data: URI it has parsed already.
    for (const QChar c : uri)
        if (c.unicode() < 0x20 || c == QChar::ReplacementCharacter)
            return QStringLiteral("%1's uri holds a control character or bytes that are not UTF-8").arg(what);
    if (uri.startsWith(QLatin1String("data:")))
        return ReadDataUri(what, uri, bytes);
    QString path;
    // The path is judged even when the files were fetched, so an absolute uri is refused before it
    // is looked up; path itself then goes unused.
    QString problem = LocalPath(what, uri, path);
    if (!problem.isEmpty())
        return problem;
    if (fetched)
        return FetchedBytes(what, uri, optional, bytes);
    QFile file(path);
    if (optional && !file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1's file %2 cannot be read: %3").arg(what, Quoted(uri), file.errorString());
    // The size is asked before readAll, so an oversized file is not loaded into memory. The texts
    // go into one arg call because, with chained calls, a uri containing %3 would have those
    // characters replaced by a later argument.
    if (file.size() > sizeLimit)
        return QStringLiteral("%1's file %2 holds %3 bytes, beyond the size limit of %4 bytes")
            .arg(what, Quoted(uri), QString::number(file.size()), QString::number(sizeLimit));
    bytes = file.readAll();
    return QString();
}

QString GltfGuard::ReadDataUri(const QString& what, const QString& uri, QByteArray& bytes) const
{
    // Assimp 5.2.5 keeps the offsets of a data: URI's parts (8 past a parameter for its
    // charset) in single signed bytes, so a longer header (media type and parameters) makes it
    // read outside the text.
    constexpr int longestHeader = 119;
    const GltfDataUri dataUri(uri.toUtf8());
    // Comma counts from 0, so a comma at 119 is the 120th byte and still passes; hence the 120 in
    // the sentence.
    if (dataUri.Comma() < 0 || dataUri.Comma() > longestHeader)
        return QStringLiteral("%1's data: URI has no comma within its first %2 bytes").arg(what).arg(longestHeader + 1);
    const int textBytes = dataUri.Text().size();
    // Four base64 characters stand for three bytes, so 4,000 make 3,000; padding is not taken off,
    // which can put the figure up to two bytes high. Other text counts at its full length. Both
    // are judged before Bytes is called for the data.
    const double decodedBytes = dataUri.Base64() ? textBytes / 4.0 * 3 : textBytes;
    if (decodedBytes > double(sizeLimit))
        return QStringLiteral("%1's data: URI holds about %2 bytes, beyond the size limit of %3 bytes")
            .arg(what)
            .arg(qint64(decodedBytes))
            .arg(sizeLimit);
    if (dataUri.Base64() && textBytes % 4 != 0)
        return QStringLiteral("%1's data: URI is not base64 in groups of four characters").arg(what);
    bytes = dataUri.Bytes();
    return QString();
}

QString GltfGuard::FetchedBytes(const QString& what, const QString& uri, bool optional, QByteArray& bytes) const
{
    const auto file = fetched->find(uri);
    if (file == fetched->end())
        return optional ? QString() : QStringLiteral("%1's file %2 could not be had").arg(what, Quoted(uri));
    if (file->size() > sizeLimit)
        return QStringLiteral("%1's file %2 holds %3 bytes, beyond the size limit of %4 bytes")
            .arg(what, Quoted(uri), QString::number(file->size()), QString::number(sizeLimit));
    bytes = *file;
    return QString();
}

QString GltfGuard::LocalPath(const QString& what, const QString& uri, QString& path) const
{
    // The file names as Assimp reads the uri (as it stands) and as a URL reader does (percent
    // escapes decoded), each also with backslashes read as folder separators.
    const QString decoded = QUrl::fromPercentEncoding(uri.toUtf8());
    // Four readings result, and some may be equal. For ..%5Ca.bin they are the text itself,
    // ..\a.bin, the text again and ../a.bin, and only the last shows the climb to the parent
    // folder where a backslash is no separator. One failing reading is enough to refuse the uri.
    // The loop that adds to the list runs over a copy, since appending could invalidate its
    // iterators.
    QStringList readings = {uri, decoded};
    for (const QString& reading : QStringList(readings))
        readings << QString(reading).replace('\\', '/');
    for (const QString& reading : readings)
    {
        if (!GltfExternalFiles::IsRelative(reading))
            return QStringLiteral("%1's uri %2 is absolute or a URL; only paths relative to the model are read")
                .arg(what, Quoted(uri));
        // A model without a folder (from a URL) has its files resolved against its URL.
        if (folder.isEmpty())
            continue;
        // The rule is asked about the resolved path, because a path like textures/../../a.png
        // begins inside the folder as text and ends outside it.
        const QString resolved = FileReadRule::CanonicalPath(folder + '/' + reading);
        if (!root.Allows(resolved))
            return QStringLiteral("%1's uri %2 leads to %3, outside the texture root %4")
                .arg(what, Quoted(uri), Quoted(resolved), Quoted(root.Root()));
    }
    path = folder + '/' + uri;
    return QString();
}

// Walks the document recursively for members named extras. Arrays add an index to where and
// objects a key, as in /nodes/3/extras. The value of an extras goes to CheckExtrasSize and not
// deeper into this walk, so an extras nested in another is not counted again.
QString GltfGuard::CheckExtras(const QJsonValue& value, const QString& where)
{
    if (value.isArray())
    {
        const QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i)
        {
            const QString problem = CheckExtras(array.at(i), where + '/' + QString::number(i));
            if (!problem.isEmpty())
                return problem;
        }
    }
    if (!value.isObject())
        return QString();
    const QJsonObject object = value.toObject();
    for (auto member = object.begin(); member != object.end(); ++member)
    {
        const QString at = where + '/' + member.key();
        const QString problem = member.key() == QLatin1String("extras") ? CheckExtrasSize(member.value(), at)
                                                                       : CheckExtras(member.value(), at);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

// Counts a container as a value along with what it holds, the outermost at depth 1: {"a":[1,2]}
// gives four values (an object, an array, two numbers) and a depth of 3. CheckNodes uses it for a
// node's extensions too, so they share the document's total.
QString GltfGuard::CheckExtrasSize(const QJsonValue& extras, const QString& where)
{
    // Depth and value count by a walk of their own, without recursion.
    int deepest = 0;
    qint64 values = 0;
    std::vector<std::pair<QJsonValue, int>> open = {{extras, 1}};
    while (!open.empty())
    {
        // The pair is copied out before pop_back destroys it; a reference into the vector would
        // dangle.
        const auto [value, depth] = open.back();
        open.pop_back();
        ++values;
        deepest = std::max(deepest, depth);
        if (value.isArray())
            for (const QJsonValue& element : value.toArray())
                open.emplace_back(element, depth + 1);
        else if (value.isObject())
            for (const QJsonValue& member : value.toObject())
                open.emplace_back(member, depth + 1);
    }
    if (deepest > MaxExtrasDepth)
        return QStringLiteral("The extras at %1 nest %2 levels deep, beyond %3").arg(Quoted(where), QString::number(deepest), QString::number(MaxExtrasDepth));
    if (values > MaxExtrasValues)
        return QStringLiteral("The extras at %1 hold %2 values, beyond %3").arg(Quoted(where), QString::number(values), QString::number(MaxExtrasValues));
    // The total runs on from call to call. Sixteen extras of 1,024 values each reach 16,384 and
    // pass; one value more is refused.
    extrasValues += values;
    if (extrasValues > MaxDocumentExtrasValues)
        return QStringLiteral("The extras up to %1 hold %2 values in all, beyond %3")
            .arg(Quoted(where), QString::number(extrasValues), QString::number(MaxDocumentExtrasValues));
    return QString();
}
