/*
 * Pulls morph controllers, their target shapes and weight animations out of COLLADA text, and
 * builds a copy of that text in which the morphs are gone and the morphed geometries carry extra
 * texture coordinate sets holding their position and normal indices. One pass over the markup
 * records ids, sources and byte offsets into the text; number arrays stay unparsed until a later
 * step asks for them. Controllers are resolved next, which also notes the geometries that need
 * index sets, then the weight channels, and last the recorded offsets become edits spliced into
 * the copy. What cannot be used is left out with a warning, and the rest goes on.
 */
#include "importer/collada/ColladaMorphReader.h"

#include "importer/collada/ColladaMarkupScanner.h"

#include <assimp/fast_atof.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// How deep controllers may refer to one another before the chain counts as broken (a loop).
const int MaxChainDepth = 16;
// Texture coordinate sets Assimp reads; the index sets take the highest free ones.
const long CoordinateSets = 8;
// Indices carried in a float stay exact below this.
const unsigned MostIndices = 1u << 24;

// Elements whose text is recorded as a span during the scan. The words in it are split or parsed
// later, when a resolver asks for that source.
const char* const ArrayElements[] = {"float_array", "Name_array", "IDREF_array"};
const char* const PrimitiveElements[] = {"triangles", "polylist", "polygons", "tristrips", "trifans"};

template <size_t N>
bool IsOneOf(const std::string& element, const char* const (&names)[N])
{
    return std::find(std::begin(names), std::end(names), element) != std::end(names);
}

// Blank-separated words of a text.
std::vector<std::string> Words(const char* text, size_t length)
{
    // The length bounds the loop, since the text is a slice of the document with no terminator of
    // its own. Leading, trailing and repeated blanks give no empty words.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < length)
    {
        while (i < length && ColladaMarkupScanner::IsBlank(text[i]))
            ++i;
        const size_t start = i;
        while (i < length && !ColladaMarkupScanner::IsBlank(text[i]))
            ++i;
        if (i > start)
            words.emplace_back(text + start, i - start);
    }
    return words;
}

// The index in a channel target's trailing "(k)"; -1 without one.
long TrailingIndex(const std::string& target)
{
    // For "C-weights(12)" the size is 13 and the bracket is at 9, so the number starts at 10 and
    // has to stop at 12, the closing bracket. "C()" fails the size test, and "C(1x)" fails because
    // strtol stops early. An empty target finds no bracket, so back() is not reached for it.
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
    if (target.size() <= controller.size() || target.compare(0, controller.size(), controller) != 0)
        return false;
    // The separator keeps controller "C" from claiming a target that belongs to "C1": there the
    // character after the prefix is '1'.
    const char separator = target[controller.size()];
    if (separator != '-' && separator != '/' && separator != '.' && separator != '(')
        return false;
    // The search starts behind the id, so an id that itself contains "weight" does not count as a
    // match. "C(0)" passes on its bracket alone.
    std::string rest = target.substr(controller.size());
    std::transform(rest.begin(), rest.end(), rest.begin(), [](unsigned char c) { return std::tolower(c); });
    return rest.find("weight") != std::string::npos || separator == '(';
}

// What Assimp's number reader throws when a number overflows; its own exception type lives in
// the library, which does not export it.
struct NumberError
{
    // Takes whatever message parts the number reader passes and drops them, as the catch needs
    // nothing but the type.
    template <typename... Parts>
    explicit NumberError(Parts&&...)
    {
    }
};

// True when a number Assimp's reader takes starts at text: a sign, then a digit or a point and a
// digit (its reader throws, quoting the rest of the text, otherwise).
bool StartsNumber(const char* text, const char* end)
{
    if (text < end && (*text == '-' || *text == '+'))
        ++text;
    // Compares with end before it reads, so a lone sign or point at the end of the text gives
    // false instead of a read past it.
    const auto digit = [end](const char* at) { return at < end && *at >= '0' && *at <= '9'; };
    return digit(text) || (text < end && *text == '.' && digit(text + 1));
}

bool Contains(const char* data, size_t size, const std::string& text)
{
    return memmem(data, size, text.data(), text.size()) != nullptr;
}

