/*
 * Checks the file name taken from a URL or path, on a table of references and expected names.
 */
#include "app/batch/ReferenceFileName.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(ReferenceFileName, UrlsGiveTheirLastPathSegmentAndNothingThatLeavesAFolder)
{
    // %20 is decoded but %2F is not, since a decoded slash would turn one name into a path. A
    // query is dropped; a reference ending in / or .. gives an empty name.
    const struct
    {
        const char* ref;
        const char* fileName;
    } cases[] = {
        {"http://host/avatars/bob.dae", "bob.dae"},
        {"https://host/avatars/bob.dae?version=1.2", "bob.dae"},
        {"http://host/bob%20smith.dae", "bob smith.dae"},
        {"http://host/a%2Fb.dae", "a%2Fb.dae"},
        {"http://host/", ""},
        {"http://host/a/..", ""},
        {"/models/a.dae", "a.dae"},
        {"local://sub/skin.png", "skin.png"},
        {"file:///tmp/x/skin.png", "skin.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReferenceFileName(c.ref), QString(c.fileName)) << c.ref;
}
