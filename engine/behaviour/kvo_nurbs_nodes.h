// The NURBS nodes: NurbsPatchSurface tessellates a net of control points
// into triangle strips (periodic in the directions marked closed);
// NurbsSurfaceInterpolator answers set_fraction with the surface point and
// normal; NurbsTextureCoordinate gives a patch surface its texture
// coordinates from a NURBS surface in texture space.
#pragma once

#include "engine/behaviour/kvo_nurbs_evaluator.h"
#include "engine/core/kvo_callback.h"
#include "engine/nodes/kvo_geometry.h"

// The header uses CKvoCoordinate only as a pointer parameter of IsClosed, so a forward declaration
// is enough and the node's definition need not be included here.
class CKvoCoordinate;
class CKvoTextureCoordinate;

// The net is an array of 2D points held by the node itself, so this class derives from plain
// CKvoNode. The two classes below take their control points as a node and therefore override the
// child methods of a group.
class KVO_API CKvoNurbsTextureCoordinate : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoNurbsTextureCoordinate)

public:
    using TexArray = CKvoArray<sKvoPoint2>;
    using DoubleArray = CKvoArray<double>;
    CKvoNurbsTextureCoordinate();
    ~CKvoNurbsTextureCoordinate() override;

    static CKvoClassMember m_fieldcontrolPoint;
    static CKvoClassMember m_fieldweight;
    static CKvoClassMember m_fielduDimension;
    static CKvoClassMember m_fieldvDimension;
    static CKvoClassMember m_fielduKnot;
    static CKvoClassMember m_fieldvKnot;
    static CKvoClassMember m_fielduOrder;
    static CKvoClassMember m_fieldvOrder;
    static CKvoClassMember m_methodset_controlPoint;
    static CKvoClassMember m_methodset_weight;
    // Control points and weights have a set_ method, a callback and a callback list below. Knots,
    // dimensions and orders are plain fields, and a change to them is not announced to listeners.
    static CKvoClassMember m_callbackcontrolPoint_changed;
    static CKvoClassMember m_callbackweight_changed;

    // Configures the evaluator from the fields.
    void Update() override;
    // The texture coordinate at the surface parameters; false (and (0, 0))
    // while the texture net is not valid.
    virtual bool GetTexCoord(double s, double t, float out[2]);

    void SetControlPoint(TexArray* value);
    // The array getters hand out the member pointer itself and add no reference, so the caller
    // only borrows it. The out pointer is written without a test and must not be null.
    void GetControlPoint(TexArray** out) { *out = m_controlPoint; }
    void SetWeight(DoubleArray* value);
    void GetWeight(DoubleArray** out) { *out = m_weight; }
    // The inline setters for dimension and order just store the number: no range check, no change
    // mark, no callback. m_evaluator keeps its earlier configuration until Update runs.
    void SetUDimension(int n) { m_uDimension = n; }
    int GetUDimension() { return m_uDimension; }
    void SetVDimension(int n) { m_vDimension = n; }
    int GetVDimension() { return m_vDimension; }
    void SetUKnot(DoubleArray* value);
    void GetUKnot(DoubleArray** out) { *out = m_uKnot; }
    void SetVKnot(DoubleArray* value);
    void GetVKnot(DoubleArray** out) { *out = m_vKnot; }
    void SetUOrder(int n) { m_uOrder = n; }
    int GetUOrder() { return m_uOrder; }
    void SetVOrder(int n) { m_vOrder = n; }
    int GetVOrder() { return m_vOrder; }

protected:
    // The four array pointers have no initialiser here, unlike the integers below, so the
    // constructor has to give each one a value before anything reads it.
    TexArray* m_controlPoint;
    DoubleArray* m_weight;
    DoubleArray* m_uKnot;
    DoubleArray* m_vKnot;
    int m_uDimension = 0;
    int m_vDimension = 0;
    // Order is degree plus one, so 3 means quadratic pieces. Such a direction needs at least 3
    // control points, and a full knot vector has dimension plus order entries: 5 points of order 3
    // take 8 knots.
    int m_uOrder = 3;
    int m_vOrder = 3;
    CKvoNurbsEvaluator m_evaluator;
    CKvoCallbackList m_controlPointChanged;
    CKvoCallbackList m_weightChanged;
};

// The results leave through callback lists, not through a return value, so whoever wants the point
// or the normal has to listen before set_fraction is sent.
class KVO_API CKvoNurbsSurfaceInterpolator : public CKvoGroup {
    KVO_DECLARE_CLASS(CKvoNurbsSurfaceInterpolator)

public:
    using DoubleArray = CKvoArray<double>;
    CKvoNurbsSurfaceInterpolator();
    ~CKvoNurbsSurfaceInterpolator() override;

