// The url-bearing part of objects that load files by URL (Inline, the
// EXTERNPROTO declarations, textures, sounds ...): its url list and base URL,
// the load call, and the engine's one set of URL rules.
//
// Until the file manager and its network thread exist, Load finds local
// files itself, on the caller's thread: each url of the list in turn is made
// full against the base URL, and the first one that names a readable local
// file is handed to HandleUrlLoaded. Web URLs are not fetched yet; a world
// loaded from the web reads no local file.
#pragma once

#include <string>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_array.h"
#include "engine/core/kvo_export.h"
#include "engine/core/kvo_string.h"

class cApplication;

// A fetched item as its loader made it: a name (referenced), a kind and the
// loader's data (a scene symbol for the scene loader's assets).
class KVO_API CKvoAsset : public CKvoAllocated {
public:
    CKvoAsset(CKvoString* name, int kind, void* data);
    virtual ~CKvoAsset();
    virtual void SetKind(int kind) { m_kind = kind; }
    virtual CKvoString* GetName() { return m_name; }
    virtual void SetData(void* data) { m_data = data; }
    virtual void* GetData() { return m_data; }
    int GetKind() const { return m_kind; }

private:
    CKvoString* m_name;
    int m_kind;
    void* m_data;
};

class KVO_API CKvoUrlObject {
public:
    CKvoUrlObject() = default;
    CKvoUrlObject(const CKvoUrlObject&) = delete;
    CKvoUrlObject& operator=(const CKvoUrlObject&) = delete;

    // Does nothing with an empty list; otherwise loads the first url of the
    // list that can be had (see above).
    virtual void Load(cApplication* app, bool streamable);
    // The file of a url is ready: HandleUrlLoaded makes its asset.
    virtual CKvoAsset* urlLoadedHandler(CKvoString* url, CKvoString* localFile);
    virtual void urlLoadedHandler(CKvoString* url, CKvoAsset* asset);
    virtual void urlProgressHandler(float) {}
    virtual void HandleAssetLoaded(CKvoString* url, CKvoAsset* asset) = 0;
    virtual CKvoAsset* HandleUrlLoaded(CKvoString* url, CKvoString* localFile) = 0;
    virtual ~CKvoUrlObject();

    // Each keeps a reference on what it stores and drops the old one.
    virtual void SetUrl(CKvoArray<CKvoString*>* urls);
    virtual void GetUrl(CKvoArray<CKvoString*>** urls) { *urls = m_urls; }
    virtual CKvoArray<CKvoString*>* GetUrl() { return m_urls; }
    virtual void SetBaseUrl(CKvoString* baseUrl);
    virtual CKvoString* GetBaseUrl() { return m_baseUrl; }

    // URL rules.
    static bool IsWebPath(const char* url);      // "http://" or "ftp://", any case
    static bool IsLocalFile(const char* url);    // "file:", any case, or a drive letter
    static bool IsRelativePath(const char* url); // neither of the two
    static bool IsRootedPath(const char* url);   // starts with '/' or '\'
    // The scheme and host part of a web URL; the whole URL without a separator.
    static std::string ComputeRootedUrl(const char* url);
    // The folder of a URL or path, '\' written as '/', ending in '/'; empty
    // without a separator.
    static std::string ComputeBaseUrl(const char* url);
    // A url made full against a base, cut at its first '#'.
    static std::string ComputeFullName(const char* url, const char* base);
    // The local file a full url names ("file:" and its slashes dropped, %XX
    // escapes decoded, '\' as '/'); empty for a web URL.
    static std::string LocalFileOf(const std::string& fullName);

private:
    CKvoArray<CKvoString*>* m_urls = nullptr;
    CKvoString* m_baseUrl = nullptr;
};