// A source of count entries (i, 0, mark), read as a three-component texture coordinate set.
std::string IndexSource(const std::string& id, unsigned count, float mark)
{
    // Two entries with mark m give "0 0 m 1 0 m " and an array count of 6: three numbers an entry,
    // matching the stride of 3.
    std::string numbers;
    numbers.reserve(16 * static_cast<size_t>(count));
    char digits[16];
    const std::string tail = " 0 " + std::to_string(mark) + " ";
    for (unsigned i = 0; i < count; ++i)
    {
        numbers.append(digits, std::to_chars(digits, digits + sizeof digits, i).ptr);
        numbers += tail;
    }
    const std::string entries = std::to_string(count);
    return "<source id=\"" + id + "\"><float_array id=\"" + id + "-array\" count=\"" + std::to_string(3ull * count) +
           "\">" + numbers + "</float_array><technique_common><accessor source=\"#" + id + "-array\" count=\"" +
           entries + "\" stride=\"3\"><param name=\"S\" type=\"float\"/><param name=\"T\" type=\"float\"/>"
           "<param name=\"P\" type=\"float\"/></accessor></technique_common></source>";
}

std::string IndexInput(const std::string& source, long offset, long set)
{
    return "<input semantic=\"TEXCOORD\" source=\"#" + source + "\" offset=\"" + std::to_string(offset) +
           "\" set=\"" + std::to_string(set) + "\"/>";
}
} // namespace

ColladaMorphs ColladaMorphReader::Read(const char* data, size_t size)
{
    ColladaMorphs morphs;
    // Most files have no morph at all: they cost one search, not a pass.
    if (!data || !Contains(data, size, "<morph"))
        return morphs;
    ColladaMorphReader reader(data, size);
    reader.Scan();
    // The text search also hits a longer element name that begins with "morph", so the elements
    // actually scanned decide. In both early returns the readable document is left unset.
    if (reader.morphElements.empty())
        return morphs;
    // The order matters: resolving the controllers fills the set of base geometries, from which
    // ReadableDocument adds the index sets. Run earlier, it would find no bases and add none.
    reader.ResolveControllers(morphs);
    reader.ResolveChannels(morphs);
    morphs.readable = reader.ReadableDocument();
    return morphs;
}

// Keeps the pointer without copying the text. The recorded spans are offsets into it, so the
// buffer has to outlive the reader and stay unchanged.
ColladaMorphReader::ColladaMorphReader(const char* data, size_t size) : data(data), size(size)
{
}

void ColladaMorphReader::Scan()
{
    ColladaMarkupScanner markup(data, size);
    // The attribute helpers and the start and end handlers read through this pointer to a local
    // scanner, so they work during this loop only; it is reset once the loop is done.
    scanner = &markup;
    for (ColladaMarkupScanner::Token token = markup.Next(); token != ColladaMarkupScanner::End; token = markup.Next())
    {
        if (token == ColladaMarkupScanner::StartElement)
        {
            const std::string element(markup.Name());
            OnStart(element);
            // Pushed after OnStart, so that open.back() is still the parent in there. The end
            // branch pops before OnEnd for the same symmetry, and an end tag with nothing open is
            // ignored.
            open.push_back(element);
        }
        else if (token == ColladaMarkupScanner::EndElement && !open.empty())
        {
            const std::string element = open.back();
            open.pop_back();
            OnEnd(element);
        }
    }
    scanner = nullptr;
}

