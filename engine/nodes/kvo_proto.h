// The node that a PROTO instance becomes: a group whose children are the body
// made for this instance. Its interface members are forwarded along the IS
// links recorded in the body; it owns the body's DEF table and routes.
#pragma once

#include <list>
#include <vector>

#include "engine/nodes/kvo_group.h"

class cApplication;
class CKvoField;
class CKvoProtoSymbol;
class CKvoRoute;

class KVO_API CKvoProto : public CKvoGroup {
public:
    static CKvoClass m_class;
    static CKvoClass* m_classdata;
    static CKvoClass* GetClassData() { return m_classdata; }
    // The run-time class of the symbol that made the instance, else this record.
    CKvoClass* GetClass() override;

public:
    struct ISLink {
        CKvoNode* node;
        CKvoClassMember* member;
    };
    using ISLinkList = std::vector<ISLink, CKvoAllocator<ISLink>>;
    struct EventOutEntry {
        std::intptr_t index;
        CKvoCallbackList callbacks;
    };
    struct Forwarding {
        CKvoProto* instance;
        CKvoClassMember* member;
        // The inner node's listener, removed when the instance goes.
        CKvoNode* node;
        CKvoClassMember* nodeMember;
        CKvoCallback* callback;
    };

    CKvoProto();
    ~CKvoProto() override;

    CKvoCallback* AddCallback(CKvoClassMember* member, KvoCallbackFunction function, void* userData) override;
    void RemoveCallback(CKvoClassMember* member, CKvoCallback* callback) override;
    void CallCallbacks(CKvoClassMember* member, void* value) override;
    void SetValue(CKvoClassMember* member, void* value) override;
    void GetValue(CKvoClassMember* member, void* value) override;
    void CallMethod(CKvoClassMember* member, void* value) override;
    void Realize() override;
    CKvoProto* GetProtoContext() override;
    CKvoNode* GetImplementation() override;
    void SetBaseUrl(CKvoString* url) override;
    CKvoString* GetBaseUrl() override;
    // The body is set by SetBody only.
    void SetChildren(CKvoArray<CKvoNode*>* nodes) override;

    virtual void InitISLinks(int count);
    virtual void SetDefCount(int count);
    virtual void AddInterfaceEventOut(CKvoClassMember* member);
    virtual EventOutEntry* FindInterfaceEventOut(const CKvoClassMember* member);
    virtual ISLinkList* GetISLinks(const CKvoClassMember* member);
    virtual void AddIS(CKvoClassMember* interfaceMember, CKvoNode* node, CKvoClassMember* nodeMember);
    virtual void ForwardEventOut(CKvoClassMember* interfaceMember, CKvoNode* node, CKvoClassMember* nodeMember);
    virtual void HandleInnerEventOut(CKvoClassMember* interfaceMember, void* value);
    virtual void SetBody(CKvoArray<CKvoNode*>* nodes);
    virtual void SetImplementationNode(CKvoNode* node);
    virtual void SetInitialValue(CKvoClassMember* member, void* value);
    virtual CKvoRoute* FindRoute(CKvoNode* source, CKvoClassMember* eventOut, CKvoNode* target,
                                 CKvoClassMember* eventIn);
    virtual void SetDefNode(CKvoNode* node, int index);
    virtual CKvoNode* GetDefNode(int index);
    virtual CKvoNode* GetNamedNode(const char* name);
    // A new array of the children, with a reference for the caller.
    virtual CKvoArray<CKvoNode*>* GetRootNodes();
    // A new node (owned by the caller) of a type known in this scope, or null.
    virtual CKvoNode* CreateNode(const char* typeName);
    virtual void FinishInstance();
    virtual CKvoRoute* AddRouteByName(cApplication* app, CKvoNode* source, const char* eventOut, CKvoNode* target,
                                      const char* eventIn);
    virtual CKvoRoute* AddRoute(cApplication* app, CKvoNode* source, CKvoClassMember* eventOut, CKvoNode* target,
                                CKvoClassMember* eventIn);
    virtual void RemoveRoute(CKvoRoute* route);
    virtual void DeleteRouteByName(CKvoNode* source, const char* eventOut, CKvoNode* target, const char* eventIn);
    virtual void DeleteRoute(CKvoNode* source, CKvoClassMember* eventOut, CKvoNode* target, CKvoClassMember* eventIn);
    virtual const char* GetSpecificationVersion();
    virtual int GetEncoding();
    virtual const char* GetWorldURL();
    virtual void GetBodyNodes(CKvoArray<CKvoNode*>** out);
    virtual void SetProtoSymbol(CKvoProtoSymbol* symbol);
    virtual CKvoProtoSymbol* GetProtoSymbol();

    bool IsFinished() const { return m_finished; }
    int GetRouteCount() const { return static_cast<int>(m_routes.size()); }
    // The routes of this scope in the order they were made.
    CKvoRoute* GetRoute(int index) const { return m_routes[static_cast<std::size_t>(index)]; }

protected:
    // Applies one value by the member's kind.
    void Apply(CKvoClassMember* member, void* value);
    static void InnerEventOut(CKvoObject* object, CKvoClassMember* member, void* value, void* userData);
    std::intptr_t MemberIndex(const CKvoClassMember* member) const;

    CKvoProtoSymbol* m_protoSymbol = nullptr;
    CKvoNode* m_implementation = nullptr;
    bool m_finished = false;
    std::vector<CKvoField*, CKvoAllocator<CKvoField*>> m_queued;
    std::vector<CKvoField*, CKvoAllocator<CKvoField*>> m_queuedInitial;
    std::vector<CKvoClassMember*, CKvoAllocator<CKvoClassMember*>> m_queuedMembers;
    std::vector<CKvoClassMember*, CKvoAllocator<CKvoClassMember*>> m_queuedInitialMembers;
    std::list<EventOutEntry, CKvoAllocator<EventOutEntry>> m_eventOuts;
    std::vector<ISLinkList, CKvoAllocator<ISLinkList>> m_isLinks;
    std::list<Forwarding, CKvoAllocator<Forwarding>> m_forwarding;
    std::vector<CKvoNode*, CKvoAllocator<CKvoNode*>> m_defNodes;
    std::vector<CKvoRoute*, CKvoAllocator<CKvoRoute*>> m_routes;
    CKvoString* m_protoBaseUrl = nullptr;
};
