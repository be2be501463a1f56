/*
 * Fills the process-wide scope "#Browser" with a class symbol for each standard node type, and
 * settles when a file loader is deleted. The first loader's constructor builds the scope through
 * CreateClassSymbols; later ones find it in place. Register ties a loader to a CKvoLoaderLife,
 * ReleaseLoad gives up the loader's own reference, and the life's destructor deletes the loader
 * once the last reference goes. One mutex guards the scope pointer, the loader list and the
 * loaders' hold flags. UnloadAllClassSymbols tears everything down, after which a new loader
 * builds the scope again.
 */
#include <cstring>
#include <mutex>

#include "engine/core/kvo_string.h"
#include "engine/host/application.h"
#include "engine/loader/kvo_file_loader.h"

// The standard node types of "#Browser", the loader's support for them and
// the lifetime of the loaders of the process.

namespace {

// The row {"Box", "CKvoBox", "geometry"} looks up the registered class CKvoBox, files it under the
// name Box and makes geometry its default container field.
struct ClassRow {
    const char* nodeType;
    const char* className;
    const char* containerField;
};

// In the order in which they are added: node type, C++ class of its record,
// default containerField.
const ClassRow kClassRows[] = {
    {"Anchor", "CKvoAnchor", "children"},
    {"Appearance", "CKvoAppearance", "appearance"},
    {"AudioClip", "CKvoAudioClip", "source"},
    {"AudioSensor", "CKvoAudioSensor", "children"},
    {"Background", "CKvoBackground", "children"},
    {"Billboard", "CKvoBillboard", "children"},
    {"BooleanFilter", "CKvoBooleanFilter", "children"},
    {"BooleanSequencer", "CKvoBooleanSequencer", "children"},
    {"BooleanToggle", "CKvoBooleanToggle", "children"},
    {"BooleanTrigger", "CKvoBooleanTrigger", "children"},
    {"Box", "CKvoBox", "geometry"},
    {"ComposedCubeMapTexture", "CKvoComposedCubeMapTexture", "texture"},
    {"Collision", "CKvoCollision", "children"},
    {"Color", "CKvoColor", "color"},
    {"ColorInterpolator", "CKvoColorInterpolator", "children"},
    {"Cone", "CKvoCone", "geometry"},
    {"Coordinate", "CKvoCoordinate", "coord"},
    {"CoordinateInterpolator", "CKvoCoordinateInterpolator", "children"},
    {"CoordinateInterpolator2D", "CKvoCoordinateInterpolator2D", "children"},
    {"Cylinder", "CKvoCylinder", "geometry"},
    {"CylinderSensor", "CKvoCylinderSensor", "children"},
    {"DirectionalLight", "CKvoDirectionalLight", "children"},
    {"ElevationGrid", "CKvoElevationGrid", "geometry"},
    {"Extrusion", "CKvoExtrusion", "geometry"},
    {"ExtrudedFontStyle", "CKvoExtrudedFontStyle", "fontStyle"},
    {"EaseInEaseOut", "CKvoEaseInEaseOut", "children"},
    {"Fog", "CKvoFog", "children"},
    {"FontStyle", "CKvoFontStyle", "fontStyle"},
    {"Layout", "CKvoLayout", "layout"},
    {"Group", "CKvoGroup", "children"},
    {"HAnimDisplacer", "CKvoHAnimDisplacer", "children"},
    {"HAnimHumanoid", "CKvoHAnimHumanoid", "children"},
    {"HAnimJoint", "CKvoHAnimJoint", "children"},
    {"HAnimSegment", "CKvoHAnimSegment", "children"},
    {"HAnimSite", "CKvoHAnimSite", "children"},
    {"ImageTexture", "CKvoImageTexture", "texture"},
    {"IndexedFaceSet", "CKvoIndexedFaceSet", "geometry"},
    {"IndexedLineSet", "CKvoIndexedLineSet", "geometry"},
    {"IndexedTriangleSet", "CKvoIndexedTriangleSet", "geometry"},
    {"Inline", "CKvoInline", "children"},
    {"IntegerSequencer", "CKvoIntegerSequencer", "children"},
    {"IntegerTrigger", "CKvoIntegerTrigger", "children"},
    {"KeySensor", "CKvoKeySensor", "children"},
    {"LayoutGroup", "CKvoLayoutGroup", "children"},
    {"Layer2D", "CKvoLayer2D", "children"},
    {"Layer3D", "CKvoLayer3D", "children"},
    {"LineSet", "CKvoLineSet", "geometry"},
    {"LoadSensor", "CKvoLoadSensor", "children"},
    {"LOD", "CKvoLOD", "children"},
    {"Material", "CKvoMaterial", "material"},
    {"MetadataDouble", "CKvoMetadataDouble", "metadata"},
    {"MetadataFloat", "CKvoMetadataFloat", "metadata"},
    {"MetadataInteger", "CKvoMetadataInteger", "metadata"},
    {"MetadataSet", "CKvoMetadataSet", "metadata"},
    {"MetadataString", "CKvoMetadataString", "metadata"},
    {"MouseSensor", "CKvoMouseSensor", "children"},
    {"MovieTexture", "CKvoMovieTexture", "texture"},
    {"MultiTexture", "CKvoMultiTexture", "texture"},
    {"MultiTextureCoordinate", "CKvoMultiTextureCoordinate", "texCoord"},
    {"MultiTextureTransform", "CKvoMultiTextureTransform", "textureTransform"},
    {"NavigationInfo", "CKvoNavigationInfo", "children"},
    {"Normal", "CKvoNormal", "normal"},
    {"NormalInterpolator", "CKvoNormalInterpolator", "children"},
    {"NurbsPatchSurface", "CKvoNurbsPatchSurface", "geometry"},
    {"NurbsSurfaceInterpolator", "CKvoNurbsSurfaceInterpolator", "children"},
    {"NurbsTextureCoordinate", "CKvoNurbsTextureCoordinate", "texCoord"},
    {"OrientationInterpolator", "CKvoOrientationInterpolator", "children"},
    {"ParticleSet", "CKvoParticleSet", "geometry"},
    {"PixelTexture", "CKvoPixelTexture", "texture"},
    {"PlaneSensor", "CKvoPlaneSensor", "children"},
    {"PointLight", "CKvoPointLight", "children"},
    {"PointSet", "CKvoPointSet", "geometry"},
    {"PositionInterpolator", "CKvoPositionInterpolator", "children"},
    {"PositionInterpolator2D", "CKvoPositionInterpolator2D", "children"},
    {"ProgramShader", "CKvoProgramShader", "shader"},
    {"ProximitySensor", "CKvoProximitySensor", "children"},
    {"ScreenGroup", "CKvoScreenGroup", "children"},
    {"Script", "CKvoScript", "children"},
    {"ScalarInterpolator", "CKvoScalarInterpolator", "children"},
    {"ScreenFontStyle", "CKvoScreenFontStyle", "fontStyle"},
    {"ShaderProgram", "CKvoShaderProgram", "programs"},
    {"Shape", "CKvoShape", "children"},
    {"Sound", "CKvoSound", "children"},
    {"Sphere", "CKvoSphere", "geometry"},
    {"SphereSensor", "CKvoSphereSensor", "children"},
    {"SplinePositionInterpolator", "CKvoSplinePositionInterpolator", "children"},
    {"SplinePositionInterpolator2D", "CKvoSplinePositionInterpolator2D", "children"},
    {"SplineScalarInterpolator", "CKvoSplineScalarInterpolator", "children"},
    {"SpotLight", "CKvoSpotLight", "children"},
    {"StringSensor", "CKvoStringSensor", "children"},
    {"Switch", "CKvoSwitch", "children"},
    {"Text", "CKvoText", "geometry"},
    {"TextureCoordinate", "CKvoTextureCoordinate", "texCoord"},
    {"TextureCoordinateGenerator", "CKvoTextureCoordinateGenerator", "texCoord"},
    {"TextureTransform", "CKvoTextureTransform", "textureTransform"},
    {"TimeSensor", "CKvoTimeSensor", "children"},
    {"TimeTrigger", "CKvoTimeTrigger", "children"},
    {"TouchSensor", "CKvoTouchSensor", "children"},
    {"Transform", "CKvoTransform", "children"},
    {"TriangleFanSet", "CKvoTriangleFanSet", "geometry"},
    {"TriangleSet", "CKvoTriangleSet", "geometry"},
    {"TriangleStripSet", "CKvoTriangleStripSet", "geometry"},
    {"Viewpoint", "CKvoViewpoint", "children"},
    {"VisibilitySensor", "CKvoVisibilitySensor", "children"},
    {"WorldInfo", "CKvoWorldInfo", "children"},
};

// The mutex is not recursive: code that holds it must not call GetClassSymbols or GetGlobalNames,
// nor release a reference that may be the last on a life.
std::mutex& GlobalLock()
{
    static std::mutex m;
    return m;
}

CKvoProtoSymbol* g_globalNames = nullptr;
// Holds exactly the loaders whose m_lifeAttached is set; both change together under GlobalLock.
std::vector<CKvoFileLoader*, CKvoAllocator<CKvoFileLoader*>> g_loaders;
// Records of node types whose classes are not part of this build: they are
// named, cannot create nodes and have no members, so the loader reports the
// type as unimplemented and the readers skip its fields.
std::vector<CKvoClass*, CKvoAllocator<CKvoClass*>> g_standIns;

} // namespace