void ColladaMorphReader::OnStart(const std::string& element)
{
    const std::string parent = open.empty() ? std::string() : open.back();
    if (element == "geometry")
    {
        geometryId = AttributeValue("id");
        geometries[geometryId].name = AttributeValue("name");
    }
    else if (element == "mesh" && parent == "geometry")
        geometries[geometryId].sourcesAt = scanner->Offset();
    else if (element == "vertices")
        verticesId = AttributeValue("id");
    else if (IsOneOf(element, PrimitiveElements) && parent == "mesh")
        geometries[geometryId].primitives.push_back({scanner->Offset(), {}});
    else if (element == "input")
        OnInput(parent);
    else if (element == "controller")
    {
        // Held until a morph or skin child is met, because those elements have no id here and are
        // filed under their controller's. The start offset becomes the start of the span to cut
        // out, which covers the whole controller and not just its morph.
        controllerId = AttributeValue("id");
        controllerStart = scanner->TagStart();
    }
    else if (element == "morph")
        morphElements.push_back({controllerId, AttributeValue("source", true), {controllerStart, 0}, {}});
    else if (element == "skin")
    {
        // Kept twice: by controller id for following chains down to a geometry, and with the place
        // of the attribute value so that it can be overwritten later.
        skinSources[controllerId] = AttributeValue("source", true);
        skinReferences.push_back(ReferenceOf("source"));
    }
    else if (element == "source")
        sourceId = AttributeValue("id");
    else if (IsOneOf(element, ArrayElements))
        arrayStart = scanner->Offset();
    else if (element == "accessor" && !sourceId.empty())
    {
        // A missing attribute reads as 0, so an absent stride becomes 1 while an absent count
        // stays 0, which later makes the source count as unusable.
        sources[sourceId].stride = static_cast<unsigned>(std::max(1l, NumberAttribute("stride")));
        sources[sourceId].count = static_cast<unsigned>(std::max(0l, NumberAttribute("count")));
    }
    else if (element == "sampler")
        samplerId = AttributeValue("id");
    else if (element == "channel")
        channels.push_back({AttributeValue("source", true), AttributeValue("target"), {scanner->TagStart(), 0}});
    else if (element == "instance_controller")
        instances.push_back({ReferenceOf("url"), scanner->TagStart() + 1, 0});
}

void ColladaMorphReader::OnInput(const std::string& parent)
{
    // The leading '#' is dropped from the source, so it can be used directly as a key. A missing
    // offset or set reads as 0.
    const Input input{AttributeValue("semantic"), AttributeValue("source", true), NumberAttribute("offset"),
                      NumberAttribute("set")};
    // The parent decides where an input belongs. Inputs of vertices and samplers are filed by
    // semantic, so a repeated semantic replaces the earlier one; those of a primitive are kept as
    // a list with their offsets and sets.
    if (parent == "vertices" && !geometryId.empty())
        geometries[geometryId].vertices[verticesId][input.semantic] = input.source;
    else if (IsOneOf(parent, PrimitiveElements) && !geometries[geometryId].primitives.empty())
        geometries[geometryId].primitives.back().inputs.push_back(input);
    else if (parent == "targets" && !morphElements.empty() && input.semantic == "MORPH_TARGET")
        morphElements.back().targetsSource = input.source;
    else if (parent == "sampler")
        samplers[samplerId][input.semantic] = input.source;
}

void ColladaMorphReader::OnEnd(const std::string& element)
{
    const size_t end = scanner->Offset();
    // Only the first end of a matching controller sets the length: one that starts at 100 and ends
    // at 340 gets 240. A length still at 0 means that no end was seen, and EditReferences then
    // removes nothing.
    if (element == "controller" && !morphElements.empty() && morphElements.back().id == controllerId &&
        morphElements.back().extent.length == 0)
        morphElements.back().extent.length = end - morphElements.back().extent.offset;
    else if (IsOneOf(element, ArrayElements) && !sourceId.empty())
        sources[sourceId].array = {arrayStart, std::max(arrayStart, scanner->TagStart()) - arrayStart};
    else if (element == "channel" && !channels.empty())
        channels.back().extent.length = end - channels.back().extent.offset;
    // An empty-element tag ends in its start tag, which has no second name to rename.
    else if (element == "instance_controller" && !instances.empty() && data[scanner->TagStart() + 1] == '/')
        instances.back().endName = scanner->TagStart() + 2;
    else if (element == "source")
        sourceId.clear();
    else if (element == "geometry")
        geometryId.clear();
}

std::string ColladaMorphReader::AttributeValue(const char* attribute, bool fragment) const
{
    // A missing attribute and an empty one both come back as an empty string. With fragment set,
    // "#C" gives "C", while "other.dae#C" is returned whole and so matches no local id.
    std::string value;
    if (!scanner->Attribute(attribute, value))
        return std::string();
    return fragment && !value.empty() && value[0] == '#' ? value.substr(1) : value;
}

long ColladaMorphReader::NumberAttribute(const char* attribute) const
{
    return std::strtol(AttributeValue(attribute).c_str(), nullptr, 10);
}

ColladaMorphReader::Reference ColladaMorphReader::ReferenceOf(const char* attribute) const
{
    // The target has no '#' but the span covers the attribute value as written, which is why the
    // edits put a '#' in front of the new id. They skip a reference whose length is 0.
    Reference reference{AttributeValue(attribute, true), {}};
    scanner->AttributeSpan(attribute, reference.value.offset, reference.value.length);
    return reference;
}

