#pragma once

class QScriptEngine;

// Teaches a script engine AssetReference (an object with "ref" and "type") and
// AssetReferenceList (an object with the array "refs" and "type") in both directions.
void RegisterAssetReferenceScriptTypes(QScriptEngine* engine);
