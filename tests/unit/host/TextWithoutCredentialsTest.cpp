// The form of a reference or a line that is shown, logged or names cached files: a URL's login
// left out.
#include "platform/host/TextWithoutCredentials.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(TextWithoutCredentials, RemovesTheLoginOfWebUrlsOnly)
{
    struct Case
    {
        const char* text;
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
        // Inside a text a URL ends where no user info goes on: a blank, a quote, a bracket.
        {"Cannot download \"http://user:secret@host/a.dae\": gone", "Cannot download \"http://host/a.dae\": gone"},
        {"from http://user:secret@host.", "from http://host."},
        {"<http://user:secret@host>", "<http://host>"},
        {"\"http://host\":user@other/a", "\"http://host\":user@other/a"},
        {"http://host user@other/a", "http://host user@other/a"},
        {"xhttp://user:secret@host/a", "xhttp://user:secret@host/a"},
        {"ref=https://user:secret@host/a", "ref=https://host/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextWithoutCredentials(c.text), QString(c.expected)) << c.text;
}