std::string ColladaMorphReader::GeometryOf(const std::string& id, int depth) const
{
    // Each skin or morph passed adds one to the depth: for a skin S on a morph M on a geometry G
    // the calls run at depths 0, 1 and 2. A controller loop reaches 17 and gives an empty string,
    // the same answer as an unknown id.
    if (depth > MaxChainDepth)
        return std::string();
    if (geometries.count(id))
        return id;
    const auto skin = skinSources.find(id);
    if (skin != skinSources.end())
        return GeometryOf(skin->second, depth + 1);
    for (const MorphElement& morph : morphElements)
        if (morph.id == id)
            return GeometryOf(morph.source, depth + 1);
    return std::string();
}

ColladaMorphReader::Layout ColladaMorphReader::LayoutOf(const Geometry& geometry) const
{
    Layout layout;
    // A target needs no faces of its own: its <vertices> name its arrays.
    if (geometry.primitives.empty() && geometry.vertices.size() == 1)
    {
        const auto& vertices = geometry.vertices.begin()->second;
        layout.positions = vertices.count("POSITION") ? vertices.at("POSITION") : std::string();
        layout.normals = vertices.count("NORMAL") ? vertices.at("NORMAL") : std::string();
        return layout;
    }
    // One pair of index sources has to serve the whole geometry. Primitives that disagree on the
    // positions therefore give an empty layout, which rules the geometry out as base or target; if
    // only the normals differ, the positions stay and the normals are dropped.
    bool first = true;
    for (const Primitive& primitive : geometry.primitives)
    {
        std::string positions;
        std::string normals;
        for (const Input& input : primitive.inputs)
        {
            if (input.semantic == "VERTEX" && geometry.vertices.count(input.source))
            {
                const auto& vertices = geometry.vertices.at(input.source);
                positions = vertices.count("POSITION") ? vertices.at("POSITION") : std::string();
                // A NORMAL input of the primitive wins over one in its vertices, whichever comes
                // first: found earlier it blocks this assignment, found later it overwrites it.
                if (normals.empty() && vertices.count("NORMAL"))
                    normals = vertices.at("NORMAL");
            }
            else if (input.semantic == "NORMAL")
                normals = input.source;
        }
        if (first)
            layout = {positions, normals};
        else if (positions != layout.positions)
            return Layout();
        else if (normals != layout.normals)
            layout.normals.clear();
        first = false;
    }
    return layout;
}

unsigned ColladaMorphReader::Count(const std::string& source) const
{
    const auto found = sources.find(source);
    if (found == sources.end())
        return 0;
    // A text of n bytes holds at most (n + 1) / 2 numbers.
    const Source& entry = found->second;
    // The product is taken in 64 bits so that it cannot wrap. Count 4 with stride 3 needs 12
    // numbers, which at least 23 bytes must hold: (23 + 1) / 2 = 12. A larger claim gives 0, so
    // the memory reserved from a declared count stays in proportion to the text present.
    const unsigned long long numbers = static_cast<unsigned long long>(entry.count) * entry.stride;
    return numbers <= (entry.array.length + 1) / 2 ? entry.count : 0;
}

std::vector<std::string> ColladaMorphReader::Names(const std::string& source) const
{
    const auto found = sources.find(source);
    if (found == sources.end() || found->second.array.offset + found->second.array.length > size)
        return {};
    return Words(data + found->second.array.offset, found->second.array.length);
}

bool ColladaMorphReader::Numbers(const std::string& source, std::vector<double>& numbers) const
{
    numbers.clear();
    for (const std::string& word : Names(source))
    {
        double value = 0.0;
        // The whole word has to be a number: "1.5x" stops early, "1e999" is out of range, and
        // "inf" or "nan" parse but are not finite. An unknown or empty source succeeds with no
        // numbers, so callers have to check the sizes.
        const auto parsed = std::from_chars(word.data(), word.data() + word.size(), value);
        if (parsed.ec != std::errc() || parsed.ptr != word.data() + word.size() || !std::isfinite(value))
            return false;
        numbers.push_back(value);
    }
    return true;
}

