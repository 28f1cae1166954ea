/*
 * Keeps a component's attributes in numbered slots, announces their changes, and saves and loads
 * them as XML or as a bit stream. Two parallel vectors hold the slots: attributes has the
 * pointers, with null for a freed slot, and ownedSlots says which ones the component must delete.
 * A change request first has Default replaced by the update mode, ends there if Disconnected, and
 * otherwise reaches the scene, the signal and the AttributesChanged hook through Notify. Loading
 * sets values through the attributes themselves, so those hooks can run in the middle of a load.
 */
#include "framework/scene/IComponent.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "framework/knet/DataDeserializer.h"
#include "framework/knet/DataSerializer.h"
#include "framework/scene/Entity.h"
#include "framework/scene/IAttribute.h"
#include "platform/host/Scene.h"

namespace
{
// Slot indexes are 8-bit.
const size_t maxAttributeSlots = 256;
// The bit-stream count is 8-bit.
const int maxBinaryAttributes = 255;

const char* BoolText(bool value)
{
    return value ? "true" : "false";
}
} // namespace

// Id 0 means that no id is assigned yet, and SetReplicated works only in that state. Without a
// scene the framework stays null.
IComponent::IComponent(Scene* scene) :
    parentEntity(nullptr),
    id(0),
    replicated(true),
    updateMode(AttributeChange::Replicate),
    framework(scene ? scene->GetFramework() : nullptr),
    temporary(false)
{
}

IComponent::~IComponent()
{
    // Ownership is read from ownedSlots and not from the attribute: attributes that are members of
    // a derived class are already destroyed when this base destructor runs, so their pointers must
    // not be followed.
    for (size_t i = 0; i < attributes.size(); ++i)
        if (ownedSlots[i])
            delete attributes[i];
}

void IComponent::SetName(const QString& newName)
{
    if (newName == name)
        return;
    const QString oldName = name;
    // The name is replaced before the signal, so a slot that asks the component sees the new one.
    name = newName;
    emit ComponentNameChanged(name, oldName);
}

void IComponent::AddAttribute(IAttribute* attr)
{
    if (!attr)
        return;
    size_t slot = attributes.size();
    // Only dynamic attributes reuse a freed slot; member attributes are always appended. If slots
    // 0 to 3 are taken and slot 2 is removed, the next dynamic attribute gets index 2 and the
    // others keep theirs.
    if (attr->IsDynamic())
        for (size_t i = 0; i < attributes.size(); ++i)
            if (!attributes[i])
            {
                slot = i;
                break;
            }
    if (slot == attributes.size())
    {
        if (attributes.size() >= maxAttributeSlots)
        {
            // No TypeName() here: member attributes are added while the component class is
            // still being constructed.
            LogError(QString("IComponent::AddAttribute: Cannot add attribute \"%1\": "
                             "a component holds at most %2 attributes!")
                         .arg(attr->Name(), QString::number(maxAttributeSlots)));
            // A refused attribute is not taken over, so the component will not delete it.
            return;
        }
        attributes.push_back(nullptr);
        ownedSlots.push_back(false);
    }
    attributes[slot] = attr;
    // Ownership is fixed at this moment; a later SetDynamic on the attribute does not alter who
    // deletes it.
    ownedSlots[slot] = attr->IsDynamic();
    attr->owner = this;
    attr->index = static_cast<u8>(slot);
}

bool IComponent::RemoveAttribute(int slotIndex)
{
    if (slotIndex < 0 || static_cast<size_t>(slotIndex) >= attributes.size() || !attributes[slotIndex] ||
        !ownedSlots[slotIndex])
    {
        LogError(QString("IComponent::RemoveAttribute: Slot %1 of a component of type %2 holds no dynamic attribute!")
                     .arg(QString::number(slotIndex), TypeName()));
        return false;
    }
    IAttribute* attr = attributes[slotIndex];
    // Emitted while the attribute is still alive and in its slot, so listeners can read it.
    emit AttributeAboutToBeRemoved(attr);
    // The slot is emptied and not erased, because erasing would shift the indexes stored in the
    // attributes behind it.
    attributes[slotIndex] = nullptr;
    ownedSlots[slotIndex] = false;
    delete attr;
    return true;
}

// Names match exactly, and among duplicates the lowest slot wins.
IAttribute* IComponent::GetAttribute(const QString& attributeName) const
{
    for (IAttribute* attr : attributes)
        if (attr && attr->Name() == attributeName)
            return attr;
    return nullptr;
}

void IComponent::SetReplicated(bool enable)
{
    // The id range depends on the replication mode, so the mode must be settled before an id is
    // given.
    if (id != 0)
    {
        LogError("Replication mode can not be changed after an ID has been assigned!");
        return;
    }
    replicated = enable;
}

