/*
 * Two nodes live here: a group that keeps one media child as its sound source, and a sensor that
 * publishes the analysis of a source's sound. The group's child methods keep the source pointer in
 * step with the children, and its Update passes the intensity on to the source. The sensor
 * registers with the source's media interface when its source is set. Its results then flow
 * through Poll, which asks the attached renderer for them and fires the callbacks. Poll reads the
 * analysis settings straight from the members, so a setter needs no further step to take effect.
 */
#include "engine/render/kvo_sound.h"

#include "engine/behaviour/kvo_member_records.h"
#include "engine/behaviour/kvo_time.h"
#include "engine/host/application.h"
#include "engine/render/kvo_audio_clip.h"
#include "engine/render/kvo_audio_sensor_renderer.h"
#include "engine/render/kvo_media_source.h"
#include "engine/render/kvo_movie_texture.h"

// ---- Sound ---------------------------------------------------------------------

KVO_FIELD_RECORD(CKvoSound, direction, Direction, eSFVec3f, point3)
KVO_FIELD_RECORD(CKvoSound, intensity, Intensity, eSFFloat, float)
KVO_FIELD_RECORD(CKvoSound, location, Location, eSFVec3f, point3)
KVO_FIELD_RECORD(CKvoSound, maxBack, MaxBack, eSFFloat, float)
KVO_FIELD_RECORD(CKvoSound, maxFront, MaxFront, eSFFloat, float)
KVO_FIELD_RECORD(CKvoSound, minBack, MinBack, eSFFloat, float)
KVO_FIELD_RECORD(CKvoSound, minFront, MinFront, eSFFloat, float)
KVO_FIELD_RECORD(CKvoSound, priority, Priority, eSFFloat, float)
KVO_FIELD_RECORD(CKvoSound, source, Source, eSFNode, CKvoNode*)
KVO_FIELD_RECORD(CKvoSound, spatialize, Spatialize, eSFBool, bool)

