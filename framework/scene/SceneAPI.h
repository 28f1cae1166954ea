#pragma once

#include "framework/CoreTypes.h"
#include "framework/scene/SceneFwd.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <map>

// The scene subsystem: the component factory registry, the attribute type operations, and
// (the host's half, platform/host/SceneAPIHost.cpp) the scenes.
class SceneAPI : public QObject
{
    Q_OBJECT

public:
    // An empty registry; registers the scene model's meta-types once for the process.
    explicit SceneAPI(Framework* framework);
    ~SceneAPI() override;

    Framework* GetFramework() const { return framework; }

    // A new scene under a name not yet used; null (with an error) when the name is taken.
    ScenePtr CreateScene(const QString& name, bool viewEnabled, bool authority);
    // The scene of this name, or null.
    ScenePtr GetScene(const QString& name) const;

public slots:
    // Enters a factory in both tables; refuses (with an error) an invalid one or one whose
    // name (letter case ignored) or id is taken.
    void RegisterComponentFactory(ComponentFactoryPtr factory);
    // A new component from the factory of componentTypename (letter case ignored), neither
    // added to an entity nor given an id; null with an error when no factory exists.
    ComponentPtr CreateComponentByName(Scene* scene, const QString& componentTypename,
                                       const QString& newComponentName = QString());
    // Whether a factory is registered under this name (letter case ignored).
    bool IsComponentFactoryRegistered(const QString& typeName) const;
    // As CreateComponentByName, through the factory of a type id.
    ComponentPtr CreateComponentById(Scene* scene, u32 componentTypeid,
                                     const QString& newComponentName = QString());
    // Type name of the factory registered under an id; empty when there is none.
    QString GetComponentTypeName(u32 componentTypeid) const;
    // Type id of the factory registered under a name; 0 when there is none.
    u32 GetComponentTypeId(const QString& componentTypename) const;
    // The registered type names, ordered without regard to letter case.
    QStringList ComponentTypes() const;
    // Name of an attribute type id; empty outside the table.
    QString GetAttributeTypeName(u32 attributeTypeid) const;
    // Id of an attribute type name; 0 outside the table.
    u32 GetAttributeTypeId(const QString& attributeTypename) const;
    // The attribute type names in id order.
    QStringList AttributeTypes() const;
    // A new detached attribute of an attribute type that has an attribute class; null with
    // an error otherwise. The caller owns it.
    IAttribute* CreateAttribute(u32 attributeTypeid, const QString& newAttributeName);
    IAttribute* CreateAttribute(const QString& attributeTypename, const QString& newAttributeName);

private:
    // Orders type names without regard to letter case, so that every look-up by name ignores it.
    struct TypeNameLess
    {
        bool operator()(const QString& a, const QString& b) const
        {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        }
    };

    // The factory stored under typeName (letter case ignored), or null.
    ComponentFactoryPtr GetFactory(const QString& typeName) const;

    Framework* framework;
    std::map<QString, ComponentFactoryPtr, TypeNameLess> componentFactories;
    std::map<u32, boost::weak_ptr<IComponentFactory>> componentFactoriesByTypeid;
    QMap<QString, ScenePtr> scenes;
};
