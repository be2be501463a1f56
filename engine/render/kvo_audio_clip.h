// The AudioClip node: a sound file that a Sound plays and places in space.
// Urls ending in "wav" (in any case), and urls of four characters or fewer,
// play through the sound layer as a static buffer (CKvoWaveSound); every
// other file through a media player with audio only. Nothing is fetched
// without a sound device.
#pragma once

#include <string>

#include "engine/core/kvo_callback.h"
#include "engine/host/kvo_url_object.h"
#include "engine/nodes/kvo_node.h"
#include "engine/render/kvo_media_fields.h"
#include "engine/render/kvo_media_source.h"

class CKvoWaveSound;

class KVO_API CKvoAudioClip : public CKvoNode, public CKvoMediaSource, public CKvoUrlObject {
    KVO_DECLARE_CLASS(CKvoAudioClip)

public:
    CKvoAudioClip();
    ~CKvoAudioClip() override;

    static CKvoClassMember m_fielddescription;
    static CKvoClassMember m_fieldloop;
    static CKvoClassMember m_fieldpitch;
    static CKvoClassMember m_fieldstartTime;
    static CKvoClassMember m_fieldstopTime;
    static CKvoClassMember m_fieldurl;
    static CKvoClassMember m_fieldresumeTime;
    static CKvoClassMember m_fieldpauseTime;
    static CKvoClassMember m_methodset_description;
    static CKvoClassMember m_methodset_loop;
    static CKvoClassMember m_methodset_pitch;
    static CKvoClassMember m_methodset_startTime;
    static CKvoClassMember m_methodset_stopTime;
    static CKvoClassMember m_methodset_url;
    static CKvoClassMember m_methodset_resumeTime;
    static CKvoClassMember m_methodset_pauseTime;
    static CKvoClassMember m_callbackdescription_changed;
    static CKvoClassMember m_callbackduration_changed;
    static CKvoClassMember m_callbackisActive;
    static CKvoClassMember m_callbackloop_changed;
    static CKvoClassMember m_callbackpitch_changed;
    static CKvoClassMember m_callbackstartTime_changed;
    static CKvoClassMember m_callbackstopTime_changed;
    static CKvoClassMember m_callbackurl_changed;
    static CKvoClassMember m_callbackresumeTime_changed;
    static CKvoClassMember m_callbackpauseTime_changed;
    static CKvoClassMember m_callbackisPaused;
    static CKvoClassMember m_callbackelapsedTime_changed;

    // What the Sound pushes: stored, marks the node changed.
    virtual void SetIntensity(float intensity);
    float GetIntensity() const { return m_intensity; }

    void SetDescription(CKvoString* text);
    void GetDescription(CKvoString** out) { *out = m_description; }
    void SetPitch(float pitch);
    void GetPitch(float* out) { *out = m_pitch; }
    void SetUrlField(CKvoArray<CKvoString*>* urls);
    void GetUrlField(CKvoArray<CKvoString*>** out) { CKvoUrlObject::GetUrl(out); }
    KVO_MEDIA_TIME_FIELDS()

    // Whether the first url takes the player path (longer than four
    // characters and not ending in "wav" in any case).
    static bool IsPlayerUrl(const char* url);
    bool IsNotWav() const { return m_notWav; }
    bool IsSpatialized() const { return m_spatialize; }

    // Makes the player or the wave sound of the loaded file; false when
    // neither results.
    virtual bool CreatePlayer();
    CKvoWaveSound* GetWaveSound() const { return m_waveSound; }
    CKvoMediaPlayer* GetPlayer() const { return m_player; }
    CKvoListenerTracker& GetListener() { return m_listener; }

    void Realize() override;
    void Update() override;
    void PreTraverse() override;
    void Traverse(CKvoUpdateVisitor* visitor) override;
    void PostTraverse() override;
    void SetBaseUrl(CKvoString* url) override { CKvoUrlObject::SetBaseUrl(url); }
    CKvoString* GetBaseUrl() override { return CKvoUrlObject::GetBaseUrl(); }
    bool GetInterface(int interfaceId, void** out) override;

    // The media hooks.
    void Start(double offset) override;
    void Stop() override;
    void SetIsActive(bool active) override;
    void Resume() override;
    void Pause() override;
    void SetIsPaused(bool paused) override;
    void SetDuration(double duration) override;
    void Tick(double time) override;
    void SetElapsedTime(double elapsed) override;
    void Cue() override;
    void NormalizeStopAndResumeTimes() override;
    void DetachPlayer() override;

    CKvoAsset* HandleUrlLoaded(CKvoString* url, CKvoString* localFile) override;
    void HandleAssetLoaded(CKvoString*, CKvoAsset*) override {}

protected:
    CKvoString* m_description = nullptr;
    float m_pitch = 1.0f;
    float m_intensity = -1.0f;
    bool m_notWav = false;
    bool m_spatialize = false;
    bool m_inUpdate = false;
    // The local file of the loaded url, until a player is made of it.
    std::string m_fileName;
    CKvoMediaPlayer* m_player = nullptr;
    CKvoWaveSound* m_waveSound = nullptr;
    CKvoListenerTracker m_listener;

    CKvoCallbackList m_descriptionChanged;
    CKvoCallbackList m_durationChanged;
    CKvoCallbackList m_isActiveOut;
    CKvoCallbackList m_loopChanged;
    CKvoCallbackList m_pitchChanged;
    CKvoCallbackList m_startTimeChanged;
    CKvoCallbackList m_stopTimeChanged;
    CKvoCallbackList m_urlChanged;
    CKvoCallbackList m_resumeTimeChanged;
    CKvoCallbackList m_pauseTimeChanged;
    CKvoCallbackList m_isPausedOut;
    CKvoCallbackList m_elapsedTimeChanged;
};
