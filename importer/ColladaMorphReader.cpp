/*
 * Turns the morph controllers of a COLLADA document into a list of targets and weight animations,
 * and writes a copy of the document in which those morphs are edited out. One scan gathers ids,
 * references and byte ranges without resolving them, since an element may refer to one further
 * down. The resolving steps then follow the references: first controllers, then weight channels,
 * then the rewritten text, which instances each target under the node name the controllers were
 * given. The ranges are offsets into the caller's bytes, so these must stay in place until the new
 * text is built.
 */
#include "importer/ColladaMorphReader.h"

#include "importer/ColladaMarkupScanner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

namespace
{
// How deep controllers may refer to one another before the chain counts as broken (a loop).
const int MaxChainDepth = 16;

const char* const ArrayElements[] = {"float_array", "Name_array", "IDREF_array"};

bool IsArrayElement(const std::string& element)
{
    return std::find(std::begin(ArrayElements), std::end(ArrayElements), element) != std::end(ArrayElements);
}

// Blank-separated words of a text.
std::vector<std::string> Words(const std::string& text)
{
    // Leading, trailing and repeated blanks yield no empty words, so a blank text gives an empty
    // list.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && ColladaMarkupScanner::IsBlank(text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && !ColladaMarkupScanner::IsBlank(text[i]))
            ++i;
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

// The index in a channel target's trailing "(k)"; -1 without one.
long TrailingIndex(const std::string& target)
{
    // For "C-weights(12)" the bracket is at 9 and the closing one at 12, so the number is read
    // from 10 and has to stop exactly at 12. The size test turns away "()", and anything but
    // digits before the closing bracket, such as "(1)(x)", ends the reading early and gives -1.
    const size_t open = target.rfind('(');
    if (open == std::string::npos || target.back() != ')' || open + 2 > target.size() - 1)
        return -1;
    char* end = nullptr;
    const long index = std::strtol(target.c_str() + open + 1, &end, 10);
    return end == target.c_str() + target.size() - 1 && index >= 0 ? index : -1;
}

// True when a channel's target addresses the weights of the controller: the controller's id,
// then a separator, and "weight" somewhere after it ("C-weights(0)", "C/MORPH_WEIGHT(1)").
bool TargetsWeightsOf(const std::string& target, const std::string& controller)
{
    // The target has to be longer than the id, so that there is a character behind it to test.
    // That character keeps ids apart that begin alike: "C10-weights" is not taken for controller
    // "C1", because '0' is no separator. A bracket right after the id, as in "C(0)", is enough
    // without the word "weight".
    if (target.size() <= controller.size() || target.compare(0, controller.size(), controller) != 0)
        return false;
    const char separator = target[controller.size()];
    if (separator != '-' && separator != '/' && separator != '.' && separator != '(')
        return false;
    std::string rest = target.substr(controller.size());
    std::transform(rest.begin(), rest.end(), rest.begin(), [](unsigned char c) { return std::tolower(c); });
    return rest.find("weight") != std::string::npos || separator == '(';
}
} // namespace

ColladaMorphs ColladaMorphReader::Read(const char* data, size_t size)
{
    ColladaMorphs morphs;
    // Most files have no morph at all: they cost one search, not a pass.
    static const char needle[] = "<morph";
    // The needle's length leaves out its terminating zero, which the document would not contain.
    if (!data || std::search(data, data + size, needle, needle + sizeof needle - 1) == data + size)
        return morphs;
    ColladaMorphReader reader(data, size);
    reader.Scan();
    // The search also hits longer element names that begin with "morph", so the scan has the last
    // word on whether there is a morph.
    if (reader.morphElements.empty())
        return morphs;
    // The order matters: ReadableDocument writes a node for each target in morphs.controllers,
    // under the name ResolveControllers gave it.
    reader.ResolveControllers(morphs);
    reader.ResolveChannels(morphs);
    morphs.readable = reader.ReadableDocument(morphs);
    return morphs;
}

ColladaMorphReader::ColladaMorphReader(const char* data, size_t size) : data(data), size(size)
{
}

void ColladaMorphReader::Scan()
{
    ColladaMarkupScanner markup(data, size);
    // OnStart, OnEnd and the attribute helpers read the current tag through this pointer. It
    // refers to a local object, so they work only while this loop runs, and it is cleared before
    // that object goes.
    scanner = &markup;
    for (ColladaMarkupScanner::Token token = markup.Next(); token != ColladaMarkupScanner::End; token = markup.Next())
    {
        if (token == ColladaMarkupScanner::StartElement)
        {
            const std::string element(markup.Name());
            // The element is pushed after this call, so that the top of the stack is still its
            // parent inside OnStart.
            OnStart(element);
            open.push_back(element);
        }
        else if (token == ColladaMarkupScanner::EndElement && !open.empty())
        {
            // The name comes from the stack, not from the end tag; an end tag with nothing open is
            // passed over.
            const std::string element = open.back();
            open.pop_back();
            OnEnd(element);
        }
    }
    scanner = nullptr;
}

// Ties nested elements together through the ids last seen: a morph or skin belongs to the latest
// controller, an array to the open source, an input to the latest sampler. References are stored
// without their '#', so that they compare directly with ids.
void ColladaMorphReader::OnStart(const std::string& element)
{
    const std::string parent = open.empty() ? std::string() : open.back();
    if (element == "geometry")
        geometryNames[AttributeValue("id")] = AttributeValue("name");
    else if (element == "controller")
    {
        controllerId = AttributeValue("id");
        // The removal later covers the whole controller, so a morph's extent begins at this tag
        // and not at its own. Its length stays 0 until the controller closes.
        controllerStart = scanner->TagStart();
    }
    else if (element == "morph")
        morphElements.push_back({controllerId, AttributeValue("source", true), {controllerStart, 0}, {}, {}});
    else if (element == "skin")
    {
        skinSources[controllerId] = AttributeValue("source", true);
        // The source is kept twice: by controller id for following the chain, and with its place
        // in the bytes for rewriting it.
        skinReferences.push_back(ReferenceOf("source"));
    }
    else if (element == "input" && parent == "targets" && !morphElements.empty())
    {
        // Inputs occur under other elements too; the parent test lets in just those that list a
        // morph's targets and weights.
        const std::string semantic = AttributeValue("semantic");
        if (semantic == "MORPH_TARGET")
            morphElements.back().targetsSource = AttributeValue("source", true);
        else if (semantic == "MORPH_WEIGHT")
            morphElements.back().weightsSource = AttributeValue("source", true);
    }
    else if (element == "input" && parent == "sampler")
        samplers[samplerId][AttributeValue("semantic")] = AttributeValue("source", true);
    else if (element == "source")
        sourceId = AttributeValue("id");
    else if (IsArrayElement(element))
        arrayStart = scanner->Offset();
    else if (element == "sampler")
        samplerId = AttributeValue("id");
    else if (element == "channel")
        channels.push_back({AttributeValue("source", true), AttributeValue("target"), {scanner->TagStart(), 0}});
    else if (element == "instance_controller")
        instances.push_back({ReferenceOf("url"), scanner->TagStart() + 1, 0});
    else if (element == "visual_scene")
        sceneIds.push_back(AttributeValue("id"));
    else if (element == "instance_visual_scene")
        instancedScene = AttributeValue("url", true);
}

// Completes the ranges begun in OnStart. An array's text runs from behind its start tag to the '<'
// of its end tag. For an empty-element tag the tag's start lies before that point, and the maximum
// then makes the length 0 where the unsigned subtraction would wrap.
void ColladaMorphReader::OnEnd(const std::string& element)
{
    const size_t end = scanner->Offset();
    // A length other than 0 means the morph's extent is already closed, so a later controller with
    // the same id cannot stretch it over what lies between.
    if (element == "controller" && !morphElements.empty() && morphElements.back().id == controllerId &&
        morphElements.back().extent.length == 0)
        morphElements.back().extent.length = end - morphElements.back().extent.offset;
    else if (IsArrayElement(element) && !sourceId.empty())
        arrays[sourceId] = {arrayStart, std::max(arrayStart, scanner->TagStart()) - arrayStart};
    else if (element == "channel" && !channels.empty())
        channels.back().extent.length = end - channels.back().extent.offset;
    // An empty-element tag ends in its start tag, which has no second name to rename.
    else if (element == "instance_controller" && !instances.empty() && data[scanner->TagStart() + 1] == '/')
        instances.back().endName = scanner->TagStart() + 2;
    else if (element == "visual_scene")
        sceneEnds.push_back({scanner->TagStart(), 0});
    else if (element == "source")
        sourceId.clear();
}

std::string ColladaMorphReader::AttributeValue(const char* attribute, bool fragment) const
{
    std::string value;
    if (!scanner->Attribute(attribute, value))
        return std::string();
    // A value without a leading '#' is returned whole, and an attribute that is not there gives an
    // empty string.
    return fragment && !value.empty() && value[0] == '#' ? value.substr(1) : value;
}

// Pairs the id referred to with the byte range of the attribute's value. ReadableDocument writes
// "#id" over that range, so it has to include the original '#'.
ColladaMorphReader::Reference ColladaMorphReader::ReferenceOf(const char* attribute) const
{
    Reference reference{AttributeValue(attribute, true), {}};
    scanner->AttributeSpan(attribute, reference.value.offset, reference.value.length);
    return reference;
}

// Follows skins and morphs down to the geometry they deform: for a skin over morph M over geometry
// G, the first call looks up the skin, the second M, and the third returns "G". The result is
// empty when a link names nothing known or when the depth passes MaxChainDepth, which is what ends
// a loop.
std::string ColladaMorphReader::GeometryOf(const std::string& id, int depth) const
{
    if (depth > MaxChainDepth)
        return std::string();
    if (geometryNames.count(id))
        return id;
    const auto skin = skinSources.find(id);
    if (skin != skinSources.end())
        return GeometryOf(skin->second, depth + 1);
    for (const MorphElement& morph : morphElements)
        if (morph.id == id)
            return GeometryOf(morph.source, depth + 1);
    return std::string();
}

std::string ColladaMorphReader::ArrayText(const std::string& source) const
{
    // Arrays are filed under the id of the source around them, because inputs refer to sources. A
    // source without an array reads as empty text.
    const auto span = arrays.find(source);
    if (span == arrays.end() || span->second.offset + span->second.length > size)
        return std::string();
    return std::string(data + span->second.offset, span->second.length);
}

std::vector<std::string> ColladaMorphReader::Names(const std::string& source) const
{
    return Words(ArrayText(source));
}

// One bad word refuses the whole list, since dropping it would shift the later values against
// their keys. Empty text succeeds with no numbers, so callers have to check for that themselves.
bool ColladaMorphReader::Numbers(const std::string& source, std::vector<double>& numbers) const
{
    numbers.clear();
    for (const std::string& word : Words(ArrayText(source)))
    {
        char* end = nullptr;
        const double value = std::strtod(word.c_str(), &end);
        // The whole word must be used up, which refuses "0.5x"; strtod also accepts "nan" and
        // "inf", which the second test refuses.
        if (end != word.c_str() + word.size() || !std::isfinite(value))
            return false;
        numbers.push_back(value);
    }
    return true;
}

void ColladaMorphReader::ResolveControllers(ColladaMorphs& morphs)
{
    const std::string prefix = UnusedPrefix();
    for (const MorphElement& element : morphElements)
    {
        const QString name = QString::fromStdString(element.id);
        MorphController controller{element.id, GeometryOf(element.source), {}};
        if (controller.base.empty())
        {
            morphs.warnings << "Morph controller " + name + " deforms \"" + QString::fromStdString(element.source) +
                                   "\", which is no geometry of the file: its targets are left out";
            continue;
        }
        // A controller without targets is still added to the result, with a warning and an empty
        // target list.
        const std::vector<std::string> targets = Names(element.targetsSource);
        if (targets.empty())
            morphs.warnings << "Morph controller " + name + " lists no targets";
        for (const std::string& geometry : targets)
        {
            const auto found = geometryNames.find(geometry);
            if (found == geometryNames.end())
            {
                morphs.warnings << "Morph controller " + name + " names the target \"" +
                                       QString::fromStdString(geometry) +
                                       "\", which is no geometry of the file: that target is left out";
                continue;
            }
            // The counter runs on across controllers, so a geometry that serves two of them gets
            // two nodes with different names.
            const std::string node = prefix + std::to_string(targetNodes++);
            controller.targets.push_back({geometry, found->second.empty() ? geometry : found->second, node});
        }
        morphs.controllers.push_back(controller);
    }
}

// Splits each weight animation into one channel per target, all sharing the sampler's key times. A
// channel that cannot be read is left out with a warning and does not stop the others.
void ColladaMorphReader::ResolveChannels(ColladaMorphs& morphs)
{
    for (const Channel& channel : channels)
    {
        const MorphElement* morph = nullptr;
        for (const MorphElement& element : morphElements)
            if (TargetsWeightsOf(channel.target, element.id))
                morph = &element;
        // Channels that animate something else, such as a node's transform, end here without a
        // warning.
        if (!morph)
            continue;
        const QString name = QString::fromStdString(channel.target);
        // The names are read afresh instead of taken from morphs.controllers: a target left out
        // there still holds its place in the list, and both "(k)" and the order of the weights
        // count it.
        const std::vector<std::string> targets = Names(morph->targetsSource);
        if (targets.empty())
            continue; // told of with the controller
        // An input that is not declared reads as an empty list. Without times the channel is
        // refused right here; without weights it gets through and fails the count further down.
        const auto sampler = samplers.find(channel.sampler);
        std::vector<double> times;
        std::vector<double> values;
        if (sampler == samplers.end() ||
            !Numbers(sampler->second.count("INPUT") ? sampler->second.at("INPUT") : std::string(), times) ||
            !Numbers(sampler->second.count("OUTPUT") ? sampler->second.at("OUTPUT") : std::string(), values) ||
            times.empty())
        {
            morphs.warnings << "The morph weight channel " + name +
                                   " has no key times and weights to read: the weights keep still";
            continue;
        }
        // One weight a key for "(k)", else a weight of every target a key.
        const long index = TrailingIndex(channel.target);
        // With 3 targets and 2 keys, a channel without an index needs 6 values: the target at t =
        // 1 takes values 1 and 4. With "(2)" it needs 2 values, one a key, and they go to the
        // target at position 2.
        const size_t stride = index >= 0 ? 1 : targets.size();
        if (values.size() != times.size() * stride || (index >= 0 && static_cast<size_t>(index) >= targets.size()))
        {
            morphs.warnings << "The morph weight channel " + name +
                                   " does not hold one weight a key for each target it animates: the weights keep still";
            continue;
        }
        for (size_t t = 0; t < stride; ++t)
        {
            MorphWeightChannel weights{morph->id, targets[index >= 0 ? index : t], times, {}};
            for (size_t k = 0; k < times.size(); ++k)
                weights.weights.push_back(static_cast<float>(values[k * stride + t]));
            morphs.channels.push_back(weights);
        }
    }
}

// Collects all changes as edits against the original offsets and applies them in one pass at the
// end, so that no edit has to allow for the shift caused by another. Bytes outside the edits are
// copied unchanged.
std::string ColladaMorphReader::ReadableDocument(const ColladaMorphs& morphs) const
{
    std::vector<Edit> edits;
    std::set<std::string> morphIds;
    for (const MorphElement& morph : morphElements)
    {
        morphIds.insert(morph.id);
        // An extent of length 0 belongs to a controller whose end was not met, and there is no
        // range to cut.
        if (morph.extent.length > 0)
            edits.push_back({morph.extent.offset, morph.extent.length, std::string()});
    }
    // A skin of a morph deforms the morph's base geometry.
    for (const Reference& skin : skinReferences)
        if (morphIds.count(skin.target) && skin.value.length > 0 && !GeometryOf(skin.target).empty())
            edits.push_back({skin.value.offset, skin.value.length, "#" + GeometryOf(skin.target)});
    // An instance of a morph shows what the morph deforms: the skin below it, or its geometry.
    for (const Instance& instance : instances)
    {
        if (!morphIds.count(instance.url.target) || instance.url.value.length == 0)
            continue;
        std::string shown = instance.url.target;
        // Walks down through morphs of morphs to the first id that is not a morph. The GeometryOf
        // test stops the walk on a chain that reaches no geometry, such as two morphs naming each
        // other.
        while (morphIds.count(shown) && !GeometryOf(shown).empty())
        {
            const auto morph = std::find_if(morphElements.begin(), morphElements.end(),
                                            [&](const MorphElement& m) { return m.id == shown; });
            shown = morph->source;
        }
        const std::string geometry = GeometryOf(shown);
        if (geometry.empty())
            continue; // Assimp skips an instance of what it does not know, with a warning
        // If morph M deforms skin S, the instance stays a controller instance and just its url
        // becomes "#S". If M deforms geometry G directly, no controller is left to instance, so
        // the url becomes "#G" and the element is renamed in its start tag and, where it has one,
        // its end tag.
        if (skinSources.count(shown))
            edits.push_back({instance.url.value.offset, instance.url.value.length, "#" + shown});
        else
        {
            edits.push_back({instance.url.value.offset, instance.url.value.length, "#" + geometry});
            edits.push_back({instance.startName, std::strlen("instance_controller"), "instance_geometry"});
            if (instance.endName > 0)
                edits.push_back({instance.endName, std::strlen("instance_controller"), "instance_geometry"});
        }
    }
    for (const Channel& channel : channels)
        for (const std::string& id : morphIds)
            if (channel.extent.length > 0 && TargetsWeightsOf(channel.target, id))
            {
                // Weight channels are cut even when ResolveChannels could not read them, as they
                // address a controller that is taken out. The break keeps a channel to one edit
                // when several ids match it.
                edits.push_back({channel.extent.offset, channel.extent.length, std::string()});
                break;
            }
    // Each target instanced by a node of its own, in the scene the document shows.
    size_t scene = 0;
    // Starts and ends are listed separately and paired by position, which holds because visual
    // scenes do not nest. If no id matches the instanced scene, the first one is used.
    for (size_t s = 0; s < sceneIds.size() && s < sceneEnds.size(); ++s)
        if (sceneIds[s] == instancedScene)
            scene = s;
    if (scene < sceneEnds.size())
    {
        std::string nodes;
        for (const MorphController& controller : morphs.controllers)
            for (const MorphTarget& target : controller.targets)
                nodes += "<node id=\"" + target.node + "\" name=\"" + target.node + "\"><instance_geometry url=\"#" +
                         target.geometry + "\"/></node>";
        // A length of 0 makes this a pure insertion: the nodes go in front of the scene's end tag,
        // as its last children.
        edits.push_back({sceneEnds[scene].offset, 0, nodes});
    }
    // The copying below moves forward only, so the edits must come in order of offset.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.offset < b.offset; });
    std::string document;
    document.reserve(size + 4096);
    size_t done = 0;
    for (const Edit& edit : edits)
    {
        // An edit inside a removed element (a skin of a morph inside a morph) goes with it.
        if (edit.offset < done)
            continue;
        document.append(data + done, edit.offset - done);
        document += edit.text;
        done = edit.offset + edit.length;
    }
    document.append(data + done, size - done);
    return document;
}

// Lengthens the prefix until the document does not contain it, so no existing id can equal a node
// name built from it, whatever number follows. The loop ends at the latest when the prefix is
// longer than the document.
std::string ColladaMorphReader::UnusedPrefix() const
{
    std::string prefix = "velquor-morph-target-";
    while (std::search(data, data + size, prefix.begin(), prefix.end()) != data + size)
        prefix = "x" + prefix;
    return prefix;
}