    static CKvoClassMember m_fieldcontrolPoint;
    static CKvoClassMember m_fieldweight;
    static CKvoClassMember m_fielduDimension;
    static CKvoClassMember m_fieldvDimension;
    static CKvoClassMember m_fielduKnot;
    static CKvoClassMember m_fieldvKnot;
    static CKvoClassMember m_fielduOrder;
    static CKvoClassMember m_fieldvOrder;
    static CKvoClassMember m_methodset_controlPoint;
    static CKvoClassMember m_methodset_weight;
    // The fraction is an event and not stored state: it has a method but no field. Position and
    // normal likewise exist as callbacks only.
    static CKvoClassMember m_methodset_fraction;
    static CKvoClassMember m_callbackcontrolPoint_changed;
    static CKvoClassMember m_callbackweight_changed;
    static CKvoClassMember m_callbackposition_changed;
    static CKvoClassMember m_callbacknormal_changed;

    void Update() override;
    // A control-point node can be added, removed or edited through the group interface without a
    // call of SetControlPoint, which is why these three methods are overridden.
    void AddChild(CKvoNode* node) override;
    void RemoveChild(CKvoNode* node) override;
    void ChildChanged(CKvoNode* node) override;

    // Sends position_changed and normal_changed at (u, v) = (f.x, f.y).
    virtual void SetFraction(sKvoPoint2 f);

    // The parameter is a plain CKvoNode, so its type does not promise a coordinate node; the class
    // has to be checked before any points are read from it.
    void SetControlPoint(CKvoNode* node);
    void GetControlPoint(CKvoNode** out) { *out = m_controlPoint; }
    void SetWeight(DoubleArray* value);
    void GetWeight(DoubleArray** out) { *out = m_weight; }
    void SetUDimension(int n) { m_uDimension = n; }
    int GetUDimension() { return m_uDimension; }
    void SetVDimension(int n) { m_vDimension = n; }
    int GetVDimension() { return m_vDimension; }
    void SetUKnot(DoubleArray* value);
    void GetUKnot(DoubleArray** out) { *out = m_uKnot; }
    void SetVKnot(DoubleArray* value);
    void GetVKnot(DoubleArray** out) { *out = m_vKnot; }
    void SetUOrder(int n) { m_uOrder = n; }
    int GetUOrder() { return m_uOrder; }
    void SetVOrder(int n) { m_vOrder = n; }
    int GetVOrder() { return m_vOrder; }

protected:
    CKvoNode* m_controlPoint = nullptr;
    DoubleArray* m_weight;
    DoubleArray* m_uKnot;
    DoubleArray* m_vKnot;
    int m_uDimension = 0;
    int m_vDimension = 0;
    int m_uOrder = 3;
    int m_vOrder = 3;
    // The start values are the origin and the unit z axis, so the normal already has length 1
    // before any fraction arrives.
    point3 m_position{0, 0, 0};
    point3 m_normal{0, 0, 1};
    CKvoNurbsEvaluator m_evaluator;
    CKvoCallbackList m_controlPointChanged;
    CKvoCallbackList m_weightChanged;
    CKvoCallbackList m_positionChanged;
    CKvoCallbackList m_normalChanged;
};

// Two pairs of closed flags live here: the ones the fields ask for and the ones the last build
// used. A caller that wants to know how the mesh was really made has to read the second pair,
// after CreateMesh.
class KVO_API CKvoNurbsPatchSurface : public CKvoGeometry {
    KVO_DECLARE_CLASS(CKvoNurbsPatchSurface)

public:
    using DoubleArray = CKvoArray<double>;
    CKvoNurbsPatchSurface();
    ~CKvoNurbsPatchSurface() override;

    static CKvoClassMember m_fieldcontrolPoint;
    static CKvoClassMember m_fieldtexCoord;
    static CKvoClassMember m_fielduTessellation;
    static CKvoClassMember m_fieldvTessellation;
    static CKvoClassMember m_fieldweight;
    static CKvoClassMember m_fielduClosed;
    static CKvoClassMember m_fieldvClosed;
    static CKvoClassMember m_fielduDimension;
    static CKvoClassMember m_fieldvDimension;
    static CKvoClassMember m_fielduKnot;
    static CKvoClassMember m_fieldvKnot;
    static CKvoClassMember m_fielduOrder;
    static CKvoClassMember m_fieldvOrder;
    static CKvoClassMember m_methodset_controlPoint;
    static CKvoClassMember m_methodset_texCoord;
    static CKvoClassMember m_methodset_uTessellation;
    static CKvoClassMember m_methodset_vTessellation;
    static CKvoClassMember m_methodset_weight;
    static CKvoClassMember m_callbackcontrolPoint_changed;
    static CKvoClassMember m_callbacktexCoord_changed;
    static CKvoClassMember m_callbackuTessellation_changed;
    static CKvoClassMember m_callbackvTessellation_changed;
    static CKvoClassMember m_callbackweight_changed;

