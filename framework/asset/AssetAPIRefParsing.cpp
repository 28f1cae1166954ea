// AssetAPI's reference parsing, on its own: it needs nothing else of the asset system, so that a
// program that only parses references (the converter's batch parent) links this file alone.
#include "framework/asset/AssetAPI.h"

#include "framework/asset/AssetRefParsing.h"

#include <boost/regex.hpp>

namespace
{
// The reference patterns, compiled once for the process.
struct RefPatterns
{
    const boost::wregex protocol{L"(.*?)://(.*)"};
    const boost::wregex drive{L"([A-Za-z]:[/\\\\].*?)"};
    const boost::wregex storage{L"(.*?):(.*)"};
};

const RefPatterns& Patterns()
{
    static const RefPatterns patterns;
    return patterns;
}

QString Group(const boost::wsmatch& match, int index)
{
    return QString::fromStdWString(match[index].str());
}

// The white space of the regular expression class \s: ASCII blanks and controls 9 to 13.
bool IsPatternSpace(QChar c)
{
    return c == QLatin1Char(' ') || (c.unicode() >= 9 && c.unicode() <= 13);
}

// Matches the sub-asset pattern "(.*?)\s*[#,]\s*"?\s*(.*?)\s*"?\s*" against the whole text,
// giving its two groups. A linear scan: the backtracking regular expression takes quadratic
// time around long blank runs, and the regular expression library then aborts the match by
// throwing. The first "#" or "," separates; blanks around it and one double-quote character
// at each end of the name are dropped.
bool MatchSubAsset(const QString& text, QString* before, QString* name)
{
    int separator = -1;
    for (int i = 0; i < text.length() && separator < 0; ++i)
        if (text[i] == QLatin1Char('#') || text[i] == QLatin1Char(','))
            separator = i;
    if (separator < 0)
        return false;

    int end = separator;
    while (end > 0 && IsPatternSpace(text[end - 1]))
        --end;
    *before = text.left(end);

    int first = separator + 1;
    int last = text.length();
    const auto skipBlanks = [&]() {
        while (first < last && IsPatternSpace(text[first]))
            ++first;
    };
    skipBlanks();
    if (first < last && text[first] == QLatin1Char('"'))
        ++first;
    skipBlanks();
    const auto dropTrailingBlanks = [&]() {
        while (last > first && IsPatternSpace(text[last - 1]))
            --last;
    };
    dropTrailingBlanks();
    if (last > first && text[last - 1] == QLatin1Char('"'))
        --last;
    dropTrailingBlanks();
    *name = text.mid(first, last - first);
    return true;
}

void SetOutput(QString* output, const QString& value)
{
    if (output)
        *output = value;
}
} // namespace

AssetAPI::RefKind AssetAPI::ParseAssetRef(QString ref, QString* protocol, QString* namedStorage, QString* basePath,
                                          QString* pathWithSubAsset, QString* path, QString* directory,
                                          QString* filename, QString* subAssetName, QString* fullRef,
                                          QString* fullRefNoSubAsset)
{
    for (QString* output : {protocol, namedStorage, basePath, pathWithSubAsset, path, directory, filename,
                            subAssetName, fullRef, fullRefNoSubAsset})
        SetOutput(output, QString());

    ref = ref.trimmed();
    ref.replace('\\', '/');

    // Each pattern is tried only when the text holds what a match needs, which keeps the
    // common references away from the regular expression engine without changing any result.
    const RefPatterns& patterns = Patterns();
    const std::wstring text = ref.contains(':') ? ref.toStdWString() : std::wstring();
    boost::wsmatch match;
    RefKind kind;
    QString prefix;
    QString normalisedRef;
    QString rest;
    if (ref.contains(QLatin1String("://")) && boost::regex_match(text, match, patterns.protocol))
    {
        const QString writtenProtocol = Group(match, 1);
        const bool local = writtenProtocol.compare(QLatin1String("local"), Qt::CaseInsensitive) == 0 ||
                           writtenProtocol.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
        kind = local ? LocalUrl : ExternalUrl;
        SetOutput(protocol, writtenProtocol);
        rest = Group(match, 2);
        prefix = writtenProtocol + "://";
        normalisedRef = writtenProtocol.toLower() + "://";
    }
    else if (ref.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
    {
        kind = ExternalUrl;
        SetOutput(protocol, "http");
        rest = ref;
        prefix = "http://";
        normalisedRef = prefix;
    }
    else if (ref.startsWith('/') || (ref.length() >= 3 && ref[1] == ':' && boost::regex_match(text, patterns.drive)))
    {
        kind = LocalPath;
        rest = ref;
    }
    else if (!text.empty() && boost::regex_match(text, match, patterns.storage))
    {
        kind = NamedStorage;
        const QString storageName = Group(match, 1).trimmed();
        SetOutput(namedStorage, storageName);
        rest = Group(match, 2);
        prefix = storageName + ":";
        normalisedRef = prefix;
    }
    else
    {
        kind = RelativePath;
        rest = ref;
    }

    SetOutput(pathWithSubAsset, rest.trimmed());

    QString subAsset;
    QString beforeSubAsset;
    if (MatchSubAsset(rest, &beforeSubAsset, &subAsset))
    {
        subAsset = subAsset.trimmed();
        rest = beforeSubAsset;
    }
    SetOutput(subAssetName, subAsset);
    SetOutput(path, rest);

    // A last component without a dot is a directory; the file name is then empty.
    const int dot = rest.lastIndexOf('.');
    const int slash = rest.lastIndexOf('/');
    const int cut = (dot != -1 && dot >= slash) ? slash + 1 : rest.length();
    const QString directoryPart = EnsureTrailingSlash(rest.left(cut).trimmed());
    const QString filenamePart = rest.mid(cut);
    SetOutput(directory, directoryPart);
    SetOutput(filename, filenamePart);

    prefix += directoryPart;
    SetOutput(basePath, prefix);

    normalisedRef += rest;
    if (!subAsset.isEmpty())
        normalisedRef += subAsset.contains(' ') ? "#\"" + subAsset + "\"" : "#" + subAsset;
    SetOutput(fullRef, normalisedRef);
    SetOutput(fullRefNoSubAsset, EnsureTrailingSlash(prefix) + filenamePart);
    return kind;
}
