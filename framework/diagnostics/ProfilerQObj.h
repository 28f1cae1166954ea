/*
 * Lets scripts open and close profiling blocks through slots, on a profiler that is borrowed, not
 * owned.
 */
#pragma once

#include <QObject>
#include <QString>

class Profiler;

// Script-facing face of the profiler.
class ProfilerQObj : public QObject
{
    Q_OBJECT

public:
    explicit ProfilerQObj(Profiler* profiler, QObject* parent = nullptr);

public slots:
    void BeginBlock(const QString& name);
    void EndBlock();

private:
    Profiler* profiler;
};
