// The Scene Access Interface handles: execution contexts over a scene or a
// proto instance, node handles that buffer their changes until an event
// sink commits them, route handles, the SAI matrix, and the sink itself.
// Whoever asks for a handle (or a list of handles) owns what it gets.
#pragma once

#include <vector>

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_object.h"
#include "engine/core/matrix4.h"
#include "engine/core/point3.h"
#include "engine/core/rotation.h"
#include "engine/loader/kvo_symbols.h"

class cApplication;
class CKvoField;
class CKvoNode;
class CKvoProto;
class CKvoProtoSymbol;
class CKvoRoute;
class CKvoScene;
class CKvoSAINode;
class CKvoString;

// The profile and the components a scene names. The loader keeps neither,
// so the contexts answer none.
struct KVO_API CKvoProfileInfo {
    const char* name = nullptr;
};
struct KVO_API CKvoComponentInfo {
    const char* name = nullptr;
    int level = 0;
};

// The handles with changes waiting to be committed, each listed once and
// held with one reference while listed. Script nodes and the external
// browser are sinks.
class KVO_API CKvoSAINodeEventSink {
public:
    CKvoSAINodeEventSink() = default;
    virtual ~CKvoSAINodeEventSink();
    CKvoSAINodeEventSink(const CKvoSAINodeEventSink&) = delete;
    CKvoSAINodeEventSink& operator=(const CKvoSAINodeEventSink&) = delete;

    // Lists the handle (once) and takes a reference on it.
    virtual void NotifyNodeChanged(CKvoSAINode* handle);
    // Commits every listed handle in order and releases the list's
    // reference on it; the list itself is left as it is.
    virtual void CommitNodeChanges();
    // Empties the list without releasing anything.
    virtual void ClearNodeChangedList();
    virtual void FlushBuffer();
    // The node whose own handles commit at once (a Script node); none here.
    virtual CKvoNode* GetSinkNode() { return nullptr; }

    // Releases every listed handle, forgetting its pending changes, and
    // empties the list: what a failed script call leaves uncommitted.
    void DropNodeChanges();
    std::size_t GetChangedCount() const { return m_changedNodes.size(); }

protected:
    bool m_eventBuffering = true;
    std::vector<CKvoSAINode*> m_changedNodes;
};

// One node and a copy of each of its fields, in member order. A client's
// change to a field is buffered (each field once, in order of first change)
// until the sink commits it; a handle over the sink's own node commits at once.
class KVO_API CKvoSAINode : public CKvoObject {
    KVO_DECLARE_CLASS(CKvoSAINode)

public:
    CKvoSAINode();
    // Holds a reference on the node (unless told not to: the handle of a
    // node that owns the handle's owner).
    explicit CKvoSAINode(CKvoNode* node, bool holdNode = true);
    // Makes a new node of the record.
    explicit CKvoSAINode(CKvoClass* cls);
    ~CKvoSAINode() override;

    // The field of the member of that name, or null.
    virtual CKvoField* GetField(const char* name);
    // The handle's field of the member, or null. A field (inputOutput)
    // with a pending change answers that value; any other is first read
    // back from the node.
    virtual CKvoField* GetField(CKvoClassMember* member);
    // Reads every field back from the node.
    virtual void UpdateValues();
    // Forgets the pending changes.
    virtual void ClearChanges();
    // Commits the pending changes in order (under the handle's lock) and
    // forgets them when clear is true.
    virtual void CommitChanges(bool clear);

    CKvoNode* GetNode() const { return m_node; }
    CKvoClass* GetNodeClass() const { return m_nodeClass; }
    void SetSink(CKvoSAINodeEventSink* sink) { m_sink = sink; }
    CKvoSAINodeEventSink* GetSink() const { return m_sink; }
    std::size_t GetPendingCount();

protected:
    void InitFromClass();
    void HandleChange(CKvoField* field);
    static void CommitChange(CKvoNode* node, CKvoField* field);
    static void FieldChanged(CKvoObject* object, CKvoClassMember* member, void* value, void* userData);

    CKvoNode* m_node = nullptr;
    CKvoClass* m_nodeClass = nullptr;
    CKvoSAINodeEventSink* m_sink = nullptr;
    std::vector<CKvoField*> m_fields;
    std::vector<CKvoField*> m_changedFields;
    // Set while the handle reads fields back from its node (no change).
    bool m_refreshing = false;
    bool m_holdsNode = true;
};

class KVO_API CKvoSAIRoute : public CKvoObject {
    KVO_DECLARE_CLASS(CKvoSAIRoute)

public:
    // Holds one reference on each.
    CKvoSAIRoute(CKvoRoute* route, CKvoSAINode* from, CKvoSAINode* to);
    ~CKvoSAIRoute() override;
    CKvoRoute* GetRoute() const { return m_route; }
    CKvoSAINode* GetFrom() const { return m_from; }
    CKvoSAINode* GetTo() const { return m_to; }

private:
    CKvoRoute* m_route;
    CKvoSAINode* m_from;
    CKvoSAINode* m_to;
};

