/*
 * Plays a media file as a movie texture, as the sound of a Sound node, or as both. Realize starts
 * the load, HandleUrlLoaded keeps the local file name, and CreatePlayer builds the player once a
 * parent shows what is wanted; until then a state bit makes Update try again. A new player brings
 * a media sensor, which Traverse drives and which polls the time-dependent part. The playback
 * methods pass their calls on to the player and do nothing without one.
 */
#include "engine/render/kvo_movie_texture.h"

#include "engine/core/kvo_string.h"
#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_proto.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/nodes/kvo_view_sensors.h"
#include "engine/render/kvo_sound.h"

KVO_MEDIA_FIELD_RECORD(CKvoMovieTexture, loop, LoopField, eSFBool)
KVO_MEDIA_FIELD_RECORD(CKvoMovieTexture, speed, Speed, eSFFloat)
KVO_MEDIA_FIELD_RECORD(CKvoMovieTexture, startTime, StartTimeField, eSFTime)
KVO_MEDIA_FIELD_RECORD(CKvoMovieTexture, stopTime, StopTimeField, eSFTime)
KVO_MEDIA_FIELD_RECORD(CKvoMovieTexture, url, UrlField, eMFString)
KVO_MEDIA_FIELD_RECORD(CKvoMovieTexture, resumeTime, ResumeTimeField, eSFTime)
KVO_MEDIA_FIELD_RECORD(CKvoMovieTexture, pauseTime, PauseTimeField, eSFTime)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoMovieTexture, duration_changed, eSFTime, m_durationChanged)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoMovieTexture, isActive, eSFBool, m_isActiveOut)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoMovieTexture, loop_changed, eSFBool, m_loopChanged)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoMovieTexture, speed_changed, eSFFloat, m_speedChanged)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoMovieTexture, startTime_changed, eSFTime, m_startTimeChanged)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoMovieTexture, stopTime_changed, eSFTime, m_stopTimeChanged)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoMovieTexture, url_changed, eMFString, m_urlChanged)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoMovieTexture, resumeTime_changed, eSFTime, m_resumeTimeChanged)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoMovieTexture, pauseTime_changed, eSFTime, m_pauseTimeChanged)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoMovieTexture, isPaused, eSFBool, m_isPausedOut)
KVO_MEDIA_EVENT_OUT_RECORD(CKvoMovieTexture, elapsedTime_changed, eSFTime, m_elapsedTimeChanged)

namespace {
// Lists the members the class offers, including some inherited from CKvoNode and CKvoTexture. The
// class record below computes the count from the array's size, so a new entry needs no other
// change there.
CKvoClassMember* movieTextureMembers[] = {
    &CKvoNode::m_fieldmetadata, &CKvoNode::m_methodset_metadata, &CKvoNode::m_callbackmetadata_changed,
    &CKvoMovieTexture::m_fieldloop, &CKvoMovieTexture::m_fieldspeed, &CKvoMovieTexture::m_fieldstartTime,
    &CKvoMovieTexture::m_fieldstopTime, &CKvoMovieTexture::m_fieldurl, &CKvoTexture::m_fieldrepeatS,
    &CKvoTexture::m_fieldrepeatT, &CKvoMovieTexture::m_fieldresumeTime, &CKvoMovieTexture::m_fieldpauseTime,
    &CKvoMovieTexture::m_methodset_loop, &CKvoMovieTexture::m_methodset_speed,
    &CKvoMovieTexture::m_methodset_startTime, &CKvoMovieTexture::m_methodset_stopTime,
    &CKvoMovieTexture::m_methodset_url, &CKvoMovieTexture::m_methodset_resumeTime,
    &CKvoMovieTexture::m_methodset_pauseTime, &CKvoMovieTexture::m_callbackduration_changed,
    &CKvoMovieTexture::m_callbackisActive, &CKvoMovieTexture::m_callbackloop_changed,
    &CKvoMovieTexture::m_callbackspeed_changed, &CKvoMovieTexture::m_callbackstartTime_changed,
    &CKvoMovieTexture::m_callbackstopTime_changed, &CKvoMovieTexture::m_callbackurl_changed,
    &CKvoMovieTexture::m_callbackresumeTime_changed, &CKvoMovieTexture::m_callbackpauseTime_changed,
    &CKvoMovieTexture::m_callbackisPaused, &CKvoMovieTexture::m_callbackelapsedTime_changed};
} // namespace

KVO_IMPLEMENT_CLASS(CKvoMovieTexture, CKvoTexture, &KvoCreate<CKvoMovieTexture>, movieTextureMembers,
                    static_cast<std::int32_t>(sizeof movieTextureMembers / sizeof movieTextureMembers[0]))

CKvoMovieTexture::CKvoMovieTexture() : m_listener(this) {}

CKvoMovieTexture::~CKvoMovieTexture()
{
    // Loads are cancelled before the player goes, since an arriving file ends in CreatePlayer,
    // which would build another one.
    CancelLoads();
    delete m_player;
    m_player = nullptr;
}