std::vector<float> ColladaMorphReader::Vectors(const std::string& source) const
{
    const auto found = sources.find(source);
    if (found == sources.end() || found->second.stride < 3 || Count(source) == 0)
        return {};
    const Source& entry = found->second;
    std::vector<float> vectors;
    vectors.reserve(3 * static_cast<size_t>(entry.count));
    const char* text = data + entry.array.offset;
    const char* end = text + entry.array.length;
    // Position within the current entry, for strides above 3. With stride 4 and count 2 the text
    // "1 2 3 4 5 6 7 8" gives 1 2 3 5 6 7: the 4 is read and dropped, and the loop stops before
    // the 8.
    unsigned component = 0;
    while (vectors.size() < 3 * static_cast<size_t>(entry.count))
    {
        while (text < end && ColladaMarkupScanner::IsBlank(*text))
            ++text;
        // Also ends the read when the text runs out before the declared count is reached. The
        // result is then empty, not a partly filled list.
        if (!StartsNumber(text, end))
            return {};
        // Read as Assimp reads its base's numbers, so that a value the target leaves as it was
        // is the very same float, and the pose has no offset there.
        float value = 0.0f;
        try
        {
            text = Assimp::fast_atoreal_move<float, NumberError>(text, value, false);
        }
        catch (const NumberError&)
        {
            return {};
        }
        if (!std::isfinite(value) || text > end)
            return {};
        if (component < 3)
            vectors.push_back(value);
        component = (component + 1) % entry.stride;
    }
    return vectors;
}

void ColladaMorphReader::ResolveControllers(ColladaMorphs& morphs)
{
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
        // GeometryOf returns only ids found in the geometries, so at() does not throw here once
        // the empty result has been dealt with above.
        const Layout base = LayoutOf(geometries.at(controller.base));
        const std::vector<std::string> targets = Names(element.targetsSource);
        if (targets.empty())
            morphs.warnings << "Morph controller " + name + " lists no targets";
        for (const std::string& geometry : targets)
        {
            // Has to come before ReadTarget, which uses its lookup of the id without testing
            // whether it was found.
            if (!geometries.count(geometry))
            {
                morphs.warnings << "Morph controller " + name + " names the target \"" +
                                       QString::fromStdString(geometry) +
                                       "\", which is no geometry of the file: that target is left out";
                continue;
            }
            MorphTarget target;
            std::string problem;
            if (ReadTarget(geometry, base, target, problem))
                controller.targets.push_back(std::move(target));
            else
                morphs.warnings << "Morph target \"" + QString::fromStdString(target.name) + "\" of controller " +
                                       name + " is left out: " + QString::fromStdString(problem);
        }
        // Only a base with a usable target gets index sets. Being a set, it holds a geometry
        // shared by two controllers once, so the same sources are not inserted twice. The
        // controller itself is added even with no targets left.
        if (!controller.targets.empty())
            bases.insert(controller.base);
        morphs.controllers.push_back(std::move(controller));
    }
}

bool ColladaMorphReader::ReadTarget(const std::string& id, const Layout& base, MorphTarget& target,
                                    std::string& problem) const
{
    // Filled in before any check can fail, because the caller's warning takes the target's name
    // from here.
    target.geometry = id;
    target.name = id;
    const auto geometry = geometries.find(id);
    if (!geometry->second.name.empty())
        target.name = geometry->second.name;
    const Layout layout = LayoutOf(geometry->second);
    const auto count = [this](const std::string& source) { return Count(source); };
    // The count of 0 is tested on its own, as two unusable sources would otherwise agree with each
    // other. The limit is inclusive: 16777216 vertices have 16777215 as their highest index, which
    // a float still holds exactly.
    if (base.positions.empty() || count(layout.positions) == 0 || count(layout.positions) != count(base.positions) ||
        count(base.positions) > MostIndices)
    {
        problem = "its vertex count or layout does not match its base's";
        return false;
    }
    target.positions = Vectors(layout.positions);
    if (target.positions.empty())
    {
        problem = "its positions are no finite numbers";
        return false;
    }
    // A target that shares its base's normals leaves them as they are.
    if (!base.normals.empty() && layout.normals != base.normals && count(layout.normals) == count(base.normals) &&
        count(base.normals) <= MostIndices)
        target.normals = Vectors(layout.normals);
    // Positions alone decide whether the target is accepted. Normals that are shared, of a
    // different count or unreadable leave target.normals empty.
    return true;
}

