// The common base of the scene readers (classic encoding and X3D XML): it
// builds into one loader and tells the loader's messages their line.
#pragma once

#include "engine/core/kvo_allocator.h"

class CKvoFileLoader;

class KVO_API CKvoSceneReader : public CKvoAllocated {
public:
    explicit CKvoSceneReader(CKvoFileLoader* loader) : m_loader(loader) {}
    CKvoSceneReader(const CKvoSceneReader&) = delete;
    CKvoSceneReader& operator=(const CKvoSceneReader&) = delete;

    // Forwards to the loader's console.
    virtual void WriteToConsole(const char* text);
    virtual ~CKvoSceneReader() = default;
    // Reads a path (fromFile) or a text; answers 0 on success, 1 on failure.
    virtual int Load(const char* source, bool fromFile) = 0;
    // The 1-based line being read.
    virtual int GetLineNumber() = 0;

    CKvoFileLoader* GetLoader() const { return m_loader; }

protected:
    CKvoFileLoader* m_loader;
};
