#pragma once

#include <QObject>

class Framework;

// The scene subsystem: holds the component factory registry.
class SceneAPI : public QObject
{
    Q_OBJECT

public:
    explicit SceneAPI(Framework* framework);
    ~SceneAPI() override;

    Framework* GetFramework() const { return framework; }

private:
    Framework* framework;
};
