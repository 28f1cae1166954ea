// Feeds arbitrary text to the reference parser and resolver: every part must come out of
// the text, and resolution against any context must not crash.
#include "framework/FrameworkInstance.h"
#include "framework/asset/AssetAPI.h"
#include "framework/asset/AssetRefParsing.h"
#include "platform/host/ConsoleAPI.h"
#include "platform/host/Framework.h"

#include <cstdlib>

namespace
{
// References are short; longer inputs only make the parser's regular expressions slow and
// keep the fuzzer from trying many of them.
const size_t maxInputBytes = 512;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > maxInputBytes)
        return 0;
    static Framework framework(QStringList(), true);
    framework.Console()->SetEnabledLogChannels(0);
    SetFrameworkInstance(&framework);

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const int split = text.indexOf(QChar('|'));
    const QString context = split < 0 ? QString() : text.left(split);
    const QString ref = split < 0 ? text : text.mid(split + 1);

    QString protocol, storage, basePath, pathWithSubAsset, path, directory, filename, subAsset, fullRef, noSub;
    AssetAPI::ParseAssetRef(ref, &protocol, &storage, &basePath, &pathWithSubAsset, &path, &directory, &filename,
                            &subAsset, &fullRef, &noSub);
    // The file name is always the tail of the path.
    if (!path.endsWith(filename))
        std::abort();
    framework.Asset()->ResolveAssetRef(context, ref);
    framework.Asset()->GetResourceTypeFromAssetRef(ref);
    if (SanitizeAssetRef(ref).contains(QChar('/')) && !ref.contains(QChar('$')))
        std::abort();
    return 0;
}
