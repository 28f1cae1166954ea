#pragma once

#include <QObject>
#include <QString>
#include <boost/enable_shared_from_this.hpp>

class Framework;

// Base of every module the framework loads. The framework owns modules through shared
// pointers and drives their life cycle: Load, Initialize, Update per frame, Uninitialize, Unload.
class IModule : public QObject, public boost::enable_shared_from_this<IModule>
{
    Q_OBJECT

public:
    explicit IModule(const QString& name);
    ~IModule() override;

    const QString& Name() const { return name; }
    Framework* GetFramework() const { return framework; }

    virtual void Load() {}
    virtual void Initialize() {}
    virtual void Uninitialize() {}
    virtual void Unload() {}
    virtual void Update(double frametime) { Q_UNUSED(frametime); }

protected:
    Framework* framework;

private:
    friend class Framework;
    QString name;
};
