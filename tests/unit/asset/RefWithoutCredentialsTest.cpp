// The form of a reference that is shown and names cached files: a URL's login left out.
#include "platform/asset/RefWithoutCredentials.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(RefWithoutCredentials, RemovesTheLoginOfWebUrlsOnly)
{
    struct Case
    {
        const char* ref;
        const char* expected;
    };
    const Case cases[] = {
        {"http://user:secret@host/avatars/bob.dae", "http://host/avatars/bob.dae"},
        {"HTTPS://user:secret@host:8443/bob.dae?v=2", "HTTPS://host:8443/bob.dae?v=2"},
        {"http://user@host/bob.dae", "http://host/bob.dae"},
        {"http://:secret@host/bob.dae", "http://host/bob.dae"},
        {"http://user:p@ss@host/bob.dae", "http://host/bob.dae"},
        {"http://user:p%40ss@host", "http://host"},
        {" http://user:secret@host/bob.dae", " http://host/bob.dae"},
        // An "@" after the host is part of the path, query or fragment.
        {"http://host/v@2/bob.dae", "http://host/v@2/bob.dae"},
        {"http://host/bob.dae?by=user:secret@host", "http://host/bob.dae?by=user:secret@host"},
        {"http://host#user@host", "http://host#user@host"},
        {"http://host/bob.dae", "http://host/bob.dae"},
        // No login to remove from what no web server serves.
        {"local://user@bob.dae", "local://user@bob.dae"},
        {"/home/user:secret@host/bob.dae", "/home/user:secret@host/bob.dae"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RefWithoutCredentials(c.ref), QString(c.expected)) << c.ref;
}
