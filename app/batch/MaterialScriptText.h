#pragma once

#include <QString>

// The edits of an Ogre material script's text that writing an avatar and moving its files into
// place make: names quoted as the script parser reads them, texture lines renamed.
class MaterialScriptText
{
public:
    // A name as Ogre's script parser reads it: quoted when it holds blanks, quotes or braces.
    static QString Word(const QString& word);
    // script with its texture lines naming from changed to name to.
    static QString RenameTexture(const QString& script, const QString& from, const QString& to);
};
