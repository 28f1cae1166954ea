#pragma once

#include "platform/host/Framework.h"
#include "tests/support/LogCapture.h"

#include <QStringList>
#include <memory>

// A framework for one test: made the process's framework instance, its console captured,
// all channels (debug included) enabled. The instance pointer is cleared on destruction.
class TestFramework
{
public:
    explicit TestFramework(bool headless = false, const QStringList& parameters = QStringList());
    ~TestFramework();

    Framework* operator->() const { return framework.get(); }
    Framework* get() const { return framework.get(); }
    LogCapture& Log() { return *capture; }

private:
    std::unique_ptr<Framework> framework;
    std::unique_ptr<LogCapture> capture;
};
