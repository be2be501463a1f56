/*
 * Loads a sound file, turns it into either a media player or a wave sound, and drives that object
 * through playback, volume and placement. Realize starts the load, HandleUrlLoaded stores the
 * local file name and CreatePlayer makes the object, after which the media hooks, Update and
 * Traverse act on it. CreatePlayer makes at most one of m_player and m_waveSound, chosen by
 * m_notWav, so the code that uses them tests the pointers and copes with neither being there.
 */
#include "engine/render/kvo_audio_clip.h"

#include <strings.h>

#include <cstring>

#include "engine/core/kvo_string.h"
#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_proto.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/nodes/kvo_view_sensors.h"
#include "engine/render/kvo_sound.h"
#include "engine/render/kvo_sound_layer.h"

constinit CKvoClassMember CKvoAudioClip::m_fielddescription =
    KvoFieldMember("description", eSFString, &KvoGetterOf<&CKvoAudioClip::GetDescription>,
                   &KvoSetterOf<&CKvoAudioClip::SetDescription>);
constinit CKvoClassMember CKvoAudioClip::m_methodset_description =
    KvoMethodMember("set_description", eSFString, &KvoSetterOf<&CKvoAudioClip::SetDescription>);
// Each of these lines has to supply both the m_field and the m_methodset record of its field,
// since the member table lists both and nothing else in this file defines them.
KVO_MEDIA_FIELD_RECORD(CKvoAudioClip, loop, LoopField, eSFBool)
KVO_MEDIA_FIELD_RECORD(CKvoAudioClip, pitch, Pitch, eSFFloat)
KVO_MEDIA_FIELD_RECORD(CKvoAudioClip, startTime, StartTimeField, eSFTime)
KVO_MEDIA_FIELD_RECORD(CKvoAudioClip, stopTime, StopTimeField, eSFTime)
KVO_MEDIA_FIELD_RECORD(CKvoAudioClip, url, UrlField, eMFString)
KVO_MEDIA_FIELD_RECORD(CKvoAudioClip, resumeTime, ResumeTimeField, eSFTime)
KVO_MEDIA_FIELD_RECORD(CKvoAudioClip, pauseTime, PauseTimeField, eSFTime)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoAudioClip, description_changed, eSFString, m_descriptionChanged)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoAudioClip, duration_changed, eSFTime, m_durationChanged)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoAudioClip, isActive, eSFBool, m_isActiveOut)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoAudioClip, loop_changed, eSFBool, m_loopChanged)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoAudioClip, pitch_changed, eSFFloat, m_pitchChanged)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoAudioClip, startTime_changed, eSFTime, m_startTimeChanged)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoAudioClip, stopTime_changed, eSFTime, m_stopTimeChanged)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoAudioClip, url_changed, eMFString, m_urlChanged)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoAudioClip, resumeTime_changed, eSFTime, m_resumeTimeChanged)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoAudioClip, pauseTime_changed, eSFTime, m_pauseTimeChanged)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoAudioClip, isPaused, eSFBool, m_isPausedOut)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoAudioClip, elapsedTime_changed, eSFTime, m_elapsedTimeChanged)

