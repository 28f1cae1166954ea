/*
 * Normalises path endings and replaces characters that cannot stand in file names. Both
 * SanitizeAssetRef overloads end in AssetRefToFileName once the text is known to hold no "$".
 */
#include "framework/asset/AssetRefParsing.h"

namespace
{
// The characters that file names forbid and their replacements, in replacement order.
const struct
{
    char character;
    const char* replacement;
} forbiddenCharacters[] = {{':', "$1"}, {'/', "$2"}, {'\\', "$3"}, {'*', "$4"}, {'?', "$5"},
                           {'"', "$6"}, {'\'', "$7"}, {'<', "$8"}, {'>', "$9"}, {'|', "$0"}};
} // namespace

QString EnsureTrailingSlash(QString text)
{
    text = text.trimmed();
    if (text.isEmpty() || text.endsWith('/') || text.endsWith('\\'))
        return text;
    return text + '/';
}

QString AssetRefToFileName(const QString& ref)
{
    QString result = ref;
    // The replacements consist of "$" and a digit, neither of which is in the table, so a later
    // pass cannot alter an earlier result: "a/b:c" becomes "a$2b$1c".
    for (const auto& entry : forbiddenCharacters)
        result.replace(QLatin1Char(entry.character), QLatin1String(entry.replacement));
    return result;
}

QString SanitizeAssetRef(QString ref)
{
    if (ref.contains('$'))
        return ref;
    return AssetRefToFileName(ref);
}

std::string SanitizeAssetRef(const std::string& ref)
{
    return SanitizeAssetRef(QString::fromStdString(ref)).toStdString();
}
