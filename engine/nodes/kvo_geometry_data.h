// The data nodes of composed geometry: Color, Coordinate, Normal and
// TextureCoordinate each hold one shared array; TextureCoordinateGenerator
// names a coordinate generation mode that the device applies per texture
// stage. A setter shares the array it is given (no copy), marks the node
// changed and tells every geometry that holds it.
#pragma once

#include "engine/core/color.h"
#include "engine/core/kvo_array.h"
#include "engine/core/kvo_callback.h"
#include "engine/core/vertex_records.h"
#include "engine/nodes/kvo_node.h"

class CKvoDevice;

class KVO_API CKvoColor : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoColor)

public:
    using Array = CKvoArray<color3>;
    CKvoColor();
    ~CKvoColor() override;

    static CKvoClassMember m_fieldcolor;
    static CKvoClassMember m_methodset_color;
    static CKvoClassMember m_callbackcolor_changed;

    void SetColor(Array* value);
    void GetColor(Array** out) { *out = m_color; }
    Array* GetColorArray() const { return m_color; }

protected:
    Array* m_color;
    CKvoCallbackList m_colorChanged;
};

class KVO_API CKvoCoordinate : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoCoordinate)

public:
    using Array = CKvoArray<point3>;
    CKvoCoordinate();
    ~CKvoCoordinate() override;

    static CKvoClassMember m_fieldpoint;
    static CKvoClassMember m_methodset_point;
    static CKvoClassMember m_callbackpoint_changed;

    void SetPoint(Array* value);
    void GetPoint(Array** out) { *out = m_point; }
    Array* GetPointArray() const { return m_point; }
    // For code that edits the point array in place: the geometries that use
    // the coordinates rebuild.
    virtual void PointsChanged();

protected:
    Array* m_point;
    CKvoCallbackList m_pointChanged;
};

class KVO_API CKvoNormal : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoNormal)

public:
    using Array = CKvoArray<point3>;
    CKvoNormal();
    ~CKvoNormal() override;

    static CKvoClassMember m_fieldvector;
    static CKvoClassMember m_methodset_vector;
    static CKvoClassMember m_callbackvector_changed;

    void SetVector(Array* value);
    void GetVector(Array** out) { *out = m_vector; }
    Array* GetVectorArray() const { return m_vector; }

protected:
    Array* m_vector;
    CKvoCallbackList m_vectorChanged;
};

class KVO_API CKvoTextureCoordinate : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoTextureCoordinate)

public:
    using Array = CKvoArray<sKvoPoint2>;
    CKvoTextureCoordinate();
    ~CKvoTextureCoordinate() override;

    static CKvoClassMember m_fieldpoint;
    static CKvoClassMember m_methodset_point;
    static CKvoClassMember m_callbackpoint_changed;

    void SetPoint(Array* value);
    void GetPoint(Array** out) { *out = m_point; }
    Array* GetPointArray() const { return m_point; }

protected:
    Array* m_point;
    CKvoCallbackList m_pointChanged;
};

// Its record has the node base as base record, so a class test for
// TextureCoordinate does not accept a generator.
class KVO_API CKvoTextureCoordinateGenerator : public CKvoTextureCoordinate {
    KVO_DECLARE_CLASS(CKvoTextureCoordinateGenerator)

public:
    using FloatArray = CKvoArray<float>;
    CKvoTextureCoordinateGenerator();
    ~CKvoTextureCoordinateGenerator() override;

    static CKvoClassMember m_fieldmode;
    static CKvoClassMember m_fieldparameter;
    static CKvoClassMember m_methodset_mode;
    static CKvoClassMember m_methodset_parameter;
    static CKvoClassMember m_callbackmode_changed;
    static CKvoClassMember m_callbackparameter_changed;

    // Works the generation mode out of the mode text.
    void Update() override;
    // Sets stage state 10 (coordinate generation) of the stage; true for the
    // modes that need the stage matrices restored afterwards.
    virtual bool ApplyTexGen(CKvoDevice* device, int stage);

    void SetMode(CKvoString* mode);
    void GetMode(CKvoString** out) { *out = m_mode; }
    void SetParameter(FloatArray* value);
    void GetParameter(FloatArray** out) { *out = m_parameter; }
    int GetTexGenMode() const { return m_texGenMode; }

protected:
    CKvoString* m_mode;
    FloatArray* m_parameter;
    int m_texGenMode = 0;
    CKvoCallbackList m_modeChanged;
    CKvoCallbackList m_parameterChanged;
};
