#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QVector>

#include <cstdio>
#include <map>

// The progress of a run on standard error. Live (on a terminal, without --quiet): one line per
// running model, updated in place, a line per finished model above them, and a table at the
// end. Otherwise one line per finished model only.
class ProgressView
{
public:
    // One row of the closing table.
    struct Row
    {
        QString model;
        QString status;
        double seconds = 0.0;
        long long peakBytes = 0;
        QString detail; // the files written, or why it failed
    };

    // stream: where the lines go; live: update lines in place; total: the number of models (a
    // batch of more than one prefixes each model with "[k/n]").
    ProgressView(FILE* stream, bool live, int total);

    // The label of the model with this index (0-based) in messages: "[k/n] model", or model alone.
    QString Label(int index, const QString& model) const;
    // A model started, or moved to another stage ("reading", "converting", "writing"); shown
    // at the next redraw, at most ten times a second.
    void Show(int index, const QString& model, const QString& stage);
    // A model finished: its lines are gone, and line is printed for good.
    void Finish(int index, const QString& line);
    // Clears the live lines before other output goes to the terminal; Redraw puts them back.
    void Clear();
    void Redraw();
    // The closing table (live only).
    void PrintTable(const QVector<Row>& rows);

    // True when stream is a terminal.
    static bool IsTerminal(FILE* stream);

private:
    // Writes text to the stream at once.
    void Write(const QString& text);

    FILE* stream;
    bool live;
    int total;
    std::map<int, QString> running; // index -> its live line
    int drawnLines = 0;
    QElapsedTimer drawClock; // since the live lines were last drawn
};
