/*
 * Keeps a block of live lines at the bottom of a terminal by moving up over the lines drawn last,
 * erasing them and writing the current ones. The methods share running and drawnLines, which must
 * match what is on the screen, so other output has to go between Clear and Redraw. Without live
 * lines only Finish writes.
 */
#include "app/ProgressView.h"

#include "app/ByteSize.h"

#include <unistd.h>

namespace
{
const char* const clearLine = "\r\033[K";
const char* const lineUp = "\033[A";
const qint64 redrawMilliseconds = 100;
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
    return total > 1 ? QStringLiteral("[%1/%2] %3").arg(index + 1).arg(total).arg(model) : model;
}

void ProgressView::Show(int index, const QString& model, const QString& stage)
{
    if (!live)
        return;
    // Stored before the time check, so a skipped redraw loses nothing: the next one shows the
    // newest stage.
    running[index] = QStringLiteral("%1: %2").arg(Label(index, model), stage);
    // A terminal redrawn for every step of many fast models would only flicker.
    if (drawClock.isValid() && drawClock.elapsed() < redrawMilliseconds)
        return;
    Clear();
    Redraw();
}

void ProgressView::Finish(int index, const QString& line)
{
    // Erased first so that Redraw leaves it out; the permanent line then takes the place where the
    // live block began.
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
    // With three drawn lines the cursor climbs three rows, wiping each, and ends where the block
    // started. Zeroing drawnLines makes a second Clear harmless.
    for (int i = 0; i < drawnLines; ++i)
        text += QLatin1String(lineUp) + QLatin1String(clearLine);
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
    drawClock.start();
    Write(text);
}

void ProgressView::PrintTable(const QVector<Row>& rows)
{
    if (!live || rows.isEmpty())
        return;
    // The heading "model" has 5 letters; negative widths below align left.
    int width = 5;
    for (const Row& row : rows)
        width = qMax(width, row.model.size());
    QString text = QStringLiteral("%1  %2  %3  %4  %5\n")
                       .arg(QStringLiteral("model"), -width).arg(QStringLiteral("status"), -7)
                       .arg(QStringLiteral("time"), 8).arg(QStringLiteral("memory"), 10).arg(QStringLiteral("files or reason"));
    for (const Row& row : rows)
        text += QStringLiteral("%1  %2  %3  %4  %5\n")
                    .arg(row.model, -width).arg(row.status, -7)
                    .arg(QStringLiteral("%1 s").arg(row.seconds, 0, 'f', 2), 8)
                    .arg(row.peakBytes > 0 ? ByteSize::Format(row.peakBytes) : QStringLiteral("-"), 10)
                    .arg(row.detail);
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