// The pointer changes before the signal. Replacing one entity by another emits only
// ParentEntitySet, and clearing an already empty parent emits nothing.
void IComponent::SetParentEntity(Entity* entity)
{
    Entity* previous = parentEntity;
    parentEntity = entity;
    if (entity)
        emit ParentEntitySet();
    else if (previous)
        emit ParentEntityDetached();
}

bool IComponent::IsUnacked() const
{
    // The upper bound is exclusive: 0x40000001 is unacked, while 0x80000001 is already a local id.
    return id >= 0x40000000u && id < 0x80000000u;
}

// Default is refused too, since ResolvedChange replaces Default by this very mode and would have
// nothing concrete to give.
void IComponent::SetUpdateMode(AttributeChange::Type defaultmode)
{
    if (defaultmode != AttributeChange::Disconnected && defaultmode != AttributeChange::LocalOnly &&
        defaultmode != AttributeChange::Replicate)
    {
        LogWarning(QString("IComponent::SetUpdateMode: Trying to set default update mode to an invalid value! (%1)")
                       .arg(static_cast<int>(defaultmode)));
        return;
    }
    updateMode = defaultmode;
}

int IComponent::NumAttributes() const
{
    int count = 0;
    for (IAttribute* attr : attributes)
        if (attr)
            ++count;
    return count;
}

// Relies on member attributes filling the leading slots: the first empty or dynamic slot ends the
// count.
int IComponent::NumStaticAttributes() const
{
    int count = 0;
    for (IAttribute* attr : attributes)
    {
        if (!attr || attr->IsDynamic())
            break;
        ++count;
    }
    return count;
}

AttributeChange::Type IComponent::ResolvedChange(AttributeChange::Type change) const
{
    return change == AttributeChange::Default ? updateMode : change;
}

void IComponent::EmitAttributeChanged(IAttribute* attribute, AttributeChange::Type change)
{
    change = ResolvedChange(change);
    if (change == AttributeChange::Disconnected)
        return;
    Notify(attribute, change);
}

// An unknown name is ignored without a message.
void IComponent::EmitAttributeChanged(const QString& attributeName, AttributeChange::Type change)
{
    change = ResolvedChange(change);
    if (change == AttributeChange::Disconnected)
        return;
    if (IAttribute* attr = GetAttribute(attributeName))
        Notify(attr, change);
}

// Notify clears all changed flags, so the first round shows the hook every pending change, and
// later rounds normally find the flags down.
void IComponent::ComponentChanged(AttributeChange::Type change)
{
    change = ResolvedChange(change);
    if (change == AttributeChange::Disconnected)
        return;
    // By index, the size read each time: a hook may add or remove attributes meanwhile.
    for (size_t i = 0; i < attributes.size(); ++i)
        if (IAttribute* attr = attributes[i])
            Notify(attr, change);
}

void IComponent::Notify(IAttribute* attribute, AttributeChange::Type change)
{
    Scene* scene = ParentScene();
    // A null attribute skips the scene but still reaches the signal and the hook.
    if (scene && attribute)
        scene->EmitAttributeChanged(this, attribute, change);
    emit AttributeChanged(attribute, change);
    AttributesChanged();
    // Cleared last, so that the hook can use ValueChanged to see what changed. All flags go,
    // including those left by earlier Disconnected changes. A hook that sets an attribute with
    // notification re-enters Notify and clears them before the outer call gets here.
    for (IAttribute* attr : attributes)
        if (attr)
            attr->valueChanged = false;
}

Scene* IComponent::ParentScene() const
{
    return parentEntity ? parentEntity->ParentScene() : nullptr;
}

// A temporary entity makes its components temporary whatever their own flag says.
bool IComponent::IsTemporary() const
{
    if (parentEntity && parentEntity->IsTemporary())
        return true;
    return temporary;
}

bool IComponent::ViewEnabled() const
{
    Scene* scene = ParentScene();
    return scene ? scene->ViewEnabled() : true;
}

QVariant IComponent::GetAttributeQVariant(const QString& attributeName) const
{
    IAttribute* attr = GetAttribute(attributeName);
    // An unknown name gives an invalid QVariant.
    return attr ? attr->ToQVariant() : QVariant();
}

QStringList IComponent::GetAttributeNames() const
{
    QStringList names;
    for (IAttribute* attr : attributes)
        if (attr)
            names << attr->Name();
    return names;
}

void IComponent::SetNetworkSyncEnabled(bool)
{
    LogWarning("SetNetworkSyncEnabled called. This function is deprecated and does not do anything.");
}

void IComponent::SerializeTo(QDomDocument& doc, QDomElement& base_element, bool serializeTemporary) const
{
    // The returned element is a shared handle to the node already in the document, so children
    // added below land in the tree.
    QDomElement comp_element = BeginSerialization(doc, base_element, serializeTemporary);
    for (IAttribute* attr : attributes)
        if (attr)
            WriteAttribute(doc, comp_element, attr->Name(), QString::fromStdString(attr->ToString()));
}

