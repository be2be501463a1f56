// The Script node: it keeps its url, its two flags and the fields, events
// in and events out that the scene file declares on it. Each Script of a
// file is made through its own run-time class of the loader; running the
// script is the script engine's.
#pragma once

#include "engine/host/kvo_sai.h"
#include "engine/nodes/kvo_runtime_node.h"

class KVO_API CKvoScript : public CKvoRunTimeNode, public CKvoSAINodeEventSink {
public:
    static CKvoClass m_class;
    static CKvoClass* m_classdata;
    static CKvoClass* GetClassData() { return m_classdata; }
    static CKvoClassMember m_initdirectOutput;
    static CKvoClassMember m_initmustEvaluate;

    CKvoScript();
    ~CKvoScript() override;

    virtual void SetDirectOutput(bool value) { m_directOutput = value; }
    bool GetDirectOutput() const { return m_directOutput; }
    virtual void SetMustEvaluate(bool value) { m_mustEvaluate = value; }
    bool GetMustEvaluate() const { return m_mustEvaluate; }
    // Clears the changed state when it is set.
    void Update() override;
    // The script's own node: its handles commit at once.
    CKvoNode* GetSinkNode() override { return this; }

protected:
    CKvoClass* GetStaticClass() override { return m_classdata; }

    bool m_directOutput = false;
    bool m_mustEvaluate = false;
};
