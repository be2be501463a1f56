// The Anchor and Inline nodes: url-bearing groups. An Inline loads another
// world file and shows its root nodes as its children; the names and routes
// of that file resolve in its own scene. An Anchor's children link to a
// viewpoint of the world or to another world when clicked.
#pragma once

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_callback.h"
#include "engine/host/kvo_url_object.h"
#include "engine/nodes/kvo_group.h"

class cApplication;
class CKvoSceneSymbol;
class CKvoTouchSensor;
class CKvoWorld;

class KVO_API CKvoInline : public CKvoGroup, public CKvoUrlObject {
    KVO_DECLARE_CLASS(CKvoInline)

public:
    CKvoInline();
    ~CKvoInline() override;

    static CKvoClassMember m_fieldurl;
    static CKvoClassMember m_methodset_url;
    static CKvoClassMember m_callbackurl_changed;

    // Requests the load once; an empty url is realized at once.
    void Realize() override;
    void Update() override;
    // The children only once the loaded file is in.
    void Traverse(CKvoUpdateVisitor* visitor) override;
    // The loaded scene, where the inlined file's names and routes live.
    CKvoScene* GetContainingScene() override;
    CKvoProto* GetProtoContext() override;
    bool GetInterface(int interfaceId, void** out) override;
    // The url object's base only: the inlined nodes keep their file's.
    void SetBaseUrl(CKvoString* url) override { CKvoUrlObject::SetBaseUrl(url); }
    CKvoString* GetBaseUrl() override { return CKvoUrlObject::GetBaseUrl(); }

    // Stores the list (no new load), marks the node changed, sends
    // url_changed.
    void SetUrl(CKvoArray<CKvoString*>* urls) override;
    void GetUrlField(CKvoArray<CKvoString*>** out) { CKvoUrlObject::GetUrl(out); }
    void SetUrlField(CKvoArray<CKvoString*>* urls) { SetUrl(urls); }

    // Makes an instance of the loaded file and takes its root nodes as the
    // children, under the world lock; false when the node went meanwhile.
    virtual bool InstanceScene(CKvoSceneSymbol* symbol, cApplication* app, CKvoWorld* world);

    CKvoAsset* HandleUrlLoaded(CKvoString* url, CKvoString* localFile) override;
    void HandleAssetLoaded(CKvoString* url, CKvoAsset* asset) override;

    CKvoScene* GetLoadedScene() const { return m_scene; }
    bool IsLoading();
    // Inlines nest at most this deep.
    static constexpr int kMaxNesting = 16;

protected:
    // The base URL of the file loaded from url (its web folder, or its local
    // folder), with a reference for the caller.
    CKvoString* LoadedBaseUrl(CKvoString* url, CKvoString* localFile);
    // Why this Inline may not load its file (it is inside an Inline of the
    // same file, or nested too deep), or null.
    const char* RefusedNesting(const std::string& full);

    CKvoScene* m_scene = nullptr;
    CKvoString* m_inlineBaseUrl = nullptr;
    std::string m_fullName;
    bool m_loading = false;
    bool m_loadRequested = false;
    CKvoCallbackList m_urlChanged;
};

class KVO_API CKvoAnchor : public CKvoGroup, public CKvoUrlObject {
    KVO_DECLARE_CLASS(CKvoAnchor)

public:
    CKvoAnchor();
    ~CKvoAnchor() override;

    static CKvoClassMember m_fielddescription;
    static CKvoClassMember m_fieldparameter;
    static CKvoClassMember m_fieldurl;
    static CKvoClassMember m_methodset_description;
    static CKvoClassMember m_methodset_parameter;
    static CKvoClassMember m_methodset_url;
    static CKvoClassMember m_callbackdescription_changed;
    static CKvoClassMember m_callbackparameter_changed;
    static CKvoClassMember m_callbackurl_changed;

    void Realize() override;
    void Update() override;
    void PreTraverse() override;
    void Traverse(CKvoUpdateVisitor* visitor) override;
    void PostTraverse() override;
    void SetBaseUrl(CKvoString* url) override;
    CKvoString* GetBaseUrl() override { return CKvoUrlObject::GetBaseUrl(); }

    void SetUrl(CKvoArray<CKvoString*>* urls) override;
    void GetUrlField(CKvoArray<CKvoString*>** out) { CKvoUrlObject::GetUrl(out); }
    void SetUrlField(CKvoArray<CKvoString*>* urls) { SetUrl(urls); }
    virtual void SetDescription(CKvoString* text);
    virtual void GetDescription(CKvoString** out) { *out = m_description; }
    virtual void SetParameter(CKvoArray<CKvoString*>* parameter);
    virtual void GetParameter(CKvoArray<CKvoString*>** out) { *out = m_parameter; }

    // The pointer came over the children (true) or left them: the status
    // line shows the description, else url[0], else nothing; "" on leaving.
    virtual void PointerOver(bool over);
    // The button went up over the children: "#name" binds that Viewpoint of
    // the world, another url goes to the host.
    virtual void Activate();

    // An Anchor loads nothing itself.
    CKvoAsset* HandleUrlLoaded(CKvoString*, CKvoString*) override { return nullptr; }
    void HandleAssetLoaded(CKvoString*, CKvoAsset*) override {}

    CKvoTouchSensor* GetTouchSensor() const { return m_sensor; }

protected:
    CKvoString* m_description;
    CKvoArray<CKvoString*>* m_parameter;
    CKvoTouchSensor* m_sensor = nullptr;
    CKvoCallbackList m_descriptionChanged;
    CKvoCallbackList m_parameterChanged;
    CKvoCallbackList m_urlChanged;
};