// The lock is held until the table is full, so a second thread making a loader waits and then
// finds every standard type. Only the first call's application reaches the scope.
void CKvoFileLoader::CreateClassSymbols(cApplication* app)
{
    std::lock_guard<std::mutex> guard(GlobalLock());
    if (g_globalNames)
        return;
    auto* name = new CKvoString("#Browser");
    g_globalNames = new CKvoProtoSymbol(app, name, nullptr, 0);
    name->UnRef();
    // Asks the scope directly, since the static GetClassSymbols would lock the mutex a second
    // time.
    InitClassSymbols(g_globalNames->GetClassSymbols());
}

void CKvoFileLoader::InitClassSymbols(CKvoSymbolTable* table)
{
    for (const ClassRow& row : kClassRows) {
        CKvoClass* cls = KvoFindRegisteredClass(row.className);
        if (!cls) {
            cls = new CKvoClass(row.nodeType, nullptr, nullptr, 0);
            g_standIns.push_back(cls);
        }
        AddClassSymbol(table, row.nodeType, cls, row.containerField);
    }
}

void CKvoFileLoader::AddClassSymbol(CKvoSymbolTable* table, const char* name, CKvoClass* cls,
                                    const char* containerField)
{
    auto* text = new CKvoString(name);
    auto* symbol = new CKvoClassSymbol(text, cls);
    text->UnRef();
    // Must come before the member table and count are read, so that the loop sees them as the
    // fixup leaves them.
    if (cls->IsFixupPending())
        cls->FixupInherited();
    CKvoClassMember** members = cls->GetMemberTable();
    for (std::int32_t i = 0; i < cls->GetNumMembers(); ++i)
        symbol->AddAttribute(members[i]->m_name, members[i]);
    auto* field = new CKvoString(containerField);
    symbol->SetDefaultContainerField(field);
    field->UnRef();
    table->AddSymbol(symbol);
    // Renames the record itself: the class found as CKvoBox is called Box from here on.
    cls->SetName(name);
}

