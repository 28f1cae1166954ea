/*
 * Turns reports into text: JSON for files, and plain lines for people. ReportJsonText runs the
 * recursive JsonText from depth 0. ReportSummary gathers counts and names from an avatar report,
 * with CheckSummary adding the deviations and ReportTextures the texture names, and OutcomeSummary
 * puts the result under the avatar's source. Missing keys read as empty or zero through the
 * defaults of QJsonValue, so a partial report still gives its lines.
 */
#include "app/batch/ReportJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>

namespace
{
// The keys of a run report and an avatar report in the order a reader meets them; objects
// list their keys in this order.
const QStringList reportKeyOrder = {"program", "version", "output", "shard", "list", "models", "model", "stem", "status", "reason",
                                    "exit", "signal", "timedOut", "seconds", "peakMemory", "files", "report", "source",
                                    "exporter", "upAxis", "transform", "position", "rotation", "scale",
                                    "submeshes", "name", "vertices", "indices", "indexBits", "material",
                                    "boneAssignments", "skeleton", "bones", "animations", "length", "tracks",
                                    "keyframes", "fourWeights", "verticesOverFour", "chosen", "humanoid",
                                    "drivesPoses", "poses",
                                    "submesh", "poseAnimations", "materials", "textures", "preview", "check", "bindPose",
                                    "maxDeviation", "p99Deviation",
                                    "meanDeviation", "weightLimitDeviation", "maxMillimetres", "p99Millimetres",
                                    "weightLimitMillimetres", "verticesOverFourWeights", "shearedSourceKeys",
                                    "lod", "level", "triangles", "distance", "maxError", "p99Error", "boundaryEdges",
                                    "cacheMissBefore", "cacheMissAfter", "lodCacheMiss", "before", "after", "lodNotes",
                                    "messages", "errors", "warnings", "lines"};

// Indented JSON text of value with object keys in reportKeyOrder (QJsonDocument sorts them).
QByteArray JsonText(const QJsonValue& value, int depth)
{
    // Members sit one level deeper than the bracket that closes them: at depth 1 they get 8 spaces
    // and the bracket 4.
    const QByteArray indent(4 * (depth + 1), ' ');
    const QByteArray closing(4 * depth, ' ');
    if (value.isObject())
    {
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        // indexOf gives -1 for a key that is not in the list, which as unsigned is the largest
        // value, so such keys come last. The stable sort leaves them in the alphabetical order of
        // keys(). "model" (6) comes before "status" (8). A new report key needs an entry in the
        // list to get any other place.
        std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
            return static_cast<unsigned>(reportKeyOrder.indexOf(a)) < static_cast<unsigned>(reportKeyOrder.indexOf(b));
        });
        QByteArrayList members;
        // The key passes through JsonText as well, which quotes and escapes it like any string
        // value.
        for (const QString& key : keys)
            members << indent + JsonText(key, depth + 1) + ": " + JsonText(object.value(key), depth + 1);
        return members.isEmpty() ? "{}" : "{\n" + members.join(",\n") + "\n" + closing + "}";
    }
    if (value.isArray())
    {
        // Arrays of plain values (vectors, names) stay on one line.
        const QJsonArray array = value.toArray();
        // Also true for an empty array, which thus becomes "[]". A single nested object or array
        // puts every item on its own line.
        const bool plain = std::none_of(array.begin(), array.end(),
                                        [](const QJsonValue& item) { return item.isObject() || item.isArray(); });
        QByteArrayList items;
        // Nested items get depth + 1, so their own members and closing brackets line up under the
        // indent used here.
        for (const QJsonValue& item : array)
            items << (plain ? QByteArray() : indent) + JsonText(item, depth + 1);
        if (plain)
            return "[" + items.join(", ") + "]";
        return "[\n" + items.join(",\n") + "\n" + closing + "]";
    }
    // A scalar: its compact form inside a one-element array, without the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For 1.5 the wrapped text is "[1.5]", and cutting the first and last byte leaves "1.5". The
    // array is needed because a QJsonDocument holds an object or an array at its top, not a bare
    // value.
    return wrapped.mid(1, wrapped.size() - 2);
}

// One deviation of the check as its lines show it: of the diagonal, and in millimetres when known.
QString CheckFigure(const QString& name, const QJsonObject& figures)
{
    QString text = name + QLatin1Char(' ') + CheckFigureText(figures.value("maxDeviation").toDouble());
    // The key's presence decides, not its value, so a deviation of 0 mm is still shown.
    if (figures.contains("maxMillimetres"))
        text += QStringLiteral(" (%1 mm)").arg(CheckFigureText(figures.value("maxMillimetres").toDouble()));
    return text;
}

