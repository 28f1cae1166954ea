/*
 * Checks how a list of models is divided among shards, and how a shard is chosen from text or from
 * a Slurm job array's variables. The first test looks at Select alone: single shards by their
 * models, then whole sets of shards by counting. The second runs Parse over a table of texts and
 * environments and compares the result, both numbers and the full error.
 */
#include "app/batch/Shard.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <map>

TEST(Shard, EveryModelFallsInExactlyOneShardCountingFromOne)
{
    QStringList models;
    for (int i = 1; i <= 10; ++i)
        models << QString("m%1").arg(i);
    // Shard K of N takes the models at places K, K+N, K+2N and so on: for 1/3 of ten these are 1,
    // 4, 7 and 10.
    EXPECT_EQ((Shard{1, 3}.Select(models)), QStringList({"m1", "m4", "m7", "m10"}));
    EXPECT_EQ((Shard{3, 3}.Select(models)), QStringList({"m3", "m6", "m9"}));
    EXPECT_EQ((Shard{1, 1}.Select(models)), models);
    // A default shard selects the whole list, as 1/1 does.
    EXPECT_EQ((Shard{}.Select(models)), models);
    // More shards than models: the last ones are empty.
    EXPECT_EQ((Shard{11, 12}.Select(models)), QStringList());
    // 1 is the undivided list, 10 gives each shard one model, and 13 leaves shards 11 to 13 empty.
    for (int count : {1, 2, 3, 7, 10, 13})
    {
        std::map<QString, int> seen;
        for (int index = 1; index <= count; ++index)
            for (const QString& model : (Shard{index, count}).Select(models))
                ++seen[model];
        // The size shows that no model is lost; the counts below show that none falls in two
        // shards.
        EXPECT_EQ(seen.size(), 10u) << count;
        for (const auto& entry : seen)
            EXPECT_EQ(entry.second, 1) << count << " " << entry.first.toStdString();
    }
}

TEST(Shard, TextsAndSlurmVariables)
{
    struct Case
    {
        QString text;
        std::map<QString, QString> environment;
        int index; // 0: refused with error
        int count;
        const char* error;
    };
    const std::map<QString, QString> none;
    // For auto, the index is (ID - MIN) / STEP + 1 and the count is COUNT; a missing STEP counts
    // as 1. ID 3 from 0 gives 3 + 1 = 4, and ID 14 from 10 in steps of 2 gives 4 / 2 + 1 = 3.
    // Refused are an ID below MIN (0 from 1), one past the last task (5 from 1 would be the fifth
    // of 4), and one between two steps (11 from 10 in steps of 2).
    const Case cases[] = {
        {"2/5", none, 2, 5, ""},
        {"5/5", none, 5, 5, ""},
        {"0/5", none, 0, 0, "--shard needs K/N (whole numbers, 1 <= K <= N) or auto, not \"0/5\""},
        {"6/5", none, 0, 0, "--shard needs K/N (whole numbers, 1 <= K <= N) or auto, not \"6/5\""},
        {"1/0", none, 0, 0, "--shard needs K/N (whole numbers, 1 <= K <= N) or auto, not \"1/0\""},
        {"2", none, 0, 0, "--shard needs K/N (whole numbers, 1 <= K <= N) or auto, not \"2\""},
        {"a/b", none, 0, 0, "--shard needs K/N (whole numbers, 1 <= K <= N) or auto, not \"a/b\""},
        {"1/2/3", none, 0, 0, "--shard needs K/N (whole numbers, 1 <= K <= N) or auto, not \"1/2/3\""},
        {"auto", {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 1, 4, ""},
        // An array from 0 (--array=0-3): the first task is shard 1.
        {"auto", {{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 4, 4, ""},
        // --array=10-16:2: tasks 10, 12, 14, 16.
        {"auto",
         {{"SLURM_ARRAY_TASK_ID", "14"}, {"SLURM_ARRAY_TASK_MIN", "10"}, {"SLURM_ARRAY_TASK_COUNT", "4"}, {"SLURM_ARRAY_TASK_STEP", "2"}},
         3, 4, ""},
        {"auto", none, 0, 0,
         "--shard auto needs the array variables of a Slurm job array (sbatch --array); SLURM_ARRAY_TASK_ID is not set"},
        {"auto", {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_MIN", "1"}}, 0, 0,
         "--shard auto needs the array variables of a Slurm job array (sbatch --array); SLURM_ARRAY_TASK_COUNT is not set"},
        {"auto", {{"SLURM_ARRAY_TASK_ID", "x"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 0, 0,
         "--shard auto: SLURM_ARRAY_TASK_ID is \"x\", not a whole number"},
        {"auto", {{"SLURM_ARRAY_TASK_ID", "5"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 0, 0,
         "--shard auto: SLURM_ARRAY_TASK_ID 5 is not one of the SLURM_ARRAY_TASK_COUNT 4 tasks from SLURM_ARRAY_TASK_MIN 1 in steps of 1"},
        {"auto", {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 0, 0,
         "--shard auto: SLURM_ARRAY_TASK_ID 0 is not one of the SLURM_ARRAY_TASK_COUNT 4 tasks from SLURM_ARRAY_TASK_MIN 1 in steps of 1"},
        {"auto",
         {{"SLURM_ARRAY_TASK_ID", "11"}, {"SLURM_ARRAY_TASK_MIN", "10"}, {"SLURM_ARRAY_TASK_COUNT", "4"}, {"SLURM_ARRAY_TASK_STEP", "2"}},
         0, 0,
         "--shard auto: SLURM_ARRAY_TASK_ID 11 is not one of the SLURM_ARRAY_TASK_COUNT 4 tasks from SLURM_ARRAY_TASK_MIN 10 in steps of 2"},
    };
    for (const Case& c : cases)
    {
        // The environment starts empty and gets the case's variables only, so the result does not
        // change when the tests themselves run inside a Slurm job.
        QProcessEnvironment environment;
        for (const auto& variable : c.environment)
            environment.insert(variable.first, variable.second);
        Shard shard;
        QString error;
        const bool parsed = Shard::Parse(c.text, environment, shard, error);
        EXPECT_EQ(parsed, c.index > 0) << c.text.toStdString() << ": " << error.toStdString();
        // Compared after a refusal too: index and count must then both be 0.
        EXPECT_EQ(shard.index, c.index) << c.text.toStdString();
        EXPECT_EQ(shard.count, c.count) << c.text.toStdString();
        // An accepted text must leave no error behind.
        EXPECT_EQ(error, c.error) << c.text.toStdString();
    }
}
