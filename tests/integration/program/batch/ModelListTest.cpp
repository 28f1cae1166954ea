/*
 * Checks how the text of a model list becomes model names, and how a list file is read into a list
 * that already holds some. Parsing is checked on bytes alone, reading on a real file, a missing
 * one and a folder.
 */
#include "app/batch/ModelList.h"
#include "tests/integration/program/ProgramRunner.h"
#include "tests/support/QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ModelList, OneModelALineWithoutCommentsAndBlankLines)
{
    struct Case
    {
        QByteArray text;
        QStringList models;
    };
    // A # opens a comment only as the first character after leading blanks: "\t# later: c.dae" is
    // dropped, while "#frag" stays in its URL. Trimming also takes the \r of a CRLF line end, but
    // not the space within "b c.dae".
    const Case cases[] = {
        {"", {}},
        {"a.dae", {"a.dae"}},
        {"a.dae\nb.dae\n", {"a.dae", "b.dae"}},
        {"# all of them\n\n  a.dae  \n\t# later: c.dae\r\nb c.dae\r\n\n", {"a.dae", "b c.dae"}},
        {"-odd.dae\nhttp://host/x.dae#frag\n", {"-odd.dae", "http://host/x.dae#frag"}},
        {"d\xc3\xa9j\xc3\xa0.dae\n", {QString::fromUtf8("d\xc3\xa9j\xc3\xa0.dae")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModelList::Parse(c.text), c.models) << c.text.toStdString();
}

TEST(ModelList, AListThatCannotBeReadSaysWhich)
{
    QTemporaryDir work;
    QStringList models = {"given.dae"};
    QString error;
    Write(work.filePath("list.txt"), "x.dae\n");
    EXPECT_TRUE(ModelList::Read(work.filePath("list.txt"), models, error));
    // Read appends: the model given before the list stays, and stays first.
    EXPECT_EQ(models, QStringList({"given.dae", "x.dae"}));
    EXPECT_FALSE(ModelList::Read(work.filePath("missing.txt"), models, error));
    EXPECT_EQ(error, "cannot read the list " + work.filePath("missing.txt") + ": No such file or directory");
    EXPECT_FALSE(ModelList::Read(work.path(), models, error));
    EXPECT_TRUE(error.startsWith("cannot read the list " + work.path() + ": ")) << error.toStdString();
}