namespace {
CKvoClassMember* audioClipMembers[] = {
    &CKvoNode::m_fieldmetadata, &CKvoNode::m_methodset_metadata, &CKvoNode::m_callbackmetadata_changed,
    &CKvoAudioClip::m_fielddescription, &CKvoAudioClip::m_fieldloop, &CKvoAudioClip::m_fieldpitch,
    &CKvoAudioClip::m_fieldstartTime, &CKvoAudioClip::m_fieldstopTime, &CKvoAudioClip::m_fieldurl,
    &CKvoAudioClip::m_fieldresumeTime, &CKvoAudioClip::m_fieldpauseTime, &CKvoAudioClip::m_methodset_description,
    &CKvoAudioClip::m_methodset_loop, &CKvoAudioClip::m_methodset_pitch, &CKvoAudioClip::m_methodset_startTime,
    &CKvoAudioClip::m_methodset_stopTime, &CKvoAudioClip::m_methodset_url, &CKvoAudioClip::m_methodset_resumeTime,
    &CKvoAudioClip::m_methodset_pauseTime, &CKvoAudioClip::m_callbackdescription_changed,
    &CKvoAudioClip::m_callbackduration_changed, &CKvoAudioClip::m_callbackisActive,
    &CKvoAudioClip::m_callbackloop_changed, &CKvoAudioClip::m_callbackpitch_changed,
    &CKvoAudioClip::m_callbackstartTime_changed, &CKvoAudioClip::m_callbackstopTime_changed,
    &CKvoAudioClip::m_callbackurl_changed, &CKvoAudioClip::m_callbackresumeTime_changed,
    &CKvoAudioClip::m_callbackpauseTime_changed, &CKvoAudioClip::m_callbackisPaused,
    &CKvoAudioClip::m_callbackelapsedTime_changed};
} // namespace

KVO_IMPLEMENT_CLASS(CKvoAudioClip, CKvoNode, &KvoCreate<CKvoAudioClip>, audioClipMembers,
                    static_cast<std::int32_t>(sizeof audioClipMembers / sizeof audioClipMembers[0]))

CKvoAudioClip::CKvoAudioClip() : m_listener(this) {}

CKvoAudioClip::~CKvoAudioClip()
{
    // No load may call into the node once its destruction began.
    CancelLoads();
    delete m_player;
    m_player = nullptr;
    delete m_waveSound;
    m_waveSound = nullptr;
    if (m_description)
        m_description->UnRef();
}

bool CKvoAudioClip::IsPlayerUrl(const char* url)
{
    const std::size_t n = url ? std::strlen(url) : 0;
    // For example "a.mp3" (five characters) takes the player path, "song.WAV" does not, and ".mp3"
    // does not because it has only four. The length test also keeps url + n - 3 inside the text,
    // and null counts as length 0.
    return n > 4 && strcasecmp(url + n - 3, "wav") != 0;
}

void CKvoAudioClip::SetDescription(CKvoString* text)
{
    // Null is accepted and clears the text. The new text is referenced before the old one is
    // released, so setting the same text again keeps it alive.
    if (text)
        text->Ref();
    if (m_description)
        m_description->UnRef();
    m_description = text;
}

void CKvoAudioClip::SetPitch(float pitch)
{
    m_pitch = pitch;
    SetChanged();
}

void CKvoAudioClip::SetIntensity(float intensity)
{
    m_intensity = intensity;
    SetChanged();
}

void CKvoAudioClip::SetUrlField(CKvoArray<CKvoString*>* urls)
{
    CKvoUrlObject::SetUrl(urls);
    SetChanged();
    // The array is read back after SetUrl, so the choice and the callbacks work on what the node
    // now holds. Only the first url decides the path; a null or empty array, or a null first
    // entry, gives false.
    CKvoArray<CKvoString*>* value = CKvoUrlObject::GetUrl();
    m_notWav = value && !value->empty() && (*value)[0] && IsPlayerUrl((*value)[0]->GetBuf());
    m_urlChanged.CallCallbacks(&value);
}

bool CKvoAudioClip::GetInterface(int interfaceId, void** out)
{
    if (!out)
        return false;
    // The cast matters: the class has several bases, so each interface lies at its own place
    // within the node, and a void pointer can no longer be adjusted by the caller.
    if (interfaceId == kKvoUrlObjectInterface) {
        *out = static_cast<CKvoUrlObject*>(this);
        return true;
    }
    if (interfaceId == kKvoMediaSourceInterface) {
        *out = static_cast<CKvoMediaSource*>(this);
        return true;
    }
    return false;
}