void ColladaMorphReader::ResolveChannels(ColladaMorphs& morphs)
{
    for (const Channel& channel : channels)
    {
        const auto morph = std::find_if(morphElements.begin(), morphElements.end(), [&](const MorphElement& m) {
            return TargetsWeightsOf(channel.target, m.id);
        });
        if (morph == morphElements.end())
            continue;
        // The full list as written, including targets that ResolveControllers left out. The
        // weights are laid out by place in this list, so skipping one would shift the others.
        const std::vector<std::string> targets = Names(morph->targetsSource);
        if (targets.empty())
            continue; // told of with the controller
        const QString name = QString::fromStdString(channel.target);
        const auto sampler = samplers.find(channel.sampler);
        std::vector<double> times;
        std::vector<double> values;
        // The order of the tests matters: at() is called only after both semantics are known to
        // exist. The times are checked for being empty because Numbers reports success for a
        // source without text.
        if (sampler == samplers.end() || !sampler->second.count("INPUT") || !sampler->second.count("OUTPUT") ||
            !Numbers(sampler->second.at("INPUT"), times) || !Numbers(sampler->second.at("OUTPUT"), values) ||
            times.empty())
        {
            morphs.warnings << "The morph weight channel " + name +
                                   " has no key times and weights to read: the weights keep still";
            continue;
        }
        // One weight a key for "(k)", else a weight of every target a key.
        const long index = TrailingIndex(channel.target);
        // With 3 targets and 5 keys, "C-weights" needs 15 values and "C-weights(1)" needs 5.
        const size_t stride = index >= 0 ? 1 : targets.size();
        if (values.size() != times.size() * stride || (index >= 0 && static_cast<size_t>(index) >= targets.size()))
        {
            morphs.warnings << "The morph weight channel " + name +
                                   " does not hold one weight a key for each target it animates: the weights keep still";
            continue;
        }
        for (size_t t = 0; t < stride; ++t)
        {
            // Splits a channel for several targets into one per target, each with its own copy of
            // the times. The target is named by its geometry id, not by its display name. With a
            // trailing index the loop runs once, with t at 0.
            MorphWeightChannel weights{morph->id, targets[index >= 0 ? index : t], times, {}};
            for (size_t k = 0; k < times.size(); ++k)
                weights.weights.push_back(static_cast<float>(values[k * stride + t]));
            morphs.channels.push_back(weights);
        }
    }
}

std::string ColladaMorphReader::ReadableDocument() const
{
    std::vector<Edit> edits;
    EditReferences(edits);
    for (const std::string& geometry : bases)
        EditIndexSets(geometry, edits);
    // The splice below moves forward through the text, so the edits must be in order of offset. A
    // stable sort keeps edits at the same offset in the order in which they were added.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.offset < b.offset; });
    std::string document;
    document.reserve(size + 4096);
    size_t done = 0;
    for (const Edit& edit : edits)
    {
        // An edit inside a removed element goes with it.
        if (edit.offset < done)
            continue;
        // After a removal of 50 bytes at 100, done is 150: an edit at 120 is skipped, while one at
        // 150 is still applied.
        document.append(data + done, edit.offset - done);
        document += edit.text;
        done = edit.offset + edit.length;
    }
    document.append(data + done, size - done);
    return document;
}

void ColladaMorphReader::EditReferences(std::vector<Edit>& edits) const
{
    std::set<std::string> morphIds;
    for (const MorphElement& morph : morphElements)
    {
        morphIds.insert(morph.id);
        if (morph.extent.length > 0)
            edits.push_back(Removal(morph.extent));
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
        const std::string geometry = GeometryOf(instance.url.target);
        if (geometry.empty())
            continue; // Assimp skips an instance of what it does not know, with a warning
        // Follows morphs placed on morphs down to the first id that is none. For M2 on M1 on skin
        // S the instance is pointed at S, so its skinning is kept.
        std::string shown = instance.url.target;
        while (morphIds.count(shown))
            shown = std::find_if(morphElements.begin(), morphElements.end(), [&](const MorphElement& m) {
                        return m.id == shown;
                    })->source;
        if (skinSources.count(shown))
            edits.push_back({instance.url.value.offset, instance.url.value.length, "#" + shown});
        else
        {
            edits.push_back({instance.url.value.offset, instance.url.value.length, "#" + geometry});
            // With no skin in the chain the target is a plain geometry, so the element changes its
            // kind too. Start and end tag are renamed together to keep the markup well-formed; an
            // empty-element tag has endName 0 and needs the first edit only.
            edits.push_back({instance.startName, std::strlen("instance_controller"), "instance_geometry"});
            if (instance.endName > 0)
                edits.push_back({instance.endName, std::strlen("instance_controller"), "instance_geometry"});
        }
    }
    // Uses the same test as ResolveChannels, but does not ask whether the channel could be read:
    // one that was warned about is removed as well.
    for (const Channel& channel : channels)
        if (channel.extent.length > 0 && std::any_of(morphIds.begin(), morphIds.end(), [&](const std::string& id) {
                return TargetsWeightsOf(channel.target, id);
            }))
            edits.push_back(Removal(channel.extent));
}

