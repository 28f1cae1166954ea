#include "verify/ColladaSourceReader.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QXmlStreamReader>

#include <assimp/matrix4x4.inl>

namespace
{
// The elements of a node's transform stack.
const QStringList transformElements = {"translate", "rotate", "scale", "matrix", "lookat", "skew"};

// How many transform elements a node has, and the sid of its matrix.
struct NodeTransforms
{
    int count = 0;
    QString matrixSid;
};

// A source of numbers below library_animations.
struct Source
{
    std::vector<double> values;
    int stride = 1;
};

// The sources a sampler reads its key times and values from.
struct Sampler
{
    QString input;
    QString output;
};

struct Channel
{
    QString sampler;
    QString target;
};

// The id a local reference ("#id") names; empty for any other.
QString Fragment(const QStringRef& url)
{
    return url.startsWith(QLatin1Char('#')) ? url.mid(1).toString() : QString();
}

std::vector<double> Numbers(const QString& text)
{
    std::vector<double> numbers;
    const QString words = text.simplified();
    for (const QStringRef& word : words.splitRef(QLatin1Char(' '), Qt::SkipEmptyParts))
        numbers.push_back(word.toDouble());
    return numbers;
}

// One pass over a document: what it states, element by element.
class Scan
{
public:
    // Reads the whole document; false when it is not well-formed.
    bool Run(QXmlStreamReader& xml)
    {
        while (!xml.atEnd())
        {
            xml.readNext();
            if (xml.isStartElement())
                Start(xml);
            else if (xml.isEndElement())
                End();
        }
        return !xml.hasError();
    }

    // The matrix tracks the channels make, in document order.
    std::vector<ColladaSourceReader::MatrixTrack> Tracks() const
    {
        std::vector<ColladaSourceReader::MatrixTrack> tracks;
        for (const Channel& channel : channels)
        {
            // Only a channel of a whole matrix ("node/sid"), not of one of its members.
            const QString node = channel.target.section(QLatin1Char('/'), 0, 0);
            const QString sid = channel.target.section(QLatin1Char('/'), 1);
            const NodeTransforms transforms = nodes.value(node);
            const Sampler sampler = samplers.value(channel.sampler);
            const Source input = sources.value(sampler.input);
            const Source output = sources.value(sampler.output);
            if (node.isEmpty() || transforms.count != 1 || transforms.matrixSid != sid || output.stride != 16 ||
                input.values.empty() || output.values.size() != 16 * input.values.size())
                continue;
            ColladaSourceReader::MatrixTrack track{node.toStdString(), input.values, {}};
            for (size_t k = 0; k < input.values.size(); ++k)
            {
                const double* m = &output.values[16 * k];
                track.matrices.emplace_back(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11],
                                            m[12], m[13], m[14], m[15]);
            }
            tracks.push_back(std::move(track));
        }
        return tracks;
    }

    std::optional<double> metres;

private:
    void Start(QXmlStreamReader& xml)
    {
        const QString name = xml.name().toString();
        const QString parent = open.isEmpty() ? QString() : open.back();
        const QXmlStreamAttributes attributes = xml.attributes();
        if (name == "unit" && parent == "asset" && open.size() == 2)
        {
            bool ok = false;
            const double value = attributes.value("meter").toDouble(&ok);
            if (ok && value > 0.0)
                metres = value;
        }
        if (name == "node")
            nodeIds << attributes.value("id").toString();
        else if (parent == "node" && transformElements.contains(name))
        {
            NodeTransforms& node = nodes[nodeIds.back()];
            ++node.count;
            if (name == "matrix")
                node.matrixSid = attributes.value("sid").toString();
        }
        // An element read to its end tag already is not open any more.
        if (animations > 0 && StartInAnimations(xml, name, parent, attributes))
            return;
        if (name == "library_animations")
            ++animations;
        open << name;
    }

    // Notes a source, sampler or channel; true when it read the element to its end tag.
    bool StartInAnimations(QXmlStreamReader& xml, const QString& name, const QString& parent,
                           const QXmlStreamAttributes& attributes)
    {
        if (name == "source")
            source = attributes.value("id").toString();
        else if (name == "float_array" && parent == "source")
        {
            sources[source].values = Numbers(xml.readElementText());
            return true;
        }
        else if (name == "accessor" && open.contains("source"))
            sources[source].stride = attributes.value("stride").toInt();
        else if (name == "sampler")
            sampler = attributes.value("id").toString();
        else if (name == "input" && parent == "sampler")
        {
            if (attributes.value("semantic") == QLatin1String("INPUT"))
                samplers[sampler].input = Fragment(attributes.value("source"));
            else if (attributes.value("semantic") == QLatin1String("OUTPUT"))
                samplers[sampler].output = Fragment(attributes.value("source"));
        }
        else if (name == "channel")
            channels.push_back({Fragment(attributes.value("source")), attributes.value("target").toString()});
        return false;
    }

    void End()
    {
        if (open.isEmpty())
            return;
        if (open.back() == "node" && !nodeIds.isEmpty())
            nodeIds.pop_back();
        if (open.back() == "library_animations")
            --animations;
        open.pop_back();
    }

    QStringList open;    // names of the open elements
    QStringList nodeIds; // ids of the open nodes
    int animations = 0;  // open library_animations elements
    QString source;      // id of the last source and sampler opened
    QString sampler;
    QHash<QString, NodeTransforms> nodes;
    QHash<QString, Source> sources;
    QHash<QString, Sampler> samplers;
    std::vector<Channel> channels;
};
} // namespace

bool ColladaSourceReader::Read(const QString& path)
{
    metres.reset();
    tracks.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&file);
    Scan scan;
    if (!scan.Run(xml))
        return false;
    metres = scan.metres;
    tracks = scan.Tracks();
    return true;
}
