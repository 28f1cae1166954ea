/*
 * Checks the exact bytes a progress view writes, with and without a terminal. Each test lets a
 * view write into a temporary file through Show, Finish and PrintTable, then reads the whole file
 * back and compares it, so escape sequences, column widths and line order all count.
 */
#include "app/batch/ProgressView.h"

#include <QByteArray>

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
// What a view wrote into its stream.
QByteArray Written(FILE* stream)
{
    // Reading after writing on one stream needs a flush or a seek between them; the rewind also
    // goes back to the first byte.
    std::fflush(stream);
    std::rewind(stream);
    QByteArray text;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        text.append(buffer, static_cast<int>(count));
    return text;
}
} // namespace

TEST(ProgressView, LiveLinesAreRedrawnInPlaceAndFinishedOnesStay)
{
    FILE* stream = std::tmpfile();
    ProgressView view(stream, true, 2);
    view.Show(0, "a.dae", "reading 50%");
    view.Show(1, "b.dae", "converting");
    view.Finish(0, "[1/2] a.dae: written in 0.10 s");
    view.PrintTable({{"a.dae", "written", 0.1, 3 << 20, "a.mesh"}});
    // Up one line, to its first column, and clear it. Finish clears a's live line this way, writes
    // a's final line and draws b's live line below; PrintTable then clears b's line before the
    // table.
    const QByteArray up = "\033[A\r\033[K";
    // b's start comes within the same tenth of a second: it shows with the next redraw.
    const QByteArray expected = "[1/2] a.dae: reading 50%\n" + up + "[1/2] a.dae: written in 0.10 s\n[2/2] b.dae: converting\n" + up +
                                "model  status       time      memory  files or reason\n"
                                "a.dae  written    0.10 s       3 MiB  a.mesh\n";
    EXPECT_EQ(Written(stream), expected);
    std::fclose(stream);
}

TEST(ProgressView, WithoutATerminalOnlyFinishedLinesAppear)
{
    FILE* stream = std::tmpfile();
    ProgressView view(stream, false, 1);
    view.Show(0, "a.dae", "reading");
    // With a single model the label has no counter such as "[1/2] ".
    EXPECT_EQ(view.Label(0, "a.dae"), "a.dae");
    view.Finish(0, "a.dae: failed: the importer crashed: segmentation fault");
    // Without a terminal the table is left out: the finished line already gives the reason.
    view.PrintTable({{"a.dae", "failed", 0.1, 0, "the importer crashed: segmentation fault"}});
    EXPECT_EQ(Written(stream), "a.dae: failed: the importer crashed: segmentation fault\n");
    std::fclose(stream);
}

TEST(ProgressView, TheTableShowsPercentSignsAsTheyAre)
{
    FILE* stream = std::tmpfile();
    ProgressView view(stream, true, 1);
    // A %1 within a name or reason must not be taken for a placeholder by a later QString::arg. A
    // memory of 0 shows as "-".
    view.PrintTable({{"a%1%2.dae", "failed", 0.5, 0, "cannot read skin%1.png"}});
    EXPECT_EQ(Written(stream), "model      status       time      memory  files or reason\n"
                               "a%1%2.dae  failed     0.50 s           -  cannot read skin%1.png\n");
    std::fclose(stream);
}
