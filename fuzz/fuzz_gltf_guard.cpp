// Feeds arbitrary bytes to the glTF guard, as a binary glTF when they begin with its magic and
// as JSON otherwise: it must return, accepting or refusing, and never read outside the bytes.
// The model's folder holds buffer.bin (48 zero bytes), which the seeds with an external
// buffer name. Seeds (fuzz/corpus/fuzz_gltf_guard): a skinned, animated triangle as .gltf
// with a data: URI and as .glb, a morph target with a sparse accessor, a weights animation
// and an embedded PNG, and a triangle whose buffer is the external file.
#include "importer/gltf/GltfGuard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir root;
    static const QString folder = [] {
        QDir().mkpath(root.path() + "/model");
        QFile buffer(root.path() + "/model/buffer.bin");
        if (buffer.open(QIODevice::WriteOnly))
            buffer.write(QByteArray(48, '\0'));
        return root.path() + "/model";
    }();
    // Small, so that the limits are within the fuzzer's reach.
    constexpr qint64 sizeLimit = 1 << 20;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const GltfGuard::Format format = bytes.startsWith("glTF") ? GltfGuard::Format::Binary : GltfGuard::Format::Json;
    GltfGuard::FindProblem(bytes, format, folder, root.path(), sizeLimit);
    return 0;
}