ColladaMorphReader::Edit ColladaMorphReader::Removal(const Span& span) const
{
    // The line breaks stay, so that messages about the document handed to Assimp name the
    // lines of the file.
    std::string breaks;
    // Each kind of line break counts once: "\r\n" through its '\n', a lone '\r' by itself.
    // "a\r\nb\rc\n" leaves three breaks.
    for (size_t i = span.offset; i < span.offset + span.length; ++i)
        if (data[i] == '\n' || (data[i] == '\r' && (i + 1 >= size || data[i + 1] != '\n')))
            breaks += '\n';
    return {span.offset, span.length, breaks};
}

void ColladaMorphReader::EditIndexSets(const std::string& id, std::vector<Edit>& edits) const
{
    const Geometry& geometry = geometries.at(id);
    const Layout layout = LayoutOf(geometry);
    // The two highest sets that no primitive of the geometry uses.
    std::set<long> used;
    for (const Primitive& primitive : geometry.primitives)
        for (const Input& input : primitive.inputs)
            if (input.semantic == "TEXCOORD")
                used.insert(input.set);
    std::vector<long> free;
    // Searched from the top down, so free[0] is the higher set and goes to the normals, free[1] to
    // the positions. If 0 and 7 are in use, normals get 6 and positions 5.
    for (long set = CoordinateSets - 1; set >= 0 && free.size() < 2; --set)
        if (!used.count(set))
            free.push_back(set);
    if (free.size() < 2)
        return; // the shapes of such a geometry cannot be placed: MorphTargetAttachment says so
    const std::string unique = UnusedPrefix() + id;
    const std::string positions = unique + "-position-index";
    const std::string normals = unique + "-normal-index";
    const auto count = [this](const std::string& source) { return Count(source); };
    std::string added = IndexSource(positions, count(layout.positions), ColladaMorphs::PositionIndexMark);
    if (!layout.normals.empty())
        added += IndexSource(normals, count(layout.normals), ColladaMorphs::NormalIndexMark);
    // A length of 0 makes this an insertion, placed right behind the start tag of the mesh, ahead
    // of the primitives that refer to these sources.
    edits.push_back({geometry.sourcesAt, 0, added});
    for (const Primitive& primitive : geometry.primitives)
    {
        long vertex = -1;
        long normal = -1;
        for (const Input& input : primitive.inputs)
        {
            if (input.semantic == "VERTEX")
                vertex = input.offset;
            else if (input.semantic == "NORMAL")
                normal = input.offset;
        }
        // Normals given with the positions (in <vertices>) share their index.
        if (normal < 0)
            normal = vertex;
        std::string inputs = IndexInput(positions, vertex, free[1]);
        if (!layout.normals.empty())
            inputs += IndexInput(normals, normal, free[0]);
        // The new inputs reuse the offsets of VERTEX and NORMAL, so the index lists of the
        // primitive need no change. With offsets 0 and 1, the index pair "4 2" now also selects
        // entry 4 of the position index source and entry 2 of the normal one.
        edits.push_back({primitive.inputsAt, 0, inputs});
    }
}

std::string ColladaMorphReader::UnusedPrefix() const
{
    // The prefix must not occur anywhere in the text, so an id built from it cannot clash with an
    // existing one. If "velquor-morph-" is present, "xvelquor-morph-" is tried next; the loop ends
    // because the prefix grows until the text cannot contain it.
    std::string prefix = "velquor-morph-";
    while (Contains(data, size, prefix))
        prefix = "x" + prefix;
    return prefix;
}
