// The Script node: node, url object and SAI event sink in one. When it is
// realized it takes its code inline from the first url entry
// ("ecmascript:", "javascript:", "vrmlscript:") or loads a ".es"/".js" file
// through its url list, and compiles it into its script context. Every input
// event then calls the script function of the same name with the value and
// the time stamp; what the script assigns to other nodes is committed when
// the outermost call returns.
#pragma once

#include <cstdint>

#include "engine/host/kvo_sai.h"
#include "engine/host/kvo_url_object.h"
#include "engine/nodes/kvo_runtime_node.h"

class CKvoScriptContext;

class KVO_API CKvoScript : public CKvoRunTimeNode, public CKvoUrlObject, public CKvoSAINodeEventSink {
public:
    static CKvoClass m_class;
    static CKvoClass* m_classdata;
    static CKvoClass* GetClassData() { return m_classdata; }
    static CKvoClassMember m_initdirectOutput;
    static CKvoClassMember m_initmustEvaluate;
    static CKvoClassMember m_methodset_directOutput;
    static CKvoClassMember m_methodset_mustEvaluate;
    static CKvoClassMember m_callbackdirectOutput_changed;
    static CKvoClassMember m_callbackmustEvaluate_changed;

    // Nested calls in progress on one node beyond which a call fails.
    static constexpr int kMaxCallDepth = 32;
    // Steps one call of a script function may take.
    static constexpr std::uint64_t kStepBudget = 100000000;

    CKvoScript();
    ~CKvoScript() override;

    virtual void SetDirectOutput(bool value);
    bool GetDirectOutput() const { return m_directOutput; }
    virtual void SetMustEvaluate(bool value);
    bool GetMustEvaluate() const { return m_mustEvaluate; }
    // Clears the changed state when it is set.
    void Update() override;
    void Realize() override;

    void SetValue(CKvoClassMember* member, void* value) override;
    void GetValue(CKvoClassMember* member, void* value) override;
    void CallMethod(CKvoClassMember* member, void* value) override;

    // The url is the node's and the url object's.
    void SetUrl(CKvoArray<CKvoString*>* url) override;
    void GetUrl(CKvoArray<CKvoString*>** out) override { CKvoRunTimeNode::GetUrl(out); }
    void SetBaseUrl(CKvoString* url) override { CKvoUrlObject::SetBaseUrl(url); }
    CKvoString* GetBaseUrl() override { return CKvoUrlObject::GetBaseUrl(); }
    bool GetInterface(int interfaceId, void** out) override;

    // The script's own node: its handles commit at once.
    CKvoNode* GetSinkNode() override { return this; }

    virtual bool IsInlineScript();
    virtual void ScriptFileLoaded(const char* localPath);
    virtual void LoadInlineScript();
    // Calls the function; batch commits (or, after a failure, drops) the
    // changes the call buffered. Throws CKvoScriptMethodError for a call
    // nested too deep, to the outermost call, which reports it.
    virtual void CallScriptFunction(const char* name, eValueType type, void* value, double time, bool batch);
    virtual void CallScriptFunctionNow(const char* name, eValueType type, void* value, bool batch);
    virtual void ClearContext();
    virtual void SetScriptClass(CKvoClass* cls) { SetRunTimeClass(cls); }
    virtual CKvoClass* GetScriptClass() { return m_runTimeClass; }

    CKvoScriptContext* GetContext() const { return m_context; }
    int GetCallDepth() const { return m_callDepth; }

    CKvoAsset* HandleUrlLoaded(CKvoString* url, CKvoString* localFile) override;
    void HandleAssetLoaded(CKvoString*, CKvoAsset*) override {}
    CKvoRefObject* GetRequestKeeper() override { return this; }

protected:
    CKvoClass* GetStaticClass() override { return m_classdata; }

private:
    void MakeContext(const char* source, bool fromFile);
    cApplication* GetApp();
    // Calls the function and reports what fails: the body of both calls.
    void CallNow(const char* name, eValueType type, void* value, double time, bool batch);

    bool m_directOutput = false;
    bool m_mustEvaluate = false;
    CKvoCallbackList m_directOutputChanged;
    CKvoCallbackList m_mustEvaluateChanged;
    CKvoScriptContext* m_context = nullptr;
    std::int32_t m_callDepth = 0;
    bool m_codeChosen = false;
};
