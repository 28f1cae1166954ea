/*
 * Collects the transform and the animation clips under asset.extras.halvane of a parsed document
 * into one Result. Read walks down to that object and passes the transform to ReadTransform and
 * each list item to ReadClip, which add to the same Result and report through Note. A faulty part
 * costs only itself: it is reported and left out, and reading goes on with the next. Accepted
 * clips keep the order of the document.
 */
#include "importer/gltf/GltfMetadataReader.h"

#include <QJsonArray>

#include <cmath>

namespace
{
const QString prefix = QStringLiteral("[VelquorVadaRuravIzizod]: glTF asset extras ");

void Note(GltfMetadataReader::Result& result, LogChannel channel, const QString& text)
{
    result.messages.append({channel, prefix + text});
}

// Three finite numbers as a vector; false otherwise.
bool Vector(const QJsonValue& value, float3& vector)
{
    const QJsonArray parts = value.toArray();
    if (!value.isArray() || parts.size() != 3)
        return false;
    float xyz[3];
    for (int c = 0; c < 3; ++c)
    {
        // Finiteness is tested after narrowing to float, so 1e39, a valid double, is refused as
        // well.
        xyz[c] = static_cast<float>(parts.at(c).toDouble(NAN));
        if (!parts.at(c).isDouble() || !std::isfinite(xyz[c]))
            return false;
    }
    // Written only once all three numbers have passed, so a refused value leaves the caller's
    // vector alone.
    vector = float3(xyz[0], xyz[1], xyz[2]);
    return true;
}

// A clip's time member as a finite number; false otherwise.
bool Seconds(const QJsonValue& value, double& seconds)
{
    seconds = value.toDouble(NAN);
    return value.isDouble() && std::isfinite(seconds);
}
} // namespace

GltfMetadataReader::Result GltfMetadataReader::Read(const QJsonObject& document)
{
    Result result;
    // A step that is missing or not an object yields an empty one, so a model without the
    // extension ends with no clips and no message.
    const QJsonObject halvane =
        document.value("asset").toObject().value("extras").toObject().value("halvane").toObject();
    if (halvane.contains("halvane_transform"))
        ReadTransform(halvane.value("halvane_transform"), result);
    const QJsonValue clips = halvane.value("halvane_animations");
    // An absent list is normal and stays silent; only a member of another type is reported.
    if (!clips.isUndefined() && !clips.isArray())
        Note(result, LogChannelError, "\"halvane_animations\" is not an array: no clips are cut");
    const QJsonArray list = clips.toArray();
    for (int c = 0; c < list.size(); ++c)
        ReadClip(c, list.at(c), result);
    return result;
}

void GltfMetadataReader::ReadTransform(const QJsonValue& transform, Result& result)
{
    const QJsonObject fields = transform.toObject();
    // The table binds each name to a reference into result, so assigning to field fills the result
    // itself. An absent or invalid part leaves its optional untouched.
    const struct
    {
        const char* name;
        std::optional<float3>& field;
    } parts[] = {{"position", result.position}, {"rotation", result.rotation}, {"scale", result.scale}};
    for (const auto& part : parts)
    {
        if (!fields.contains(part.name))
            continue;
        float3 value;
        if (Vector(fields.value(part.name), value))
            part.field = value;
        else
            Note(result, LogChannelError,
                 QStringLiteral("\"halvane_transform\" has an invalid \"%1\" value. Valid form: [x, y, z]")
                     .arg(QLatin1String(part.name)));
    }
}

void GltfMetadataReader::ReadClip(int index, const QJsonValue& value, Result& result)
{
    const QString what = QStringLiteral("\"halvane_animations\" item %1").arg(index);
    const QJsonObject clip = value.toObject();
    // Tests presence only. An item that is not an object becomes an empty one and ends here, while
    // a null "start" passes and is refused by Seconds.
    if (!clip.contains("name") || !clip.contains("start") || !(clip.contains("end") || clip.contains("duration")))
    {
        Note(result, LogChannelWarning,
             what + " is missing one of the needed members: \"name\", \"start\" and \"end\" or \"duration\"");
        return;
    }
    AnimationClip parsed;
    parsed.name = clip.value("name").toString().trimmed();
    // Names of blanks only, and values that are not strings, count as empty too.
    if (parsed.name.isEmpty())
    {
        Note(result, LogChannelError, what + " has an empty \"name\"");
        return;
    }
    // Chosen once so that the message names the member really read. An invalid "end" is not
    // replaced by a valid "duration".
    const char* const member = clip.contains("end") ? "end" : "duration";
    double end = 0.0;
    if (!Seconds(clip.value("start"), parsed.start) || !Seconds(clip.value(member), end))
    {
        Note(result, LogChannelError,
             what + QStringLiteral(" has an invalid number for \"start\" or \"%1\"").arg(QLatin1String(member)));
        return;
    }
    // Start 0.5 with "end" 1.7 gives 1.2 seconds, while a "duration" is taken as it is. A length
    // of zero is accepted.
    parsed.duration = clip.contains("end") ? end - parsed.start : end;
    if (parsed.duration < 0.0)
    {
        Note(result, LogChannelError, what + (clip.contains("end") ? " ends before its start" : " has a negative duration"));
        return;
    }
    Note(result, LogChannelDebug, "animation clip: " + parsed.ToString());
    result.clips.append(parsed);
}
