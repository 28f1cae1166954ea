#pragma once

#include <QObject>

class Framework;

// The asset system.
class AssetAPI : public QObject
{
    Q_OBJECT

public:
    AssetAPI(Framework* framework, bool headless);
    ~AssetAPI() override;

    // The per-frame update that completes transfers (the host's half, platform/asset).
    void Update(double frametime);

private:
    Framework* framework;
    bool headless;
};
