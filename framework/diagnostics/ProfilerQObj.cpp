/*
 * Forwards block names from Qt callers to a Profiler as std::string; with a null profiler both
 * calls do nothing.
 */
#include "framework/diagnostics/ProfilerQObj.h"

#include "framework/diagnostics/Profiler.h"

ProfilerQObj::ProfilerQObj(Profiler* target, QObject* parent) :
    QObject(parent),
    profiler(target)
{
}

void ProfilerQObj::BeginBlock(const QString& name)
{
    if (profiler)
        profiler->BeginBlock(name.toStdString());
}

void ProfilerQObj::EndBlock()
{
    if (profiler)
        profiler->EndBlock();
}