void CKvoAudioClip::Realize()
{
    CKvoWorld* world = GetWorld();
    if (!world)
        return;
    cApplication* app = world->GetApp();
    // A base url already set wins. Otherwise it comes from the CKvoProto context or, without one,
    // from the containing scene, and it has to be in place before Load.
    if (!CKvoUrlObject::GetBaseUrl()) {
        CKvoProto* context = GetProtoContext();
        if (!context)
            context = GetContainingScene();
        if (CKvoString* base = context ? context->GetBaseUrl() : nullptr) {
            CKvoUrlObject::SetBaseUrl(base);
            base->UnRef();
        }
    }
    // Without a sound device nothing is fetched.
    cSoundLayer* sound = app ? app->GetSound() : nullptr;
    if (sound && sound->GetDevice())
        Load(app, m_notWav);
    CKvoNode::Realize();
    // The listener's sensor is a member of the clip, so realizing and each traversal step are
    // forwarded to it by hand.
    m_listener.GetSensor()->Realize();
    ClearChanged();
}

CKvoAsset* CKvoAudioClip::HandleUrlLoaded(CKvoString*, CKvoString* localFile)
{
    CKvoWorld* world = GetWorld();
    // If the lock is refused, the load is given up and no player is made. The lock covers
    // m_fileName, which Update also reads, and is released before CreatePlayer because that takes
    // it again itself.
    if (world && !LockForLoad(world))
        return nullptr;
    m_fileName = localFile ? localFile->GetBuf() : "";
    if (world)
        world->Unlock();
    CreatePlayer();
    return nullptr;
}

bool CKvoAudioClip::CreatePlayer()
{
    ClearStateBits(2);
    delete m_player;
    m_player = nullptr;
    delete m_waveSound;
    m_waveSound = nullptr;
    CKvoWorld* world = GetWorld();
    if (!world)
        return false;
    cApplication* app = world->GetApp();
    // The name is copied into a counted string, and the clip drops its own reference right after
    // the creation step. m_fileName is then emptied so that Update does not build the player a
    // second time.
    auto* name = new CKvoString(m_fileName.c_str());
    if (m_notWav)
        m_player = CKvoMediaPlayer::Create(this, app ? app->GetDevice() : nullptr, world, name, true, false,
                                           &m_audioSensors);
    else
        m_waveSound = new CKvoWaveSound(app, name->GetBuf());
    name->UnRef();
    m_fileName.clear();
    if (!m_player && !m_waveSound)
        return false;
    world->Lock();
    SetMediaDuration(m_player ? m_player->GetDuration() : m_waveSound->GetDuration());
    SetClock(app ? app->GetClock() : nullptr);
    CreateMediaSensor(this);
    SetChanged();
    SetRealizeDirty();
    CKvoNode* parent = GetParent();
    // Read from the Sound once per created player, so a later change of its flag shows only when
    // CreatePlayer runs again. Under any other parent the old value stays.
    if (parent && KvoIsNodeOf(parent, CKvoSound::GetClassData()))
        m_spatialize = static_cast<CKvoSound*>(parent->GetImplementation())->GetSpatialize();
    world->Unlock();
    return true;
}

void CKvoAudioClip::Update()
{
    ClearChanged();
    // The base version is named explicitly: the clip's own override calls Update, so a plain call
    // would recurse without end.
    CKvoTimeDependent::NormalizeStopAndResumeTimes();
    if (!m_fileName.empty() && TestStateBits(2))
        CreatePlayer();
    // -1 is the initial value and stands for no intensity set yet, so the volume is left alone
    // until then.
    if (m_intensity != -1.0f) {
        if (m_player)
            m_player->SetVolume(m_intensity);
        if (m_waveSound)
            m_waveSound->SetVolume(m_intensity);
    }
}

void CKvoAudioClip::NormalizeStopAndResumeTimes()
{
    Update();
}

void CKvoAudioClip::PreTraverse()
{
    CKvoNode::PreTraverse();
    m_listener.GetSensor()->PreTraverse();
}

void CKvoAudioClip::PostTraverse()
{
    CKvoNode::PostTraverse();
    m_listener.GetSensor()->PostTraverse();
}

