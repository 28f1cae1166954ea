#pragma once

#include "framework/Float3.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "importer/AnimationClip.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QXmlStreamReader>

#include <memory>
#include <optional>
#include <vector>

class QIODevice;
class QTextDecoder;

// Reads the metadata of one COLLADA document (authoring tool, up axis, the model transform
// and animation clips of the halvane extension) in one streaming pass, without building a
// document tree. Values, messages, lines and columns are those that Qt 5's DOM reading of
// the same UTF-8 text (no namespace processing) gives; results and messages are kept aside
// until the document has ended well-formed.
class ColladaMetadataReader
{
public:
    // A message for the log.
    struct Message
    {
        LogChannel channel;
        QString text;

        bool operator==(const Message& rhs) const { return channel == rhs.channel && text == rhs.text; }
    };

    // What a well-formed document declares. An unset field leaves the importer's value alone.
    struct Result
    {
        std::optional<QString> exporter;  // text of the first authoring_tool below asset
        std::optional<float3> upAxis;     // set by a recognised up_axis word only
        std::optional<float3> position;   // transform fields that the document sets or resets
        std::optional<float3> rotation;
        std::optional<float3> scale;
        QList<AnimationClip> clips;       // valid clips in document order, animation null
        QList<Message> messages;          // in report order: transform, clips, asset
    };

    // Bytes taken from the device at a time. Small chunks keep the reader's buffers and the
    // window of raw text small, but each costs a hand-over to the XML reader: a quarter of the
    // large avatar's pre-scan at 4 KiB, none measurable from 16 KiB (the device's own buffer).
    static constexpr qint64 ChunkBytes = 16 * 1024;

    ColladaMetadataReader();
    ~ColladaMetadataReader();

    // Reads the whole document from device (decoded as UTF-8 whatever it declares). False,
    // with an empty result, when it is not well-formed XML.
    bool Read(QIODevice& device);

    // The findings of the last successful Read.
    const Result& Metadata() const { return result; }

private:
    // What an open element is for the scan.
    enum class Role
    {
        Other,
        Asset,
        Halvane,
        Animations,
        Numbers // float_array, int_array, p, v or vcount: text of bulk numbers
    };
    // Number text left out of one line of what the reader is handed (see ThinNumbers).
    struct Removal
    {
        qint64 lineStart; // offset at which the line starts
        qint64 count;     // characters left out of it so far
    };
    // An element whose text content is wanted, from its content start to its end tag.
    struct TextCapture
    {
        int depth = 0;           // depth of the element; 0 when no capture runs
        qint64 contentStart = 0; // offset just after its start tag
        bool done = false;       // the first element of the name has been met
    };
    // The start tag just read, as the DOM would see it.
    struct StartTag
    {
        QHash<QString, QString> attributes;
        int line = 0;
        int column = 0;
    };

    // Back to the state before any reading.
    void Clear();
    // Runs the reader over the device; true when the document ended well-formed.
    bool Parse(QIODevice& device);
    // Hands the next chunk of text to the reader; false at the end of the device.
    bool AddData(QIODevice& device);
    // Drops the text that no later raw value can need.
    void TrimWindow();
    // Leaves out of a chunk's first bytes number text that nothing reads (inside an element of
    // bulk numbers, outside what the scan captures), so that the reader need not tokenise
    // megabytes of it; the document stays exactly as well-formed. The kept length.
    qint64 ThinNumbers(char* bytes, qint64 numBytes, qint64 fedOffset);
    // Counts characters left out of the current line.
    void NoteRemoved(qint64 count);
    // Characters left out of the line of offset before it, for the columns the DOM counts.
    int RemovedOnLineBefore(qint64 offset) const;
    // The decoded text between two offsets of the document, as far as the window holds it.
    QStringRef RawText(qint64 from, qint64 to) const;
    // Notes what the element just opened is for the scan and reads what it declares.
    void OnStartElement();
    // Finishes the captures of the element just closed.
    void OnEndElement();
    // True when the token just read ended with "/>".
    bool EndsSelfClosing() const;
    // Starts collecting the text of the element just opened at depth.
    void StartCapture(TextCapture& capture, int depth);
    // The DOM text of the captured element that has just ended.
    QString EndCapture(TextCapture& capture);
    // Attributes and position of the element just opened, as the DOM reports them.
    StartTag ReadStartTag() const;
    // Reads the three fields of the first transform element.
    void ReadTransform(const StartTag& tag);
    // Sets, resets or keeps one transform field from its attribute, noting any message.
    void ReadTransformField(const StartTag& tag, const QString& attribute, const float3& resetValue,
                            std::optional<float3>& field);
    // Adds a valid clip, or notes why the element is skipped.
    void ReadClip(const StartTag& tag);
    // Sets the up axis for a recognised word (letter case ignored).
    void ReadUpAxis(const QString& text);

    QXmlStreamReader xml;                                     // no namespace processing
    std::unique_ptr<QXmlStreamEntityResolver> entityResolver; // drops undeclared entities
    std::unique_ptr<QTextDecoder> decoder;                    // UTF-8, across chunk boundaries
    QHash<QString, QString> entities; // internal entities declared by the document
    QString window;                   // decoded text from windowStart on, for raw values
    qint64 windowStart = 0;
    qint64 lastTokenEnd = 0;          // offset after the last token read
    qint64 rootEnd = -1;              // offset after the document element, once it has ended
    qint64 lineStart = 0;             // offset after the last line break handed over
    qint64 numberRun = 0;             // number characters in a row at the end of what was read
    bool inReference = false;         // a '&' was read and its ';' not yet
    char lastHandedOver = 0;          // the last byte handed over
    std::vector<Removal> removals;    // number text left out, by line, of lines that may still hold a tag

    std::vector<Role> openRoles; // one per open element (a QList would allocate each)
    bool isCollada = false;      // the document element is named COLLADA
    bool assetSeen = false;      // the first child of its name has been met, likewise below
    bool halvaneSeen = false;
    bool animationsSeen = false;
    int insideAsset = 0;      // number of open Asset elements (0 or 1), likewise below
    int insideHalvane = 0;
    int insideAnimations = 0;
    TextCapture tool;            // the authoring_tool element
    TextCapture upAxis;          // the up_axis element
    int transformCount = 0;      // halvane_transform elements met

    QList<Message> transformMessages; // kept apart: they are reported before the clips'
    QList<Message> clipMessages;
    Result result;
};
