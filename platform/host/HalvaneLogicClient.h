#pragma once

#include <QObject>

namespace HalvaneLogic
{
// The logic module's connection to a server. Emits Disconnected() when the connection ends.
class HalvaneLogicClient : public QObject
{
    Q_OBJECT

public:
    explicit HalvaneLogicClient(QObject* parent = nullptr);
    ~HalvaneLogicClient() override;

    // True from Connect() until the connection ends.
    bool IsConnected() const { return connected; }

public slots:
    // Marks the connection as established.
    void Connect();
    // Ends an established connection and emits Disconnected(); does nothing when not connected.
    void Disconnect();

signals:
    // The server connection has ended.
    void Disconnected();

private:
    bool connected;
};
} // namespace HalvaneLogic