// A scene or proto instance seen from outside. Lookups answer new handles
// (with this context's sink) owned by the caller, or null.
class KVO_API CKvoExecutionContext : public CKvoObject {
    KVO_DECLARE_CLASS(CKvoExecutionContext)

public:
    CKvoExecutionContext(cApplication* app, CKvoProto* proto, CKvoSAINodeEventSink* sink);
    ~CKvoExecutionContext() override;

    virtual const char* GetSpecificationVersion();
    virtual eKvoX3DEncoding GetEncoding();
    virtual CKvoProfileInfo* GetProfile();
    virtual std::vector<CKvoComponentInfo*>* GetComponents();
    virtual const char* GetWorldURL();
    virtual CKvoSAINode* GetNode(const char* name);
    virtual CKvoSAINode* GetImportedNode(const char* name);
    virtual CKvoSAINode* CreateNode(const char* type);
    virtual CKvoSAINode* CreateProto(const char* name);
    virtual CKvoProtoSymbol* GetProtoDeclaration(const char* name);
    // A new array (freed with delete[]) of the declarations in table order.
    virtual void GetProtoDeclarations(int* count, CKvoProtoSymbol*** list);
    virtual std::vector<CKvoSAINode*>* GetRootNodes();
    virtual CKvoSAIRoute* AddRoute(CKvoSAINode* from, const char* fromEvent, CKvoSAINode* to, const char* toEvent);
    // Takes the route out of the context; it delivers nothing more.
    virtual void RemoveRoute(CKvoSAIRoute* route);
    virtual std::vector<CKvoSAIRoute*>* GetRoutes();
    virtual void SetApp(cApplication* app) { m_app = app; }
    virtual cApplication* GetApp() { return m_app; }
    virtual void SetProto(CKvoProto* proto) { m_proto = proto; }
    virtual CKvoProto* GetProto() { return m_proto; }
    virtual CKvoSAINodeEventSink* GetSink() { return m_sink; }

protected:
    // A new handle with this context's sink, for a node (null for none).
    CKvoSAINode* MakeHandle(CKvoNode* node);

    cApplication* m_app;
    CKvoProto* m_proto;
    CKvoSAINodeEventSink* m_sink;
};

class KVO_API CKvoSAIScene : public CKvoExecutionContext {
    KVO_DECLARE_CLASS(CKvoSAIScene)

public:
    CKvoSAIScene(cApplication* app, CKvoScene* scene, CKvoSAINodeEventSink* sink);
    // A scene made for the caller (createVrmlFromString, createVrmlFromUrl):
    // the handle takes over the caller's reference, so the new scene lives
    // as long as the handle.
    CKvoSAIScene(cApplication* app, CKvoScene* scene, CKvoSAINodeEventSink* sink, bool adoptScene);
    ~CKvoSAIScene() override;

    virtual CKvoString* GetMetaData(const char* name);
    virtual void SetMetaData(CKvoString* name, CKvoString* value);
    virtual CKvoSAINode* GetExportedNode(const char* name);
    virtual void AddRootNode(CKvoSAINode* node);
    virtual void RemoveRootNode(CKvoSAINode* node);
    virtual CKvoScene* GetScene();

private:
    CKvoScene* m_adopted = nullptr;
};

// The SAI's 4x4 matrix: sixteen floats in row order, row vectors multiplied
// on the left (elements 12, 13 and 14 are the translation).
class KVO_API CKvoSAIMatrix4 : public CKvoObject {
    KVO_DECLARE_CLASS(CKvoSAIMatrix4)

public:
    CKvoSAIMatrix4();
    // The identity overwritten by the first (at most sixteen) values.
    explicit CKvoSAIMatrix4(CKvoArray<double>* values);
    explicit CKvoSAIMatrix4(const matrix4& m);
    CKvoSAIMatrix4(const CKvoSAIMatrix4& other);
    ~CKvoSAIMatrix4() override;

    float& operator[](int index) { return m_m.m[index]; }
    float operator[](int index) const { return m_m.m[index]; }
    const matrix4& GetMatrix() const { return m_m; }

    // The composition of a Transform node's fields.
    void setTransform(const point3& translation, const sKvoRotation& rotation, const point3& scale,
                      const sKvoRotation& scaleOrientation, const point3& center);
    void getTransform(point3& translation, sKvoRotation& rotation, point3& scale) const;
    // New matrices, owned by the caller.
    CKvoSAIMatrix4* inverse() const;
    CKvoSAIMatrix4* transpose() const;
    CKvoSAIMatrix4* multLeft(const CKvoSAIMatrix4& m) const;
    CKvoSAIMatrix4* multRight(const CKvoSAIMatrix4& m) const;
    // v times the matrix as a row vector, the translation added.
    point3 multVecMatrix(const point3& v) const;
    point3 multMatrixVec(const point3& v) const;
    // A new string: the sixteen elements with "%g", ", " between them.
    CKvoString* toString() const;

private:
    matrix4 m_m;
};
