// The timing fields that MovieTexture and AudioClip keep in their
// media-source part: typed wrappers for the member records, and the records.
#pragma once

#include "engine/core/kvo_object.h"

// Inside the class: the wrappers of loop, startTime, stopTime, resumeTime
// and pauseTime, which only store.
#define KVO_MEDIA_TIME_FIELDS()                                                                    \
    void SetLoopField(bool v) { CKvoMediaSource::SetLoop(v); }                                     \
    void GetLoopField(bool* v) { CKvoMediaSource::GetLoop(v); }                                    \
    void SetStartTimeField(double v) { CKvoMediaSource::SetStartTime(v); }                         \
    void GetStartTimeField(double* v) { CKvoMediaSource::GetStartTime(v); }                        \
    void SetStopTimeField(double v) { CKvoMediaSource::SetStopTime(v); }                           \
    void GetStopTimeField(double* v) { CKvoMediaSource::GetStopTime(v); }                          \
    void SetResumeTimeField(double v) { CKvoMediaSource::SetResumeTime(v); }                       \
    void GetResumeTimeField(double* v) { CKvoMediaSource::GetResumeTime(v); }                      \
    void SetPauseTimeField(double v) { CKvoMediaSource::SetPauseTime(v); }                         \
    void GetPauseTimeField(double* v) { CKvoMediaSource::GetPauseTime(v); }

// m_field<name> and m_methodset_<name> through Get<Fn> and Set<Fn>.
#define KVO_MEDIA_FIELD_RECORD(cls, name, Fn, code)                                                \
    constinit CKvoClassMember cls::m_field##name =                                                 \
        KvoFieldMember(#name, code, &KvoGetterOf<&cls::Get##Fn>, &KvoSetterOf<&cls::Set##Fn>);     \
    constinit CKvoClassMember cls::m_methodset_##name =                                            \
        KvoMethodMember("set_" #name, code, &KvoSetterOf<&cls::Set##Fn>);
#define KVO_MEDIA_EVENT_OUT_RECORD(cls, name, code, list)                                          \
    constinit CKvoClassMember cls::m_callback##name =                                              \
        KvoCallbackMember(#name, code, &KvoCallbackListOf<&cls::list>);