// Null again after UnloadAllClassSymbols. The lock covers only the read of the pointer, so a
// caller must not use the table once the scope has been unloaded.
CKvoSymbolTable* CKvoFileLoader::GetClassSymbols()
{
    std::lock_guard<std::mutex> guard(GlobalLock());
    return g_globalNames ? g_globalNames->GetClassSymbols() : nullptr;
}

CKvoProtoSymbol* CKvoFileLoader::GetGlobalNames()
{
    std::lock_guard<std::mutex> guard(GlobalLock());
    return g_globalNames;
}

// m_ownHold stands for the reference that comes with the new life; whoever clears the flag must
// drop that reference.
void CKvoFileLoader::Register(CKvoFileLoader* loader)
{
    auto* life = new CKvoLoaderLife(loader);
    std::lock_guard<std::mutex> guard(GlobalLock());
    loader->m_life = life;
    loader->m_lifeAttached = true;
    loader->m_ownHold = true;
    g_loaders.push_back(loader);
}

// Called by the loader's destructor, however it was reached. If the owner deletes the loader, it
// is still attached, so it is parted from its life and drops any hold it has left. If its life
// deletes it, both flags are already false and the dying life is not touched. After
// UnloadAllClassSymbols it is already detached and only a remaining hold is dropped.
void CKvoFileLoader::Unregister(CKvoFileLoader* loader)
{
    bool hold = false;
    {
        std::lock_guard<std::mutex> guard(GlobalLock());
        if (loader->m_lifeAttached) {
            loader->m_life->m_loader = nullptr;
            loader->m_lifeAttached = false;
            std::erase(g_loaders, loader);
        }
        // Taking the flag under the lock lets either this or ReleaseLoad drop the reference, not
        // both. The UnRef waits until the lock is free because it can run ~CKvoLoaderLife, which
        // locks again.
        hold = loader->m_ownHold;
        loader->m_ownHold = false;
    }
    // The life may outlast the loader (nodes still hold it); it then
    // deletes nothing.
    if (hold)
        loader->m_life->UnRef();
}

