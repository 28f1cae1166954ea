// Feeds arbitrary bytes to a component's bit-stream and XML readers: either form may be
// malformed or truncated, and neither may crash.
#include "framework/FrameworkInstance.h"
#include "framework/knet/DataDeserializer.h"
#include "framework/knet/NetException.h"
#include "platform/host/ConsoleAPI.h"
#include "platform/host/Framework.h"
#include "platform/render/EC_Name.h"

#include <QByteArray>
#include <QDomDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Framework framework(QStringList(), true);
    static EC_Name component(nullptr);
    framework.Console()->SetEnabledLogChannels(0);
    SetFrameworkInstance(&framework);

    kNet::DataDeserializer reader(reinterpret_cast<const char*>(data), size);
    try
    {
        component.DeserializeFromBinary(reader, AttributeChange::Default);
    }
    catch (const kNet::NetException&)
    {
    }

    QDomDocument doc;
    if (doc.setContent(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size))))
    {
        QDomElement element = doc.documentElement();
        component.DeserializeFrom(element, AttributeChange::Default);
    }
    return 0;
}
