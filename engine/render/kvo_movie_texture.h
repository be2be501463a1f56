// The MovieTexture node: a movie file played into a device texture that the
// texture base draws, and the sound track of the file when the node is the
// source of a Sound. Its timing is the media-source part, polled every frame
// by a hidden sensor once a player exists.
#pragma once

#include <string>

#include "engine/core/kvo_callback.h"
#include "engine/host/kvo_url_object.h"
#include "engine/nodes/kvo_texture.h"
#include "engine/render/kvo_media_fields.h"
#include "engine/render/kvo_media_source.h"

class KVO_API CKvoMovieTexture : public CKvoTexture, public CKvoMediaSource, public CKvoUrlObject {
    KVO_DECLARE_CLASS(CKvoMovieTexture)

public:
    CKvoMovieTexture();
    ~CKvoMovieTexture() override;

    static CKvoClassMember m_fieldloop;
    static CKvoClassMember m_fieldspeed;
    static CKvoClassMember m_fieldstartTime;
    static CKvoClassMember m_fieldstopTime;
    static CKvoClassMember m_fieldurl;
    static CKvoClassMember m_fieldresumeTime;
    static CKvoClassMember m_fieldpauseTime;
    static CKvoClassMember m_methodset_loop;
    static CKvoClassMember m_methodset_speed;
    static CKvoClassMember m_methodset_startTime;
    static CKvoClassMember m_methodset_stopTime;
    static CKvoClassMember m_methodset_url;
    static CKvoClassMember m_methodset_resumeTime;
    static CKvoClassMember m_methodset_pauseTime;
    static CKvoClassMember m_callbackduration_changed;
    static CKvoClassMember m_callbackisActive;
    static CKvoClassMember m_callbackloop_changed;
    static CKvoClassMember m_callbackspeed_changed;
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
    void SetSpeed(float speed);
    void GetSpeed(float* out) { *out = m_speed; }
    void SetUrlField(CKvoArray<CKvoString*>* urls);
    void GetUrlField(CKvoArray<CKvoString*>** out) { CKvoUrlObject::GetUrl(out); }
    KVO_MEDIA_TIME_FIELDS()

    // Makes the player of the loaded file for the node's parents: audio for
    // Sound parents, video for the others.
    virtual void CreatePlayer();
    CKvoMediaPlayer* GetPlayer() const { return m_player; }
    const std::string& GetLoadedFile() const { return m_fileName; }

    void Realize() override;
    void Update() override;
    void PreTraverse() override;
    void Traverse(CKvoUpdateVisitor* visitor) override;
    void PostTraverse() override;
    void AddParent(CKvoGroup* group) override;
    void SetBaseUrl(CKvoString* url) override { CKvoUrlObject::SetBaseUrl(url); }
    CKvoString* GetBaseUrl() override { return CKvoUrlObject::GetBaseUrl(); }
    bool GetInterface(int interfaceId, void** out) override;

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

    // The state bit that asks Update to make the player again.
    static constexpr std::uint32_t kRebuildPlayer = 1024;

protected:
    // The loaded file waits for a parent in a world: the node asks for the
    // player again and is updated once it is linked into the scene.
    void WaitForParent();

    float m_speed = 1.0f;
    float m_intensity = -1.0f;
    bool m_spatialize = false;
    std::string m_fileName;
    CKvoMediaPlayer* m_player = nullptr;
    CKvoListenerTracker m_listener;

    CKvoCallbackList m_durationChanged;
    CKvoCallbackList m_isActiveOut;
    CKvoCallbackList m_loopChanged;
    CKvoCallbackList m_speedChanged;
    CKvoCallbackList m_startTimeChanged;
    CKvoCallbackList m_stopTimeChanged;
    CKvoCallbackList m_urlChanged;
    CKvoCallbackList m_resumeTimeChanged;
    CKvoCallbackList m_pauseTimeChanged;
    CKvoCallbackList m_isPausedOut;
    CKvoCallbackList m_elapsedTimeChanged;
};