    void Realize() override;
    void Update() override;
    void AddChild(CKvoNode* node) override;
    void RemoveChild(CKvoNode* node) override;
    void ChildChanged(CKvoNode* node) override;
    CKvoNode* GetTexCoord() override;

    // Rebuilds the strips from the fields (no mesh when they do not make a
    // surface).
    virtual void CreateMesh();

    // Samples per direction for a tessellation value and a dimension (at
    // most 512).
    static int SampleCount(int tessellation, int dimension);

    void SetControlPoint(CKvoNode* node);
    void GetControlPoint(CKvoNode** out) { *out = m_controlPoint; }
    void SetTexCoordNode(CKvoNode* node);
    // This getter has its own name because GetTexCoord is taken by the base class override, which
    // returns a node instead of writing through a pointer.
    void GetTexCoordNode(CKvoNode** out) { *out = m_texCoord; }
    // The tessellation setters are not inline stores like those for dimension and order, as each
    // tessellation value has its own callback list.
    void SetUTessellation(int n);
    int GetUTessellation() { return m_uTessellation; }
    void SetVTessellation(int n);
    int GetVTessellation() { return m_vTessellation; }
    void SetWeight(DoubleArray* value);
    void GetWeight(DoubleArray** out) { *out = m_weight; }
    // Stores the request only; it does not touch m_closedInUse, so UsedClosedU keeps describing
    // the previous build.
    void SetUClosed(bool on) { m_uClosed = on; }
    bool GetUClosed() { return m_uClosed; }
    void SetVClosed(bool on) { m_vClosed = on; }
    bool GetVClosed() { return m_vClosed; }
    void SetUDimension(int n) { m_uDimension = n; }
    int GetUDimension() { return m_uDimension; }
    void SetVDimension(int n) { m_vDimension = n; }
    int GetVDimension() { return m_vDimension; }
    void SetUKnot(DoubleArray* value);
    void GetUKnot(DoubleArray** out) { *out = m_uKnot; }
    void SetVKnot(DoubleArray* value);
    void GetVKnot(DoubleArray** out) { *out = m_vKnot; }
    void SetUOrder(int n) { m_uOrder = n; }
    int GetUOrder() { return m_uOrder; }
    void SetVOrder(int n) { m_vOrder = n; }
    int GetVOrder() { return m_vOrder; }

    // What the last build used: for the closed tests.
    bool UsedClosedU() const { return m_closedInUse[0]; }
    bool UsedClosedV() const { return m_closedInUse[1]; }
    const CKvoNurbsEvaluator& GetEvaluator() const { return m_evaluator; }

protected:
    struct sBuild;
    bool IsClosed(int direction, CKvoCoordinate* coordinate);
    bool BuildOpen(CKvoDevice* device);
    bool BuildClosed(CKvoDevice* device);
    // Makes the strips from the configured evaluator.
    bool Tessellate(CKvoDevice* device, int nu, int nv, const double range[2][2], const bool closed[2], int mode);
    // The extended knots of a closed direction; false when it has no
    // periodic extension.
    bool ExtendKnots(int direction, DoubleArray* out, double range[2]);

    CKvoNode* m_controlPoint = nullptr;
    CKvoNode* m_texCoord = nullptr;
    int m_uTessellation = 0;
    int m_vTessellation = 0;
    DoubleArray* m_weight;
    bool m_uClosed = false;
    bool m_vClosed = false;
    int m_uDimension = 0;
    int m_vDimension = 0;
    DoubleArray* m_uKnot;
    DoubleArray* m_vKnot;
    int m_uOrder = 3;
    int m_vOrder = 3;
    // Index 0 is u and index 1 is v. Both start false, so before the first build neither direction
    // reports as closed.
    bool m_closedInUse[2] = {false, false};
    CKvoNurbsEvaluator m_evaluator;
    // These names index m_lists. The block has exactly five slots for the five names, so a new
    // callback needs both a name here and a larger count below.
    enum { kControlPoint, kTexCoord, kUTessellation, kVTessellation, kWeight };
    CKvoCallbackBlock<5> m_lists;
};