void CKvoAudioClip::Traverse(CKvoUpdateVisitor* visitor)
{
    if (m_mediaSensor)
        m_mediaSensor->Traverse(visitor);
    m_listener.GetSensor()->Traverse(visitor);
    if (m_spatialize) {
        // These values stay when the parent is not a Sound: at the origin, facing along +z, with
        // distances 1 and 10.
        point3 location(0, 0, 0), direction(0, 0, 1);
        float minDistance = 1.0f, maxDistance = 10.0f;
        CKvoNode* parent = GetParent();
        if (parent && KvoIsNodeOf(parent, CKvoSound::GetClassData())) {
            auto* sound = static_cast<CKvoSound*>(parent->GetImplementation());
            location = sound->GetLocationValue();
            direction = sound->GetDirectionValue();
            minDistance = sound->GetMinFrontValue();
            maxDistance = sound->GetMaxFrontValue();
        }
        const sKvoSpatialPlacement place =
            KvoPlaceSound(visitor, m_listener, location, direction, minDistance, maxDistance, true);
        if (m_player) {
            m_player->SetSourcePosition(place.location);
            m_player->SetSourceDirection(place.direction);
            m_player->SetMinDistance(place.minDistance);
            m_player->SetMaxDistance(place.maxDistance);
            m_player->SetListenerPosition(place.listener);
            m_player->SetListenerOrientation(place.front, place.top);
            m_player->CommitSettings();
        } else if (m_waveSound) {
            m_waveSound->SetPosition(place.location);
            m_waveSound->SetConeOrientation(place.direction);
            m_waveSound->SetMinDistance(place.minDistance);
            m_waveSound->SetMaxDistance(place.maxDistance);
            CKvoWorld* world = GetWorld();
            cApplication* app = world ? world->GetApp() : nullptr;
            // For a wave sound the listener is set on the application's sound layer, not on the
            // sound; without a layer only the source is placed.
            if (cSoundLayer* layer = app ? app->GetSound() : nullptr) {
                layer->SetListenerPosition(place.listener);
                layer->SetListenerOrientation(place.front, place.top);
            }
        }
    }
    CKvoNode::Traverse(visitor);
}

// ---- the media hooks -------------------------------------------------------------

void CKvoAudioClip::Start(double offset)
{
    // The player gets every Start; a wave sound that is already playing is left running and
    // ignores the new offset.
    if (m_player)
        m_player->Start(m_loop, offset);
    else if (m_waveSound && !m_waveSound->IsPlaying())
        m_waveSound->Play(m_loop, offset);
}

void CKvoAudioClip::Stop()
{
    if (m_player)
        m_player->Stop();
    else if (m_waveSound && m_waveSound->IsPlaying())
        m_waveSound->Stop();
}

void CKvoAudioClip::Pause()
{
    // Pausing stops the sound. Resume then uses the player's own Resume, or a new Play with offset
    // 0.0 for a wave sound.
    Stop();
}

void CKvoAudioClip::Resume()
{
    if (m_player)
        m_player->Resume();
    else if (m_waveSound)
        m_waveSound->Play(m_loop, 0.0);
}

void CKvoAudioClip::Cue()
{
    if (m_player)
        m_player->Cue();
}

void CKvoAudioClip::Tick(double)
{
    if (m_player && m_player->CheckCompletion())
        m_active = false;
}

void CKvoAudioClip::SetIsActive(bool active)
{
    // The hook only sends the event. Callbacks get the address of this call's own parameter, which
    // is valid only until the call returns.
    m_isActiveOut.CallCallbacks(&active);
}

void CKvoAudioClip::SetIsPaused(bool paused)
{
    m_isPausedOut.CallCallbacks(&paused);
}

void CKvoAudioClip::SetDuration(double duration)
{
    m_durationChanged.CallCallbacks(&duration);
}

void CKvoAudioClip::SetElapsedTime(double elapsed)
{
    m_elapsedTimeChanged.CallCallbacks(&elapsed);
}

void CKvoAudioClip::DetachPlayer()
{
    // Forgets both objects without deleting them, so a later CreatePlayer or the destructor does
    // not touch them again.
    m_player = nullptr;
    m_waveSound = nullptr;
}
