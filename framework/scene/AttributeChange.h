#pragma once

#include <QMetaType>
#include <QObject>

// How an attribute change is announced. Registered with the meta-object system as "AttributeChange".
class AttributeChange
{
    Q_GADGET

public:
    // Fixed to int: scripts and peers can hand over any number, and SetUpdateMode must be able
    // to look at a value outside the four without undefined behaviour.
    enum Type : int
    {
        Default = 0,      // use the component's update mode
        Disconnected = 1, // change the value without any notification
        LocalOnly = 2,    // notify locally; not meant for replication
        Replicate = 3     // notify, and meant for replication to peers
    };
    Q_ENUM(Type)
};