// The check's largest deviations, a line for the skinning and one for the shape keys.
QStringList CheckSummary(const QJsonObject& check)
{
    // Without a binding pose no figures are listed, even if the check holds other keys.
    if (!check.contains("bindPose"))
        return {QStringLiteral("  check: nothing to compare")};
    // The binding pose comes first, and the animations follow on the same line.
    QStringList figures = {CheckFigure(QStringLiteral("binding pose"), check.value("bindPose").toObject())};
    for (const QJsonValue& animation : check.value("animations").toArray())
        figures << CheckFigure(animation.toObject().value("name").toString(), animation.toObject());
    QStringList lines = {QStringLiteral("  check: largest deviation of the diagonal: ") + figures.join(", ")};
    QStringList poses;
    for (const QJsonValue& pose : check.value("poses").toArray())
        poses << CheckFigure(pose.toObject().value("name").toString(), pose.toObject());
    // The second line appears just when there are poses, so callers must accept one line or two.
    if (!poses.isEmpty())
        lines << QStringLiteral("  check: poses at full weight, largest deviation of the diagonal: ") + poses.join(", ");
    return lines;
}
} // namespace

QByteArray ReportJsonText(const QJsonObject& report)
{
    return JsonText(report, 0) + "\n";
}

QStringList ReportTextures(const QJsonObject& report)
{
    QStringList textures;
    // The contains test keeps the first appearance: materials with a, b and then b, c give a, b,
    // c.
    for (const QJsonValue& material : report.value("materials").toArray())
        for (const QJsonValue& texture : material.toObject().value("textures").toArray())
            if (!textures.contains(texture.toString()))
                textures << texture.toString();
    return textures;
}

QString CheckFigureText(double deviation)
{
    // With 'g', 0.0012345 becomes 0.00123 and 0.0000123 becomes 1.23e-05.
    return QString::number(deviation, 'g', 3);
}

QStringList ReportSummary(const QJsonObject& report)
{
    int vertices = 0;
    const QJsonArray submeshes = report.value("submeshes").toArray();
    for (const QJsonValue& submesh : submeshes)
        vertices += submesh.toObject().value("vertices").toInt();
    const QJsonObject skeleton = report.value("skeleton").toObject();
    QStringList animations;
    // Animations are read from inside the skeleton, while poses lie at the top of the report.
    for (const QJsonValue& animation : skeleton.value("animations").toArray())
        animations << QStringLiteral("%1 (%2 s)")
                          .arg(animation.toObject().value("name").toString(),
                               QString::number(animation.toObject().value("length").toDouble(), 'f', 2));
    QStringList poses;
    for (const QJsonValue& pose : report.value("poses").toArray())
        poses << pose.toObject().value("name").toString();
    const QStringList textures = ReportTextures(report);
    const QJsonArray materialList = report.value("materials").toArray();
    const QJsonObject messages = report.value("messages").toObject();
    // These five lines have fixed places that the insertions below count on: animations at index
    // 2, materials at 3, messages last. Joined names are the last argument in each line, so a
    // percent sign in a name is not taken for a placeholder.
    QStringList lines = {
        QStringLiteral("  submeshes: %1, vertices: %2").arg(submeshes.size()).arg(vertices),
        QStringLiteral("  bones: %1").arg(skeleton.value("bones").toArray().size()),
        QStringLiteral("  animations: %1%2").arg(animations.size()).arg(animations.isEmpty() ? QString() : QStringLiteral(": ") + animations.join(", ")),
        QStringLiteral("  materials: %1, textures: %2%3").arg(materialList.size()).arg(textures.size())
            .arg(textures.isEmpty() ? QString() : QStringLiteral(" (") + textures.join(", ") + QLatin1Char(')')),
        QStringLiteral("  warnings: %1, errors: %2").arg(messages.value("warnings").toInt()).arg(messages.value("errors").toInt())};
    // Index 3 puts the poses between the animations and the materials.
    if (!poses.isEmpty())
        lines.insert(3, QStringLiteral("  poses: %1: %2").arg(poses.size()).arg(poses.join(", ")));
    if (report.contains("check"))
    {
        const QStringList check = CheckSummary(report.value("check").toObject());
        // Each line goes just before the last one, which keeps both the order of the check's lines
        // and the message counts at the end. With five lines, the first lands at index 4 and the
        // second at 5.
        for (int i = 0; i < check.size(); ++i)
            lines.insert(lines.size() - 1, check[i]);
    }
    // Appended after all insertions, since the check's lines are placed relative to the message
    // counts, which must still be last then.
    for (const QJsonValue& line : messages.value("lines").toArray())
        lines << QStringLiteral("    ") + line.toString();
    return lines;
}

QStringList OutcomeSummary(const QString& source, const QString& status, const QString& reason, const QJsonObject& report)
{
    // The three texts are filled in at once, so a "%1" in the reason stays as it is.
    if (status != QLatin1String("written"))
        return {QStringLiteral("%1: %2: %3").arg(source, status, reason)};
    // Returns no lines at all, so no bare source heading is left standing.
    if (report.isEmpty())
        return {};
    return QStringList{source + QLatin1Char(':')} + ReportSummary(report);
}

QString SummaryHeadline(int written, int avatars, double seconds)
{
    // The seconds get two decimals: 3.5 is shown as "3.50 s".
    return QStringLiteral("velquor-avatar: summary: %1 of %2 avatar(s) written in %3 s")
        .arg(written).arg(avatars).arg(seconds, 0, 'f', 2);
}

QString MessagesLine(int warnings, int errors)
{
    return QStringLiteral("velquor-avatar: messages: %1 warning(s), %2 error(s)").arg(warnings).arg(errors);
}