// Detaches and unlists the loader before deleting it, so that Unregister, run by the loader's
// destructor, does not reach back into this life.
CKvoLoaderLife::~CKvoLoaderLife()
{
    CKvoFileLoader* loader = nullptr;
    {
        std::lock_guard<std::mutex> guard(GlobalLock());
        loader = m_loader;
        m_loader = nullptr;
        if (loader) {
            loader->m_lifeAttached = false;
            std::erase(g_loaders, loader);
        }
    }
    // Outside the lock, because the loader's destructor takes it in Unregister.
    delete loader;
}

// If nothing else holds the life, its count goes from 1 to 0 and the loader is deleted before this
// returns, so the caller must not use it afterwards. If one scene also holds it, the count goes
// from 2 to 1 and the loader stays until that scene lets go. A pinned loader keeps its hold.
void CKvoFileLoader::ReleaseLoad(CKvoFileLoader* loader)
{
    if (!loader)
        return;
    bool hold = false;
    {
        std::lock_guard<std::mutex> guard(GlobalLock());
        hold = loader->m_ownHold && !loader->m_pinned;
        if (hold)
            loader->m_ownHold = false;
    }
    if (hold)
        loader->m_life->UnRef();
}

// Has to come before ReleaseLoad: the pin only stops that release and takes no reference of its
// own.
void CKvoFileLoader::KeepLoader(CKvoFileLoader* loader)
{
    if (!loader)
        return;
    std::lock_guard<std::mutex> guard(GlobalLock());
    loader->m_pinned = true;
}

// A loader leaves the count when it is detached from its life, before its destructor has finished.
std::size_t CKvoFileLoader::GetLoaderCount()
{
    std::lock_guard<std::mutex> guard(GlobalLock());
    return g_loaders.size();
}

void CKvoFileLoader::UnloadAllClassSymbols()
{
    // Every node a replay made is also kept by its application; those of a
    // PROTO instance or a Script use the classes and code streams deleted
    // below, so they go first, even when the host destroys its application
    // only afterwards.
    cApplication::FreeEveryApplicationsGlobalObjects();
    std::vector<CKvoFileLoader*, CKvoAllocator<CKvoFileLoader*>> loaders;
    CKvoProtoSymbol* names = nullptr;
    std::vector<CKvoClass*, CKvoAllocator<CKvoClass*>> standIns;
    {
        std::lock_guard<std::mutex> guard(GlobalLock());
        // The globals are emptied under the lock and their contents deleted after it, because the
        // loaders' destructors lock again.
        loaders.swap(g_loaders);
        // Their lives, still held by nodes that outlast them, delete nothing.
        for (CKvoFileLoader* loader : loaders) {
            // Otherwise deleting one loader could release the last hold on another's life, which
            // would delete that loader too, and the loop would then delete it a second time.
            loader->m_life->m_loader = nullptr;
            loader->m_lifeAttached = false;
        }
        names = g_globalNames;
        g_globalNames = nullptr;
        standIns.swap(g_standIns);
    }
    // The loaders' scopes are enclosed by "#Browser": they go first.
    for (CKvoFileLoader*& loader : loaders) {
        delete loader;
        loader = nullptr;
    }
    delete names;
    // The symbols in "#Browser" were made with these records, so the records go after it.
    // Registered classes are left alone.
    for (CKvoClass* cls : standIns)
        delete cls;
}

// Needs CreateClassSymbols to have run, as it has in the loader's constructor; otherwise the
// enclosing scope is null.
CKvoSceneSymbol* CKvoFileLoader::CreateNewTopLevelScene(cApplication* app)
{
    auto* name = new CKvoString("#Scene");
    auto* symbol = new CKvoSceneSymbol(app, name, GetGlobalNames());
    name->UnRef();
    return symbol;
}
