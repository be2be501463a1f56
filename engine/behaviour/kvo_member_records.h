// Definitions of the static member records of the behaviour node classes,
// made from their typed operations: an inputOutput field with its set_
// input, an input, an output, and the class record whose table starts with
// the node base's metadata members.
#pragma once

#include "engine/core/kvo_object.h"
#include "engine/nodes/kvo_node.h"

// m_field<name> (getter Get<Name>(V*), setter Set<Name>) and m_methodset_<name>.
#define KVO_FIELD_RECORD(cls, name, Name, code, V)                                                                 \
    constinit CKvoClassMember cls::m_field##name = KvoFieldMember(                                                 \
        #name, code, &KvoGetterOf<static_cast<void (cls::*)(V*)>(&cls::Get##Name)>, &KvoSetterOf<&cls::Set##Name>); \
    constinit CKvoClassMember cls::m_methodset_##name =                                                            \
        KvoMethodMember("set_" #name, code, &KvoSetterOf<&cls::Set##Name>);
// m_method<name>, calling the operation fn.
#define KVO_EVENT_IN_RECORD(cls, name, fn, code)                                                                   \
    constinit CKvoClassMember cls::m_method##name = KvoMethodMember(#name, code, &KvoSetterOf<&cls::fn>);
// m_callback<name>, raised from the callback list member.
#define KVO_EVENT_OUT_RECORD(cls, name, code, list)                                                                \
    constinit CKvoClassMember cls::m_callback##name = KvoCallbackMember(#name, code, &KvoCallbackListOf<&cls::list>);
// The class record of cls (derived from base) with the node's metadata
// members and then the given ones.
#define KVO_NODE_CLASS_RECORD(cls, base, ...)                                                                      \
    namespace {                                                                                                    \
    CKvoClassMember* cls##Members[] = {&CKvoNode::m_fieldmetadata, &CKvoNode::m_methodset_metadata,                \
                                       &CKvoNode::m_callbackmetadata_changed, __VA_ARGS__};                        \
    }                                                                                                              \
    KVO_IMPLEMENT_CLASS(cls, base, &KvoCreate<cls>, cls##Members,                                                  \
                        static_cast<std::int32_t>(sizeof cls##Members / sizeof cls##Members[0]))