#define SOUND_OUT(name, code, i)                                                                   \
    constinit CKvoClassMember CKvoSound::m_callback##name =                                        \
        KvoCallbackMember(#name, code, &KvoCallbackListIn<&CKvoSound::m_changed, i>);
SOUND_OUT(direction_changed, eSFVec3f, 0)
SOUND_OUT(intensity_changed, eSFFloat, 1)
SOUND_OUT(location_changed, eSFVec3f, 2)
SOUND_OUT(maxBack_changed, eSFFloat, 3)
SOUND_OUT(maxFront_changed, eSFFloat, 4)
SOUND_OUT(minBack_changed, eSFFloat, 5)
SOUND_OUT(minFront_changed, eSFFloat, 6)
SOUND_OUT(priority_changed, eSFFloat, 7)
SOUND_OUT(source_changed, eSFNode, 8)
SOUND_OUT(spatialize_changed, eSFBool, 9)
#undef SOUND_OUT

KVO_NODE_CLASS_RECORD(CKvoSound, CKvoGroup,
    &CKvoSound::m_fielddirection, &CKvoSound::m_fieldintensity, &CKvoSound::m_fieldlocation,
    &CKvoSound::m_fieldmaxBack, &CKvoSound::m_fieldmaxFront, &CKvoSound::m_fieldminBack,
    &CKvoSound::m_fieldminFront, &CKvoSound::m_fieldpriority, &CKvoSound::m_fieldsource,
    &CKvoSound::m_fieldspatialize, &CKvoSound::m_methodset_direction, &CKvoSound::m_methodset_intensity,
    &CKvoSound::m_methodset_location, &CKvoSound::m_methodset_maxBack, &CKvoSound::m_methodset_maxFront,
    &CKvoSound::m_methodset_minBack, &CKvoSound::m_methodset_minFront, &CKvoSound::m_methodset_priority,
    &CKvoSound::m_methodset_source, &CKvoSound::m_methodset_spatialize,
    &CKvoSound::m_callbackdirection_changed, &CKvoSound::m_callbackintensity_changed,
    &CKvoSound::m_callbacklocation_changed, &CKvoSound::m_callbackmaxBack_changed,
    &CKvoSound::m_callbackmaxFront_changed, &CKvoSound::m_callbackminBack_changed,
    &CKvoSound::m_callbackminFront_changed, &CKvoSound::m_callbackpriority_changed,
    &CKvoSound::m_callbacksource_changed, &CKvoSound::m_callbackspatialize_changed)

namespace {
// Decides which children may become the source in AddChild and which clear it in RemoveChild.
// Update tests the same two classes, so a new kind of source has to be added in both places.
bool IsMediaNode(CKvoNode* node)
{
    return KvoIsNodeOf(node, CKvoAudioClip::GetClassData()) || KvoIsNodeOf(node, CKvoMovieTexture::GetClassData());
}
} // namespace

CKvoSound::~CKvoSound() = default;

void CKvoSound::SetDirection(point3 v)
{
    // Placement values go through SetMatrixDirty, because the source reads them while it is
    // traversed rather than receiving them from Update.
    m_direction = v;
    SetMatrixDirty();
}

void CKvoSound::SetIntensity(float v)
{
    m_intensity = v;
    // Update tests the changed flag before it pushes the intensity, so without this call the new
    // value would stay in the Sound.
    SetChanged();
}

void CKvoSound::SetLocation(point3 v)
{
    m_location = v;
    SetMatrixDirty();
}

void CKvoSound::SetMaxBack(float v)
{
    m_maxBack = v;
    SetMatrixDirty();
}

void CKvoSound::SetMaxFront(float v)
{
    m_maxFront = v;
    SetMatrixDirty();
}

void CKvoSound::SetMinBack(float v)
{
    m_minBack = v;
    SetChanged();
}

void CKvoSound::SetMinFront(float v)
{
    m_minFront = v;
    SetChanged();
}

void CKvoSound::SetPriority(float v)
{
    m_priority = v;
    SetChanged();
}

void CKvoSound::SetSpatialize(bool v)
{
    m_spatialize = v;
    SetChanged();
}

// Swaps the child that serves as the source. With A set, SetSource(B) removes A from the group,
// adds B and ends with B as the source; SetSource(null) only removes A. Setting the current source
// again returns early, which avoids removing and re-adding the same child.
void CKvoSound::SetSource(CKvoNode* node)
{
    if (node == m_source)
        return;
    // The old source goes through the overridden RemoveChild, which clears m_source itself before
    // the group lets go of the node.
    if (m_source)
        RemoveChild(m_source);
    m_source = nullptr;
    if (node) {
        AddChild(node);
        // AddChild has already done this for a media node. The assignment also records a node that
        // IsMediaNode does not recognise, which Update then leaves alone.
        m_source = node;
    }
}

// A media node added as an ordinary child becomes the source too, so a caller need not use
// SetSource. Children of other classes join the group without touching m_source.
void CKvoSound::AddChild(CKvoNode* node)
{
    CKvoGroup::AddChild(node);
    if (IsMediaNode(node))
        m_source = node;
}

void CKvoSound::RemoveChild(CKvoNode* node)
{
    // The first test covers a source that SetSource stored although it is not a media node. The
    // pointer is cleared before the base call because the node is held only as a child, and
    // removal may end its life.
    if (node && (node == m_source || IsMediaNode(node)))
        m_source = nullptr;
    CKvoGroup::RemoveChild(node);
}

// Pushes the intensity only when something changed and a source exists. The changed flag is
// cleared in either case.
void CKvoSound::Update()
{
    if (IsChanged() && m_source) {
        // The class test looks at the source node, but the call goes to the object that
        // GetImplementation returns, which need not be the same node.
        CKvoNode* impl = m_source->GetImplementation();
        if (KvoIsNodeOf(m_source, CKvoAudioClip::GetClassData()))
            static_cast<CKvoAudioClip*>(impl)->SetIntensity(m_intensity);
        else if (KvoIsNodeOf(m_source, CKvoMovieTexture::GetClassData()))
            static_cast<CKvoMovieTexture*>(impl)->SetIntensity(m_intensity);
    }
    ClearChanged();
}

// ---- AudioSensor ------------------------------------------------------------------

KVO_FIELD_RECORD(CKvoAudioSensor, source, Source, eSFNode, CKvoNode*)
KVO_FIELD_RECORD(CKvoAudioSensor, frequencyDataSize, FrequencyDataSize, eSFInt32, int)
KVO_FIELD_RECORD(CKvoAudioSensor, frequencyStart, FrequencyStart, eSFFloat, float)
KVO_FIELD_RECORD(CKvoAudioSensor, frequencyEnd, FrequencyEnd, eSFFloat, float)
KVO_EVENT_OUT_RECORD(CKvoAudioSensor, source_changed, eSFNode, m_sourceChanged)
KVO_EVENT_OUT_RECORD(CKvoAudioSensor, frequencyDataSize_changed, eSFInt32, m_frequencyDataSizeChanged)
KVO_EVENT_OUT_RECORD(CKvoAudioSensor, frequencyEnd_changed, eSFFloat, m_frequencyEndChanged)
KVO_EVENT_OUT_RECORD(CKvoAudioSensor, magnitude_changed, eSFFloat, m_magnitudeChanged)
KVO_EVENT_OUT_RECORD(CKvoAudioSensor, beat_changed, eSFTime, m_beatChanged)
KVO_EVENT_OUT_RECORD(CKvoAudioSensor, frequency_changed, eMFFloat, m_frequencyChanged)

KVO_NODE_CLASS_RECORD(CKvoAudioSensor, CKvoSensor,
    &CKvoSensor::m_fieldenabled, &CKvoAudioSensor::m_fieldsource, &CKvoAudioSensor::m_fieldfrequencyDataSize,
    &CKvoAudioSensor::m_fieldfrequencyStart, &CKvoAudioSensor::m_fieldfrequencyEnd,
    &CKvoSensor::m_methodset_enabled, &CKvoAudioSensor::m_methodset_source,
    &CKvoAudioSensor::m_methodset_frequencyDataSize, &CKvoAudioSensor::m_methodset_frequencyStart,
    &CKvoAudioSensor::m_methodset_frequencyEnd, &CKvoSensor::m_callbackenabled_changed,
    &CKvoAudioSensor::m_callbacksource_changed, &CKvoAudioSensor::m_callbackfrequencyDataSize_changed,
    &CKvoAudioSensor::m_callbackfrequencyEnd_changed, &CKvoAudioSensor::m_callbackmagnitude_changed,
    &CKvoAudioSensor::m_callbackbeat_changed, &CKvoAudioSensor::m_callbackfrequency_changed)

CKvoAudioSensor::CKvoAudioSensor() : CKvoSensor(true), m_frequencies(new CKvoArray<float>) {}

// The order matters: the renderer and the source both know this sensor and must drop it while it
// is still whole. The source's reference is released only after the detach, since that call still
// uses the attached node.
CKvoAudioSensor::~CKvoAudioSensor()
{
    if (m_renderer)
        m_renderer->ForgetSensor();
    if (m_attached)
        DetachFromSource(m_attached);
    if (m_source)
        KvoNodeObject(m_source)->UnRef();
    m_frequencies->UnRef();
}

void CKvoAudioSensor::SetFrequencyDataSize(int v)
{
    // Only the number is stored; Poll resizes the result array when it next runs with a renderer.
    m_frequencyDataSize = v;
    SetChanged();
}

void CKvoAudioSensor::SetFrequencyStart(float v)
{
    m_frequencyStart = v;
    SetChanged();
}

void CKvoAudioSensor::SetFrequencyEnd(float v)
{
    m_frequencyEnd = v;
    SetChanged();
}

// Registers the sensor with the node's implementation. A null node, or one that does not answer
// the media-source interface, leaves everything as it was.
void CKvoAudioSensor::AttachToSource(CKvoNode* node)
{
    CKvoNode* impl = node ? node->GetImplementation() : nullptr;
    void* part = nullptr;
    if (impl && impl->GetInterface(kKvoMediaSourceInterface, &part) && part) {
        // The implementation is remembered, not the node passed in, because DetachFromSource
        // compares implementations.
        m_attached = impl;
        // The interface arrives as a void pointer, so this cast is right only if GetInterface
        // stored a CKvoMediaSource pointer for this identifier.
        static_cast<CKvoMediaSource*>(part)->AddAudioSensor(this);
    }
}

// Undoes AttachToSource, but only for the node whose implementation is the attached one. Null or
// any other node is ignored, which lets SetSource call it when there is no earlier source.
void CKvoAudioSensor::DetachFromSource(CKvoNode* node)
{
    CKvoNode* impl = node ? node->GetImplementation() : nullptr;
    void* part = nullptr;
    if (impl && impl == m_attached && impl->GetInterface(kKvoMediaSourceInterface, &part) && part) {
        static_cast<CKvoMediaSource*>(part)->RemoveAudioSensor(this);
        m_attached = nullptr;
    }
}

void CKvoAudioSensor::SetSource(CKvoNode* node)
{
    if (node == m_source)
        return;
    // The old source is detached while the sensor still holds its reference. Releasing it first
    // could leave the detach working on a destroyed node.
    DetachFromSource(m_source);
    AttachToSource(node);
    // Held, so that the source outlives the sensor's entry in its list.
    if (node)
        KvoNodeObject(node)->Ref();
    if (m_source)
        KvoNodeObject(m_source)->UnRef();
    m_source = node;
}

void CKvoAudioSensor::Update()
{
    ClearChanged();
}

void CKvoAudioSensor::Poll()
{
    // The analysis sink is made when the source builds its media player;
    // until then the sensor reports nothing.
    if (!m_enabled || !m_renderer)
        return;
    // A size of zero or less leaves the array as it was, and also keeps a negative number from
    // turning into a huge unsigned size. With 64 requested and 0 held, the first poll resizes to
    // 64 and later polls skip the call.
    if (m_frequencyDataSize > 0 && static_cast<int>(m_frequencies->size()) != m_frequencyDataSize)
        m_frequencies->resize(static_cast<std::size_t>(m_frequencyDataSize));
    bool beat = false;
    float magnitude = 0.0f;
    m_renderer->GetResults(m_frequencyDataSize, m_frequencyStart, m_frequencyEnd, &beat, &magnitude, m_frequencies);
    // The magnitude goes out on each poll that gets this far, while the beat callback fires only
    // when the renderer reports one.
    m_magnitudeChanged.CallCallbacks(&magnitude);
    if (beat) {
        // The beat's time is the frame's.
        double t = 0.0;
        // Without an application or a clock the beat is still reported, with time 0.
        if (m_app && m_app->GetClock())
            t = m_app->GetClock()->GetCurrentTime();
        m_beatChanged.CallCallbacks(&t);
    }
    // Callbacks receive the address of this local pointer, so they cannot replace the member. The
    // array behind it is the sensor's own and is reused by the next poll, so a receiver that wants
    // to keep the values must copy them.
    CKvoArray<float>* frequencies = m_frequencies;
    m_frequencyChanged.CallCallbacks(&frequencies);
}