void CKvoMovieTexture::SetIntensity(float intensity)
{
    // Only stored here; the changed mark makes the next Update pass it to the player.
    m_intensity = intensity;
    SetChanged();
}

void CKvoMovieTexture::SetSpeed(float speed)
{
    m_speed = speed;
    SetChanged();
}

void CKvoMovieTexture::SetUrlField(CKvoArray<CKvoString*>* urls)
{
    CKvoUrlObject::SetUrl(urls);
    SetChanged();
    CKvoArray<CKvoString*>* value = CKvoUrlObject::GetUrl();
    m_urlChanged.CallCallbacks(&value);
}

bool CKvoMovieTexture::GetInterface(int interfaceId, void** out)
{
    if (!out)
        return false;
    // The cast moves the pointer to the right base part of the object. Storing plain this in the
    // void pointer would give the caller a wrong address when that base does not come first.
    if (interfaceId == kKvoUrlObjectInterface) {
        *out = static_cast<CKvoUrlObject*>(this);
        return true;
    }
    if (interfaceId == kKvoMediaSourceInterface) {
        *out = static_cast<CKvoMediaSource*>(this);
        return true;
    }
    // For an unknown identifier *out is left as it was.
    return false;
}

void CKvoMovieTexture::Realize()
{
    CKvoWorld* world = GetWorld();
    if (!world)
        return;
    // A base URL that is already set wins; otherwise the proto context supplies it, and the
    // containing scene only if there is no such context. This has to happen before Load.
    if (!CKvoUrlObject::GetBaseUrl()) {
        CKvoProto* context = GetProtoContext();
        if (!context)
            context = GetContainingScene();
        if (CKvoString* base = context ? context->GetBaseUrl() : nullptr) {
            CKvoUrlObject::SetBaseUrl(base);
            base->UnRef();
        }
    }
    Load(world->GetApp(), true);
    m_listener.GetSensor()->Realize();
    CKvoTexture::Realize();
    ClearChanged();
}

CKvoAsset* CKvoMovieTexture::HandleUrlLoaded(CKvoString*, CKvoString* localFile)
{
    CKvoWorld* world = GetWorld();
    // If the lock is refused, the file is dropped: no name is stored and no player is built.
    if (world && !LockForLoad(world))
        return nullptr;
    m_fileName = localFile ? localFile->GetBuf() : "";
    // The lock covers only the file name. It is released before CreatePlayer, which takes the
    // world's lock itself to install the player.
    if (world)
        world->Unlock();
    CreatePlayer();
    return nullptr;
}

void CKvoMovieTexture::AddParent(CKvoGroup* group)
{
    CKvoTexture::AddParent(group);
    // A file that arrived while the node had no parent is played once it
    // has one.
    if (!m_fileName.empty() && !m_player)
        SetStateBits(kRebuildPlayer);
}

void CKvoMovieTexture::CreatePlayer()
{
    // Cleared up front, because WaitForParent sets the bit again if the player still cannot be
    // built.
    ClearStateBits(kRebuildPlayer);
    delete m_player;
    m_player = nullptr;
    CKvoWorld* world = GetWorld();
    if (!world) {
        WaitForParent();
        return;
    }
    cApplication* app = world->GetApp();
    bool soundParent = false, otherParent = false;
    if (ParentList* parents = GetParents())
        for (CKvoNode* node : *parents) {
            // A Sound parent asks for audio and any other parent for video, so a movie under both
            // kinds gets a player with both. With several Sound parents, m_spatialize ends up with
            // the value of the last one.
            if (KvoIsNodeOf(node, CKvoSound::GetClassData())) {
                m_spatialize = static_cast<CKvoSound*>(node->GetImplementation())->GetSpatialize();
                soundParent = true;
            } else {
                otherParent = true;
            }
        }
    // Without a parent the file waits; the node asks for the player again
    // and is updated once it is linked into the scene.
    if (!soundParent && !otherParent) {
        WaitForParent();
        return;
    }
    auto* name = new CKvoString(m_fileName.c_str());
    // An empty name tells Update and AddParent that nothing is waiting. Each file thus gets one
    // attempt at a player, and if Create returns null the node stays without one until another
    // file arrives.
    m_fileName.clear();
    m_player = CKvoMediaPlayer::Create(this, app ? app->GetDevice() : nullptr, world, name, soundParent,
                                       otherParent, &m_audioSensors);
    name->UnRef();
    if (!m_player)
        return;
    world->Lock();
    SetDeviceTexture(m_player->GetTexture());
    SetMediaDuration(m_player->GetDuration());
    SetClock(app ? app->GetClock() : nullptr);
    // Comes after the duration and the clock, because this sensor is what starts the polling of
    // the time-dependent part.
    CreateMediaSensor(this);
    // Makes the next Update send an intensity stored earlier to the new player.
    SetChanged();
    SetRealizeDirty();
    world->Unlock();
}

