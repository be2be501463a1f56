// Building string arrays from texts: the default values of MFString fields.
#pragma once

#include <initializer_list>

#include "engine/core/kvo_array.h"

// A new string array (one reference, the caller's) holding copies of the
// texts.
inline CKvoArray<CKvoString*>* KvoMakeStringArray(std::initializer_list<const char*> texts)
{
    auto* array = new CKvoArray<CKvoString*>(texts.size());
    for (const char* text : texts) {
        auto* s = new CKvoString(text);
        array->push_back(s);
        s->UnRef();
    }
    return array;
}
