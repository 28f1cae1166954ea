/*
 * Builds a framework, publishes it as the process's instance and attaches a log capture to its
 * console.
 */
#include "tests/support/TestFramework.h"

#include "framework/FrameworkInstance.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "platform/host/ConsoleAPI.h"

TestFramework::TestFramework(bool headless, const QStringList& parameters) :
    framework(std::make_unique<Framework>(parameters, headless))
{
    SetFrameworkInstance(framework.get());
    framework->Console()->SetEnabledLogChannels(LogChannelAll);
    capture = std::make_unique<LogCapture>(framework->Console());
}

TestFramework::~TestFramework()
{
    // The instance pointer is cleared last, so it is still set while the framework's destructor
    // runs.
    capture.reset();
    framework.reset();
    SetFrameworkInstance(nullptr);
}