// Leaves m_fileName in place. The state bit and the name together let Update call CreatePlayer
// again, and the changed mark asks for that update.
void CKvoMovieTexture::WaitForParent()
{
    SetStateBits(kRebuildPlayer);
    SetChanged();
}

void CKvoMovieTexture::Update()
{
    if (!m_fileName.empty() && TestStateBits(kRebuildPlayer))
        CreatePlayer();
    if (IsChanged()) {
        // An intensity of -1 means there is nothing to send, so the player keeps its own volume.
        if (m_player && m_intensity != -1.0f)
            m_player->SetVolume(m_intensity);
        ClearChanged();
        // The qualified call is needed: this class's override only calls Update, which would find
        // the changed mark already cleared and return, and the base work would never run.
        CKvoTimeDependent::NormalizeStopAndResumeTimes();
    }
}

void CKvoMovieTexture::NormalizeStopAndResumeTimes()
{
    Update();
}

void CKvoMovieTexture::PreTraverse()
{
    CKvoTexture::PreTraverse();
    // The tracker's sensor is private to this node, so the node hands each traversal pass on to
    // it, here and in the two methods below.
    m_listener.GetSensor()->PreTraverse();
}

void CKvoMovieTexture::PostTraverse()
{
    CKvoTexture::PostTraverse();
    m_listener.GetSensor()->PostTraverse();
}

void CKvoMovieTexture::Traverse(CKvoUpdateVisitor* visitor)
{
    // The media sensor is null until CreatePlayer has succeeded for the first time.
    if (m_mediaSensor)
        m_mediaSensor->Traverse(visitor);
    // Holds the value read from the Sound parent when the player was created, not its present one.
    if (m_spatialize) {
        m_listener.GetSensor()->Traverse(visitor);
        CKvoSound* sound = nullptr;
        if (ParentList* parents = GetParents())
            for (CKvoNode* node : *parents) {
                if (KvoIsNodeOf(node, CKvoSound::GetClassData())) {
                    sound = static_cast<CKvoSound*>(node->GetImplementation());
                    // There is one player and so one placement: the first Sound parent decides it.
                    break;
                }
            }
        if (sound && m_player) {
            // Passing false leaves the vectors unnormalized, so a scale in the world matrix also
            // changes their length.
            const sKvoSpatialPlacement place =
                KvoPlaceSound(visitor, m_listener, sound->GetLocationValue(), sound->GetDirectionValue(),
                              sound->GetMinFrontValue(), sound->GetMaxFrontValue(), false);
            m_player->SetSourcePosition(place.location);
            m_player->SetSourceDirection(place.direction);
            m_player->SetMinDistance(place.minDistance);
            m_player->SetMaxDistance(place.maxDistance);
            m_player->SetListenerPosition(place.listener);
            m_player->SetListenerOrientation(place.front, place.top);
            // Comes last, so that position, direction, distances and listener are all set before
            // they are committed.
            m_player->CommitSettings();
        }
    }
    CKvoTexture::Traverse(visitor);
}

void CKvoMovieTexture::Start(double offset)
{
    // The loop flag is handed over at this moment, so the player gets the value m_loop has when
    // playback starts.
    if (m_player)
        m_player->Start(m_loop, offset);
}

void CKvoMovieTexture::Stop()
{
    if (m_player)
        m_player->Stop();
}

void CKvoMovieTexture::Pause()
{
    // The player has no pause of its own; it is stopped, and Resume later asks it to go on.
    if (m_player)
        m_player->Stop();
}

void CKvoMovieTexture::Resume()
{
    if (m_player)
        m_player->Resume();
}

void CKvoMovieTexture::Cue()
{
    if (m_player)
        m_player->Cue();
}

void CKvoMovieTexture::Tick(double)
{
    // Changes only the flag; the isActive event is sent by SetIsActive, not from here.
    if (m_player && m_player->CheckCompletion())
        m_active = false;
}

void CKvoMovieTexture::SetIsActive(bool active)
{
    // Callbacks get the address of the parameter, which is valid only during the call, so a
    // receiver has to copy the value. The other event senders below work the same way.
    m_isActiveOut.CallCallbacks(&active);
}

void CKvoMovieTexture::SetIsPaused(bool paused)
{
    m_isPausedOut.CallCallbacks(&paused);
}

void CKvoMovieTexture::SetDuration(double duration)
{
    m_durationChanged.CallCallbacks(&duration);
}

void CKvoMovieTexture::SetElapsedTime(double elapsed)
{
    m_elapsedTimeChanged.CallCallbacks(&elapsed);
}

void CKvoMovieTexture::DetachPlayer()
{
    // The player is forgotten, not deleted, because it is going away by itself. Keeping the
    // pointer would make the destructor or CreatePlayer delete it a second time.
    m_player = nullptr;
}