void IComponent::DeserializeFrom(QDomElement& element, AttributeChange::Type change)
{
    // An element of another component type leaves this component untouched, name included.
    if (!BeginDeserialization(element))
        return;
    // Resolved once, so that a hook changing the update mode halfway does not affect the remaining
    // values.
    change = ResolvedChange(change);
    // By index, the size read each time: each value's notification runs hooks that may add
    // or remove attributes.
    for (size_t i = 0; i < attributes.size(); ++i)
    {
        IAttribute* attr = attributes[i];
        if (!attr)
            continue;
        const QDomElement attributeElement = FindAttributeElement(element, attr->Name());
        // An attribute without an element keeps its value; an element without a value sets it from
        // empty text.
        if (!attributeElement.isNull())
            attr->FromString(attributeElement.attribute("value").toStdString(), change);
    }
}

// Writes a count byte, then the values in slot order without names or types, so the reader must
// hold the same attributes in the same order.
void IComponent::SerializeToBinary(kNet::DataSerializer& dest) const
{
    const int count = NumAttributes();
    if (count > maxBinaryAttributes)
    {
        // The count field cannot hold it: write a well-formed empty form that every reader refuses.
        LogError(QString("IComponent::SerializeToBinary: A component of type %1 has %2 attributes; "
                         "the bit-stream form holds at most %3, no values written!")
                     .arg(TypeName(), QString::number(count), QString::number(maxBinaryAttributes)));
        dest.AppendByte(0);
        return;
    }
    dest.AppendByte(static_cast<u8>(count));
    for (IAttribute* attr : attributes)
        if (attr)
            attr->ToBinary(dest);
}

void IComponent::DeserializeFromBinary(kNet::DataDeserializer& source, AttributeChange::Type change)
{
    const u32 count = source.ReadBits(8);
    // On a mismatch only the count has been consumed; the values stay unread in the stream.
    if (count != static_cast<u32>(NumAttributes()))
    {
        LogError("Wrong number of attributes in DeserializeFromBinary!");
        return;
    }
    // By index, the size read each time, as hooks may add or remove attributes; no more
    // values are read than the stream declared.
    u32 read = 0;
    for (size_t i = 0; i < attributes.size() && read < count; ++i)
        if (IAttribute* attr = attributes[i])
        {
            // If the stream ends early the exception passes through, and attributes read before it
            // keep their new values.
            attr->FromBinary(source, change);
            ++read;
        }
}

QDomElement IComponent::BeginSerialization(QDomDocument& doc, QDomElement& base_element, bool serializeTemporary) const
{
    QDomElement comp_element = doc.createElement("component");
    comp_element.setAttribute("type", TypeName());
    if (!name.isEmpty())
        comp_element.setAttribute("name", name);
    comp_element.setAttribute("sync", BoolText(replicated));
    // Writes the component's own flag, not IsTemporary(), so a temporary entity does not show up
    // here.
    if (serializeTemporary)
        comp_element.setAttribute("temporary", BoolText(temporary));
    // With a null base element the component becomes the document's root.
    if (!base_element.isNull())
        base_element.appendChild(comp_element);
    else
        doc.appendChild(comp_element);
    return comp_element;
}

void IComponent::WriteAttribute(QDomDocument& doc, QDomElement& comp_element, const QString& attributeName,
                                const QString& value)
{
    QDomElement attributeElement = doc.createElement("attribute");
    attributeElement.setAttribute("name", attributeName);
    attributeElement.setAttribute("value", value);
    comp_element.appendChild(attributeElement);
}

bool IComponent::BeginDeserialization(QDomElement& comp_element)
{
    if (comp_element.attribute("type") != TypeName())
        return false;
    // A missing name reads as empty and so clears the current one. The sync and temporary entries
    // are not applied here.
    SetName(comp_element.attribute("name"));
    return true;
}

// Tells a missing attribute from an empty one, which ReadAttribute returns alike as empty text.
bool IComponent::HasAttribute(const QDomElement& comp_element, const QString& attributeName)
{
    return !FindAttributeElement(comp_element, attributeName).isNull();
}

QString IComponent::ReadAttribute(const QDomElement& comp_element, const QString& attributeName)
{
    return FindAttributeElement(comp_element, attributeName).attribute("value");
}

// Searches direct children only; the first of several equal names wins, and a null element means
// none was found.
QDomElement IComponent::FindAttributeElement(const QDomElement& comp_element, const QString& attributeName)
{
    for (QDomElement child = comp_element.firstChildElement("attribute"); !child.isNull();
         child = child.nextSiblingElement("attribute"))
        if (child.attribute("name") == attributeName)
            return child;
    return QDomElement();
}
