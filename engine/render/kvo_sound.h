// The Sound node, a group whose one child is its source (an AudioClip or a
// MovieTexture): the source reads the Sound's location, direction and
// distances while it is traversed, and the Sound pushes its intensity to
// it. And the AudioSensor node, which listens to a media source's sound.
#pragma once

#include "engine/core/kvo_callback.h"
#include "engine/core/kvo_sensor.h"
#include "engine/nodes/kvo_group.h"

class CKvoAudioSensorRenderer;

// A group that treats one of its children specially. The source is reached both by SetSource and
// by the ordinary child methods, and both routes end in the same m_source pointer.
class KVO_API CKvoSound : public CKvoGroup {
    KVO_DECLARE_CLASS(CKvoSound)

public:
    CKvoSound() = default;
    ~CKvoSound() override;

    // These static records describe the node's fields, set methods and callbacks to the class
    // system. A new field needs its declarations here, its record in the source file and its
    // entries in the class record there.
    static CKvoClassMember m_fielddirection;
    static CKvoClassMember m_fieldintensity;
    static CKvoClassMember m_fieldlocation;
    static CKvoClassMember m_fieldmaxBack;
    static CKvoClassMember m_fieldmaxFront;
    static CKvoClassMember m_fieldminBack;
    static CKvoClassMember m_fieldminFront;
    static CKvoClassMember m_fieldpriority;
    static CKvoClassMember m_fieldsource;
    static CKvoClassMember m_fieldspatialize;
    static CKvoClassMember m_methodset_direction;
    static CKvoClassMember m_methodset_intensity;
    static CKvoClassMember m_methodset_location;
    static CKvoClassMember m_methodset_maxBack;
    static CKvoClassMember m_methodset_maxFront;
    static CKvoClassMember m_methodset_minBack;
    static CKvoClassMember m_methodset_minFront;
    static CKvoClassMember m_methodset_priority;
    static CKvoClassMember m_methodset_source;
    static CKvoClassMember m_methodset_spatialize;
    // Each callback record is bound to one slot of m_changed by a fixed index: direction_changed
    // uses 0 and spatialize_changed uses 9.
    static CKvoClassMember m_callbackdirection_changed;
    static CKvoClassMember m_callbackintensity_changed;
    static CKvoClassMember m_callbacklocation_changed;
    static CKvoClassMember m_callbackmaxBack_changed;
    static CKvoClassMember m_callbackmaxFront_changed;
    static CKvoClassMember m_callbackminBack_changed;
    static CKvoClassMember m_callbackminFront_changed;
    static CKvoClassMember m_callbackpriority_changed;
    static CKvoClassMember m_callbacksource_changed;
    static CKvoClassMember m_callbackspatialize_changed;

    void SetDirection(point3 v);
    void GetDirection(point3* out) { *out = m_direction; }
    void SetIntensity(float v);
    void GetIntensity(float* out) { *out = m_intensity; }
    void SetLocation(point3 v);
    void GetLocation(point3* out) { *out = m_location; }
    void SetMaxBack(float v);
    void GetMaxBack(float* out) { *out = m_maxBack; }
    void SetMaxFront(float v);
    void GetMaxFront(float* out) { *out = m_maxFront; }
    void SetMinBack(float v);
    void GetMinBack(float* out) { *out = m_minBack; }
    void SetMinFront(float v);
    void GetMinFront(float* out) { *out = m_minFront; }
    void SetPriority(float v);
    void GetPriority(float* out) { *out = m_priority; }
    // The node becomes a child of the group, so the group holds it; passing null removes the
    // current source.
    void SetSource(CKvoNode* node);
    void GetSource(CKvoNode** out) { *out = m_source; }
    void SetSpatialize(bool v);
    void GetSpatialize(bool* out) { *out = m_spatialize; }

    // Readers that return by value, for direct use from C++. This one shares its name with the
    // out-pointer getter and is told apart by its empty parameter list.
    bool GetSpatialize() const { return m_spatialize; }
    point3 GetLocationValue() const { return m_location; }
    point3 GetDirectionValue() const { return m_direction; }
    float GetMinFrontValue() const { return m_minFront; }
    float GetMaxFrontValue() const { return m_maxFront; }
    float GetIntensityValue() const { return m_intensity; }
    // May be null. No reference is taken for the caller.
    CKvoNode* GetSourceNode() const { return m_source; }

