/*
 * Draws text progress with terminal escape sequences. Show stores one line per running index,
 * Clear erases the lines last drawn and Redraw prints the stored ones again, so drawnLines must
 * match what stands on the terminal. Finish writes its permanent line between the two. When not
 * live, just the lines given to Finish are written.
 */
#include "app/batch/ProgressView.h"

#include "app/batch/ByteSize.h"

#include <unistd.h>

namespace
{
const char* const clearLine = "\r\033[K";
// Moving up keeps the column, which is why clearLine starts with a carriage return.
const char* const lineUp = "\033[A";
const qint64 redrawMilliseconds = 100;

// A line of the closing table, its columns padded (joined, not formatted: a model's name may hold "%1").
QString TableLine(const ProgressView::Row& row, int modelWidth, const QString& time, const QString& memory)
{
    return row.model.leftJustified(modelWidth) + QLatin1String("  ") + row.status.leftJustified(7) + QLatin1String("  ") +
           time.rightJustified(8) + QLatin1String("  ") + memory.rightJustified(10) + QLatin1String("  ") + row.detail +
           QLatin1Char('\n');
}
} // namespace

ProgressView::ProgressView(FILE* output, bool liveLines, int models) :
    stream(output),
    live(liveLines),
    total(models)
{
}

bool ProgressView::IsTerminal(FILE* output)
{
    return isatty(fileno(output)) != 0;
}

QString ProgressView::Label(int index, const QString& model) const
{
    // model goes in last, so a "%1" inside it is not replaced. Index 0 of 3 gives "[1/3] model".
    return total > 1 ? QStringLiteral("[%1/%2] %3").arg(index + 1).arg(total).arg(model) : model;
}

void ProgressView::Show(int index, const QString& model, const QString& stage)
{
    if (!live)
        return;
    // Stored before the time check, so a stage that is not drawn now still appears with the next
    // redraw.
    running[index] = QStringLiteral("%1: %2").arg(Label(index, model), stage);
    // A terminal redrawn for every step of many fast models would only flicker.
    if (drawClock.isValid() && drawClock.elapsed() < redrawMilliseconds)
        return;
    Clear();
    Redraw();
}

void ProgressView::Finish(int index, const QString& line)
{
    // Removed before Redraw, which would otherwise draw the finished model again.
    running.erase(index);
    Clear();
    Write(line + QLatin1Char('\n'));
    Redraw();
}

void ProgressView::Clear()
{
    if (!live)
        return;
    QString text;
    for (int i = 0; i < drawnLines; ++i)
        text += QLatin1String(lineUp) + QLatin1String(clearLine);
    // Reset so that a second Clear in a row does not erase lines above the live ones.
    drawnLines = 0;
    Write(text);
}

void ProgressView::Redraw()
{
    if (!live)
        return;
    QString text;
    for (const auto& entry : running)
        text += entry.second + QLatin1Char('\n');
    drawnLines = static_cast<int>(running.size());
    // Also restarted by Finish, so a Show right after it waits its turn.
    drawClock.start();
    Write(text);
}

void ProgressView::PrintTable(const QVector<Row>& rows)
{
    if (!live || rows.isEmpty())
        return;
    // The length of the heading "model", the narrowest this column gets.
    int width = 5;
    for (const Row& row : rows)
        width = qMax(width, row.model.size());
    Row heading;
    heading.model = QStringLiteral("model");
    heading.status = QStringLiteral("status");
    heading.detail = QStringLiteral("files or reason");
    QString text = TableLine(heading, width, QStringLiteral("time"), QStringLiteral("memory"));
    for (const Row& row : rows)
        text += TableLine(row, width, QString::number(row.seconds, 'f', 2) + QStringLiteral(" s"),
                          row.peakBytes > 0 ? ByteSize::Format(row.peakBytes) : QStringLiteral("-"));
    Clear();
    Write(text);
}

void ProgressView::Write(const QString& text)
{
    if (text.isEmpty())
        return;
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, bytes.size(), stream);
    std::fflush(stream);
}
