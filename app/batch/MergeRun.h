#pragma once

#include "app/batch/CommandLineOptions.h"

#include <QJsonObject>

// velquor-avatar --merge-reports OUT.json REPORT...: the reports merged into one (see
// ReportMerge), its summary printed as a run prints its own, and the exit status a single run
// of the whole list would have.
class MergeRun
{
public:
    explicit MergeRun(const CommandLineOptions& options);

    // Merges and writes OUT.json; 0 when every model was written and every report read, else 1.
    int Run();

private:
    // The summary of the merged report, unless --quiet.
    void PrintSummary(const QJsonObject& merged) const;

    CommandLineOptions options;
};