    void Update() override;
    // Overridden so that m_source follows the children whichever way a media node enters or leaves
    // the group.
    void AddChild(CKvoNode* node) override;
    void RemoveChild(CKvoNode* node) override;

private:
    point3 m_direction{0, 0, 1};
    // On this scale 1 is full volume for a wave sound and 0 is its lowest setting, as
    // KvoIntensityToVolume maps them.
    float m_intensity = 1.0f;
    point3 m_location{0, 0, 0};
    // By default the front and back distances match: 1 for both minimums and 10 for both maximums.
    float m_maxBack = 10.0f;
    float m_maxFront = 10.0f;
    float m_minBack = 1.0f;
    float m_minFront = 1.0f;
    float m_priority = 0.0f;
    // Held as a child of the group.
    CKvoNode* m_source = nullptr;
    bool m_spatialize = true;
    // One list for each of the ten callback records. An eleventh output needs a larger block as
    // well as its own index.
    CKvoCallbackBlock<10> m_changed;
};

// Between the sensor and the sound stand two links: the media source that lists the sensor, and
// the renderer that supplies results. A sensor can have a source and still stay silent, because
// Poll needs the renderer too.
class KVO_API CKvoAudioSensor : public CKvoSensor {
    KVO_DECLARE_CLASS(CKvoAudioSensor)

public:
    CKvoAudioSensor();
    ~CKvoAudioSensor() override;

    static CKvoClassMember m_fieldsource;
    static CKvoClassMember m_fieldfrequencyDataSize;
    static CKvoClassMember m_fieldfrequencyStart;
    static CKvoClassMember m_fieldfrequencyEnd;
    static CKvoClassMember m_methodset_source;
    static CKvoClassMember m_methodset_frequencyDataSize;
    static CKvoClassMember m_methodset_frequencyStart;
    static CKvoClassMember m_methodset_frequencyEnd;
    static CKvoClassMember m_callbacksource_changed;
    static CKvoClassMember m_callbackfrequencyDataSize_changed;
    static CKvoClassMember m_callbackfrequencyEnd_changed;
    static CKvoClassMember m_callbackmagnitude_changed;
    static CKvoClassMember m_callbackbeat_changed;
    static CKvoClassMember m_callbackfrequency_changed;

    // Takes a reference on the new node and releases the old one. A node without the media-source
    // interface is still kept as the source, but nothing is attached.
    void SetSource(CKvoNode* node);
    void GetSource(CKvoNode** out) { *out = m_source; }
    void SetFrequencyDataSize(int v);
    void GetFrequencyDataSize(int* out) { *out = m_frequencyDataSize; }
    void SetFrequencyStart(float v);
    void GetFrequencyStart(float* out) { *out = m_frequencyStart; }
    void SetFrequencyEnd(float v);
    void GetFrequencyEnd(float* out) { *out = m_frequencyEnd; }

    // Attaches to a node that answers the media-source interface; detaches
    // from the one attached.
    virtual void AttachToSource(CKvoNode* node);
    // Call it while the source is still alive, since it asks the node for its interface.
    virtual void DetachFromSource(CKvoNode* node);

    // Set by the analysis filter made for this sensor, cleared by its end.
    void SetRenderer(CKvoAudioSensorRenderer* renderer) { m_renderer = renderer; }
    CKvoAudioSensorRenderer* GetRenderer() const { return m_renderer; }

    void Update() override;
    // Does nothing while the sensor is disabled or has no renderer.
    void Poll() override;

private:
    // Referenced by SetSource and released there or in the destructor.
    CKvoNode* m_source = nullptr;
    // The implementation that accepted the sensor, or null. It carries no reference of its own, so
    // it has to be detached before m_source is released.
    CKvoNode* m_attached = nullptr;
    // At 0, the default, Poll never resizes the result array.
    int m_frequencyDataSize = 0;
    // Start and end are handed to the renderer as they stand, with no check here that start lies
    // below end.
    float m_frequencyStart = 0.05f;
    float m_frequencyEnd = 0.4f;
    // Made in the constructor and released in the destructor, so it is never null between the two.
    // The same array is passed to frequency_changed on each poll.
    CKvoArray<float>* m_frequencies;
    // Not owned. The destructor tells a renderer that is still set to forget this sensor.
    CKvoAudioSensorRenderer* m_renderer = nullptr;
    CKvoCallbackList m_sourceChanged;
    CKvoCallbackList m_frequencyDataSizeChanged;
    CKvoCallbackList m_frequencyEndChanged;
    CKvoCallbackList m_magnitudeChanged;
    // Receives the address of a double holding the clock's current time.
    CKvoCallbackList m_beatChanged;
    CKvoCallbackList m_frequencyChanged;
};
