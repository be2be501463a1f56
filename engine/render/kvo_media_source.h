// What MovieTexture and AudioClip share: the time-dependent part with the
// hidden sensor that polls it every frame and the AudioSensors that listen
// to it (CKvoMediaSource), the player that plays a media file through the
// media layer (CKvoMediaPlayer), and the listener tracking of a private
// ProximitySensor that follows the viewer (CKvoListenerTracker).
#pragma once

#include <vector>

#include "engine/behaviour/kvo_time_dependent.h"
#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_sensor.h"
#include "engine/core/point3.h"
#include "engine/render/kvo_graphics.h"

class cApplication;
class CKvoAudioSensor;
class CKvoDevice;
class CKvoMediaSource;
class CKvoNode;
class CKvoProximitySensor;
class CKvoString;
class CKvoUpdateVisitor;
class CKvoWorld;

// The interface identifier that media nodes answer through
// CKvoNode::GetInterface with their media-source part.
constexpr int kKvoMediaSourceInterface = 2;

// Polls its media source once per frame.
class KVO_API CKvoMediaSensor : public CKvoSensor {
    KVO_DECLARE_CLASS(CKvoMediaSensor)

public:
    explicit CKvoMediaSensor(CKvoMediaSource* source) : CKvoSensor(true), m_source(source) {}
    void Poll() override;

private:
    CKvoMediaSource* m_source;
};

using KvoAudioSensorList = std::vector<CKvoAudioSensor*, CKvoAllocator<CKvoAudioSensor*>>;

class KVO_API CKvoMediaSource : public CKvoTimeDependent {
public:
    // Replaces the media sensor by a new one for the node, realized (which
    // registers it with the application).
    virtual void CreateMediaSensor(CKvoNode* node);
    // The player (or wave sound) goes away on its own: forget it.
    virtual void DetachPlayer() = 0;

    void AddAudioSensor(CKvoAudioSensor* sensor);
    // Every entry of the sensor.
    void RemoveAudioSensor(CKvoAudioSensor* sensor);
    KvoAudioSensorList& GetAudioSensors() { return m_audioSensors; }
    CKvoMediaSensor* GetMediaSensor() const { return m_mediaSensor; }

protected:
    CKvoMediaSource() = default;
    ~CKvoMediaSource();

    CKvoMediaSensor* m_mediaSensor = nullptr;
    KvoAudioSensorList m_audioSensors;
};

// Plays one local media file, fetched before, for a media node.
class KVO_API CKvoMediaPlayer : public CKvoAllocated {
public:
    // A player for the file, with audio, video or both as wanted; null when
    // nothing of the file can be played.
    static CKvoMediaPlayer* Create(CKvoMediaSource* source, CKvoDevice* device, CKvoWorld* world,
                                   CKvoString* fileName, bool audio, bool video, KvoAudioSensorList* sensors);
    virtual ~CKvoMediaPlayer();

    virtual void Start(bool loop, double offset) = 0;
    virtual void Stop() = 0;
    virtual void Resume() = 0;
    virtual void Cue() = 0;
    virtual bool CheckCompletion() = 0;
    // Seconds, -1 when unknown.
    virtual double GetDuration() = 0;
    virtual void SetVolume(float intensity) = 0;
    virtual void SetSourcePosition(point3 p) = 0;
    virtual void SetSourceDirection(point3 d) = 0;
    virtual void SetMinDistance(float d) = 0;
    virtual void SetMaxDistance(float d) = 0;
    virtual void SetListenerPosition(point3 p) = 0;
    virtual void SetListenerOrientation(point3 front, point3 top) = 0;
    virtual void CommitSettings() = 0;
    // The movie's device texture (null for sound only).
    virtual CKvoGraphics::Texture* GetTexture() = 0;

protected:
    CKvoMediaPlayer() = default;
};

// The viewer as a private ProximitySensor of infinite size sees it: its
// position and its front and top vectors, starting at the origin looking
// down -z. Each change marks the media node's matrix dirty.
class KVO_API CKvoListenerTracker {
public:
    explicit CKvoListenerTracker(CKvoNode* owner);
    ~CKvoListenerTracker();
    CKvoListenerTracker(const CKvoListenerTracker&) = delete;
    CKvoListenerTracker& operator=(const CKvoListenerTracker&) = delete;

    CKvoProximitySensor* GetSensor() const { return m_sensor; }
    point3 GetPosition() const { return m_position; }
    point3 GetFront() const { return m_front; }
    point3 GetTop() const { return m_top; }
    // For tests and hosts that place the listener themselves.
    void SetListener(point3 position, point3 front, point3 top);

private:
    static void PositionChanged(CKvoObject*, CKvoClassMember*, void* value, void* self);
    static void OrientationChanged(CKvoObject*, CKvoClassMember*, void* value, void* self);

    CKvoNode* m_owner;
    CKvoProximitySensor* m_sensor;
    point3 m_position{0, 0, 0};
    point3 m_front{0, 0, -1};
    point3 m_top{0, 1, 0};
};

// The source and listener placement that a media node hands to its player
// or wave sound: location and listener position as points through the world
// matrix, direction, front and top as vectors.
struct sKvoSpatialPlacement {
    point3 location;
    point3 direction;
    point3 listener;
    point3 front;
    point3 top;
    float minDistance;
    float maxDistance;
};
KVO_API sKvoSpatialPlacement KvoPlaceSound(CKvoUpdateVisitor* visitor, const CKvoListenerTracker& listener,
                                           point3 location, point3 direction, float minDistance,
                                           float maxDistance, bool normalize);
