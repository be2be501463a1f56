/*
 * Lets media nodes be polled and places their sound in the world. A source owns one hidden sensor,
 * whose Poll runs the source's time-dependent update, and lists audio sensors without owning them.
 * The tracker takes the viewer's position and orientation from a proximity sensor through
 * callbacks and marks its owner's matrix dirty. KvoPlaceSound then carries those values and the
 * source's own through the world matrix.
 */
#include "engine/render/kvo_media_source.h"

#include <cfloat>

#include "engine/core/matrix4.h"
#include "engine/core/rotation.h"
#include "engine/nodes/kvo_node.h"
#include "engine/nodes/kvo_view_sensors.h"
#include "engine/render/kvo_update_visitor.h"

KVO_IMPLEMENT_CLASS(CKvoMediaSensor, CKvoSensor, nullptr, nullptr, 0)

void CKvoMediaSensor::Poll()
{
    // The qualified call picks the base version, so a node's own Update, such as the one in
    // CKvoMovieTexture, is not what polling calls.
    if (m_source)
        m_source->CKvoTimeDependent::Update();
}

// ---- the media-source part ---------------------------------------------------

CKvoMediaSource::~CKvoMediaSource()
{
    if (m_mediaSensor)
        m_mediaSensor->UnRef();
    m_mediaSensor = nullptr;
    m_audioSensors.clear();
}

void CKvoMediaSource::CreateMediaSensor(CKvoNode* node)
{
    if (m_mediaSensor)
        m_mediaSensor->UnRef();
    m_mediaSensor = new CKvoMediaSensor(this);
    m_mediaSensor->SetOwnerNode(node);
    m_mediaSensor->Realize();
}

void CKvoMediaSource::AddAudioSensor(CKvoAudioSensor* sensor)
{
    m_audioSensors.push_back(sensor);
}

void CKvoMediaSource::RemoveAudioSensor(CKvoAudioSensor* sensor)
{
    std::erase(m_audioSensors, sensor);
}

// ---- the player ------------------------------------------------------------------

CKvoMediaPlayer::~CKvoMediaPlayer() = default;

// ---- the listener ----------------------------------------------------------------

CKvoListenerTracker::CKvoListenerTracker(CKvoNode* owner) : m_owner(owner), m_sensor(new CKvoProximitySensor)
{
    // The largest float size keeps the viewer inside the box wherever it moves, so changes keep
    // being reported.
    m_sensor->SetSize(point3(FLT_MAX, FLT_MAX, FLT_MAX));
    m_sensor->SetOwnerNode(owner);
    // The tracker's address is handed over as the callback's last argument, so the tracker must
    // stay at that address.
    m_sensor->AddCallback(&CKvoProximitySensor::m_callbackposition_changed, &PositionChanged, this);
    m_sensor->AddCallback(&CKvoProximitySensor::m_callbackorientation_changed, &OrientationChanged, this);
}

CKvoListenerTracker::~CKvoListenerTracker()
{
    m_sensor->SetOwnerNode(nullptr);
    m_sensor->UnRef();
}

void CKvoListenerTracker::SetListener(point3 position, point3 front, point3 top)
{
    m_position = position;
    m_front = front;
    m_top = top;
    m_owner->SetMatrixDirty();
}

void CKvoListenerTracker::PositionChanged(CKvoObject*, CKvoClassMember*, void* value, void* self)
{
    auto* tracker = static_cast<CKvoListenerTracker*>(self);
    tracker->m_position = *static_cast<point3*>(value);
    tracker->m_owner->SetMatrixDirty();
}

void CKvoListenerTracker::OrientationChanged(CKvoObject*, CKvoClassMember*, void* value, void* self)
{
    auto* tracker = static_cast<CKvoListenerTracker*>(self);
    const auto* r = static_cast<sKvoRotation*>(value);
    const matrix4 m = matrix4::AxisAngle(point3(r->x, r->y, r->z), r->angle);
    // Elements 8 to 10 are the rotated z axis, negated because the viewer looks down -z; 4 to 6
    // are the rotated y axis. Angle 0 gives front (0, 0, -1) and top (0, 1, 0), the starting
    // values.
    tracker->m_front = point3(-m.m[8], -m.m[9], -m.m[10]);
    tracker->m_top = point3(m.m[4], m.m[5], m.m[6]);
    tracker->m_owner->SetMatrixDirty();
}

sKvoSpatialPlacement KvoPlaceSound(CKvoUpdateVisitor* visitor, const CKvoListenerTracker& listener, point3 location,
                                   point3 direction, float minDistance, float maxDistance, bool normalize)
{
    matrix4 m;
    m.MakeIdent();
    if (visitor)
        visitor->GetWorldMatrix(&m);
    // Subtracting the transformed origin takes the translation out of a vector. With a matrix that
    // moves by (5, 0, 0), direction (0, 0, 1) becomes (5, 0, 1) - (5, 0, 0) = (0, 0, 1).
    const point3 origin = m * point3(0, 0, 0);
    sKvoSpatialPlacement out;
    out.location = m * location;
    out.listener = m * listener.GetPosition();
    out.direction = m * direction - origin;
    out.front = m * listener.GetFront() - origin;
    out.top = m * listener.GetTop() - origin;
    if (normalize) {
        out.direction.Normalize();
        out.front.Normalize();
        out.top.Normalize();
    }
    out.minDistance = minDistance;
    out.maxDistance = maxDistance;
    return out;
}
