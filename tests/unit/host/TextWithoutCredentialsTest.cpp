// The form of a reference or a line that is shown, logged or names cached files: a URL's login
// left out.
#include "platform/host/TextWithoutCredentials.h"
#include "tests/support/QtPrinters.h"

#include <QUrl>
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
        // Inside a text a URL's authority ends where its path, query or fragment begins.
        {"Cannot download \"http://user:secret@host/a.dae\": gone", "Cannot download \"http://host/a.dae\": gone"},
        {"from http://user:secret@host.", "from http://host."},
        {"<http://user:secret@host>", "<http://host>"},
        {"xhttp://user:secret@host/a", "xhttp://user:secret@host/a"},
        {"ref=https://user:secret@host/a", "ref=https://host/a"},
        {"two http://a:1@one/x and http://b:2@two/y", "two http://one/x and http://two/y"},
        {"http://host/a\nuser@other/b", "http://host/a\nuser@other/b"},
        // What follows a URL without a path up to a later "@" may be a password: it goes.
        {"\"http://host\":user@other/a", "\"http://other/a"},
        {"http://host user@other/a", "http://other/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextWithoutCredentials(c.text), QString(c.expected)) << c.text;
}

// Qt's tolerant parsing takes a blank, a quote or an angle bracket into a password and sends it:
// none of it may stay in a reference shown, nor in a line that quotes the reference.
TEST(TextWithoutCredentials, PasswordsWithAnyCharacterGoWithTheirUrl)
{
    const char* const passwords[] = {"pa ss", "pa\"ss", "pa<ss>", "<pa>", "p\"a s<s>", "p@ss w", "p%20ss", "x\tz"};
    for (const char* password : passwords)
    {
        SCOPED_TRACE(password);
        for (const QString& path : {QString("/a.dae"), QString("?v=2"), QString("#part"), QString()})
        {
            const QString ref = QString("http://us er:%1@127.0.0.1:8000%2").arg(password, path);
            const QUrl sent(ref);
            // What the network layer would send with the request.
            ASSERT_FALSE(sent.password().isEmpty()) << ref.toStdString();
            const QString expected = "http://127.0.0.1:8000" + path;
            EXPECT_EQ(TextWithoutCredentials(ref), expected);
            EXPECT_EQ(TextWithoutCredentials("Cannot download \"" + ref + "\": gone"),
                      "Cannot download \"" + expected + "\": gone");
            EXPECT_EQ(TextWithoutCredentials("<" + ref + "> and <" + ref + ">"), "<" + expected + "> and <" + expected + ">");
        }
    }
}
