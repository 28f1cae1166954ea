/*
 * Turns .material script text into the one Ogre material the asset holds, and writes a held
 * material back out as text. Loading runs Ogre's script compiler with a temporary listener that
 * catches the first material as it is made. The compiler manager is a singleton, so its previous
 * listener is put back once parsing ends. The asset takes the new material only when the whole
 * load has succeeded; a load that fails after its bytes were accepted leaves the asset unloaded.
 */
#include "platform/render/OgreMaterialAsset.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "platform/render/OgreAssetSupport.h"

#include <OgreMaterialManager.h>
#include <OgreMaterialSerializer.h>
#include <OgreResourceGroupManager.h>
#include <OgreScriptCompiler.h>

#include <exception>

namespace
{
// Makes the script's first material under a name of our choosing, and keeps the first
// compiler error (the compiler reports errors to Ogre's log only).
class FirstMaterialListener : public Ogre::ScriptCompilerListener
{
public:
    explicit FirstMaterialListener(const std::string& materialName) : name(materialName) {}

    bool handleEvent(Ogre::ScriptCompiler*, Ogre::ScriptCompilerEvent* event, void* result) override
    {
        // Returning false leaves the creation to the compiler, which is how later materials keep
        // their script names.
        if (material || event->mType != Ogre::CreateMaterialScriptCompilerEvent::eventType)
            return false;
        const auto* create = static_cast<Ogre::CreateMaterialScriptCompilerEvent*>(event);
        // The compiler fills in the material it finds through result, so the object kept here is
        // the one that receives the script's passes and settings; returning true stops it from
        // creating its own.
        material = Ogre::MaterialManager::getSingleton().create(name, create->mResourceGroup);
        *static_cast<Ogre::Material**>(result) = material.get();
        return true;
    }

    void handleError(Ogre::ScriptCompiler*, Ogre::uint32, const std::string&, int line,
                     const std::string& message) override
    {
        if (error.isEmpty())
            error = QStringLiteral("%1 at line %2").arg(QString::fromStdString(message), QString::number(line));
    }

    std::string name;
    Ogre::MaterialPtr material;
    QString error;
};
} // namespace

OgreMaterialAsset::OgreMaterialAsset(AssetAPI* owner, const QString& type, const QString& name) :
    IAsset(owner, type, name)
{
}

OgreMaterialAsset::~OgreMaterialAsset() = default;

std::string OgreMaterialAsset::OgreResourceName() const
{
    return OgreAssetSupport::ResourceName(*this);
}

bool OgreMaterialAsset::DeserializeFromData(const u8* data, size_t numBytes)
{
    if (!OgreAssetSupport::HasBytes("OgreMaterialAsset", "load material", *this, data, numBytes))
        return false;
    // Comes after the data check, so a call without bytes leaves the current material in place.
    // FreeName then clears any other holder of the name, because creating a second material under
    // a taken name throws.
    DoUnload();
    Ogre::MaterialManager& manager = Ogre::MaterialManager::getSingleton();
    OgreAssetSupport::FreeName(manager, OgreResourceName());
    FirstMaterialListener listener(OgreResourceName());
    Ogre::ScriptCompilerManager& compiler = Ogre::ScriptCompilerManager::getSingleton();
    Ogre::ScriptCompilerListener* const previous = compiler.getListener();
    compiler.setListener(&listener);
    QString failure;
    try
    {
        Ogre::DataStreamPtr stream = OgreAssetSupport::ReadOnlyStream(data, numBytes);
        compiler.parseScript(stream, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    }
    catch (const std::exception& e)
    {
        failure = OgreAssetSupport::Reason(e);
    }
    // Also reached after a caught exception: the listener is a local, and the compiler manager
    // must not keep a pointer to it past this call.
    compiler.setListener(previous);
    // A thrown reason takes precedence over the compiler's first error.
    if (failure.isEmpty() && !listener.material)
        failure = listener.error.isEmpty() ? QStringLiteral("the script defines no material.") : listener.error;
    if (!failure.isEmpty())
    {
        // A material created before an exception is already registered, so it has to be taken out
        // again.
        OgreAssetSupport::Release(manager, listener.material);
        OgreAssetSupport::LogFailure("OgreMaterialAsset", "load material", *this, failure);
        return false;
    }
    // Ogre keeps what it understood of a material whose script has faults.
    if (!listener.error.isEmpty())
        LogWarning("OgreMaterialAsset: Material \"" + Name() + "\" loaded with script errors: " + listener.error);
    ogreMaterial = listener.material;
    return true;
}

bool OgreMaterialAsset::SerializeTo(std::vector<u8>& data, const QString&) const
{
    if (!ogreMaterial)
        return false;
    std::string script;
    try
    {
        Ogre::MaterialSerializer serializer;
        serializer.queueForExport(ogreMaterial);
        script = serializer.getQueuedAsString();
    }
    catch (const std::exception& e)
    {
        OgreAssetSupport::LogFailure("OgreMaterialAsset", "write material", *this, OgreAssetSupport::Reason(e));
        return false;
    }
    // Replaces the old contents of data, and only once the export has succeeded.
    data.assign(script.begin(), script.end());
    return true;
}

void OgreMaterialAsset::DoUnload()
{
    OgreAssetSupport::Release(Ogre::MaterialManager::getSingleton(), ogreMaterial);
    ogreMaterial.reset();
}
