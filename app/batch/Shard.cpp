/*
 * Works out which part of a model list a run takes. Parse reads index and count from the text or,
 * for "auto", through FromSlurm from the environment, and sets shard just when it succeeds. Select
 * then steps through the list with these two numbers.
 */
#include "app/batch/Shard.h"

namespace
{
const QString formError = QStringLiteral("--shard needs K/N (whole numbers, 1 <= K <= N) or auto, not \"%1\"");

// The whole number in variable name of environment; false with error set when it is missing or no number.
bool ReadVariable(const QProcessEnvironment& environment, const QString& name, int& value, QString& error)
{
    if (!environment.contains(name))
    {
        error = QStringLiteral("--shard auto needs the array variables of a Slurm job array (sbatch --array); %1 is not set").arg(name);
        return false;
    }
    bool ok = false;
    // toInt also fails on numbers beyond the range of int.
    value = environment.value(name).toInt(&ok);
    if (ok)
        return true;
    error = QStringLiteral("--shard auto: %1 is \"%2\", not a whole number").arg(name, environment.value(name));
    return false;
}

// K and N of the running array task: its place among the array's tasks, counting from 1.
bool FromSlurm(const QProcessEnvironment& environment, Shard& shard, QString& error)
{
    int id = 0;
    int first = 0;
    int count = 0;
    int step = 1;
    // The step may be missing and then stays 1. Reading stops at the first bad variable, which
    // error names.
    if (!ReadVariable(environment, QStringLiteral("SLURM_ARRAY_TASK_ID"), id, error) ||
        !ReadVariable(environment, QStringLiteral("SLURM_ARRAY_TASK_MIN"), first, error) ||
        !ReadVariable(environment, QStringLiteral("SLURM_ARRAY_TASK_COUNT"), count, error) ||
        (environment.contains(QStringLiteral("SLURM_ARRAY_TASK_STEP")) &&
         !ReadVariable(environment, QStringLiteral("SLURM_ARRAY_TASK_STEP"), step, error)))
        return false;
    // Array ids need not start at 1. With first 10, step 5 and count 3, id 20 has offset 10 and
    // becomes shard 3/3, while id 12 leaves a remainder and is refused.
    const int offset = id - first;
    // step is tested before the division, so a step of 0 ends in the error.
    if (step > 0 && count > 0 && offset >= 0 && offset % step == 0 && offset / step < count)
    {
        shard.index = offset / step + 1;
        shard.count = count;
        return true;
    }
    error = QStringLiteral("--shard auto: SLURM_ARRAY_TASK_ID %1 is not one of the SLURM_ARRAY_TASK_COUNT %2 tasks "
                           "from SLURM_ARRAY_TASK_MIN %3 in steps of %4")
                .arg(id).arg(count).arg(first).arg(step);
    return false;
}
} // namespace

bool Shard::Parse(const QString& text, const QProcessEnvironment& environment, Shard& shard, QString& error)
{
    if (text == QLatin1String("auto"))
        return FromSlurm(environment, shard, error);
    const QStringList parts = text.split(QLatin1Char('/'));
    bool indexOk = false;
    bool countOk = false;
    // Text such as "3" or "1/2/3" does not split in two, so both flags stay false.
    const int index = parts.size() == 2 ? parts[0].toInt(&indexOk) : 0;
    const int count = parts.size() == 2 ? parts[1].toInt(&countOk) : 0;
    // 1 <= index <= count also makes count positive, as IsSet needs.
    if (!indexOk || !countOk || index < 1 || index > count)
    {
        error = formError.arg(text);
        return false;
    }
    shard.index = index;
    shard.count = count;
    return true;
}

QStringList Shard::Select(const QStringList& models) const
{
    // With count 0 the loop below would never advance.
    if (!IsSet())
        return models;
    // Shard 2/3 of 7 models takes positions 2 and 5. An index beyond the list's size gives an
    // empty list.
    QStringList selected;
    // Position index, counting from 1, is the list's entry index - 1.
    for (int position = index; position <= models.size(); position += count)
        selected << models[position - 1];
    return selected;
}
