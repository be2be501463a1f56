// NURBS surface evaluation shared by NurbsPatchSurface, the surface
// interpolator and NurbsTextureCoordinate: the knot vector of one direction
// (validation, the default open uniform vector, span search, Cox-de Boor
// basis) and the evaluator of a net of control points and/or texture points
// with optional weights, with normals by finite differences.
#pragma once

#include "engine/core/kvo_array.h"
#include "engine/core/point3.h"
#include "engine/core/vertex_records.h"

class KVO_API CKvoNurbsKnots {
public:
    // The highest order taken is one below this.
    static constexpr int kOrderLimit = 50;
    using Array = CKvoArray<double>;

    CKvoNurbsKnots() = default;
    virtual ~CKvoNurbsKnots();
    CKvoNurbsKnots(const CKvoNurbsKnots&) = delete;
    CKvoNurbsKnots& operator=(const CKvoNurbsKnots&) = delete;

    void SetOrder(int order) { m_order = order; }
    int GetOrder() const { return m_order; }
    // The caller's knots (reference held); null for none.
    void SetKnots(Array* knots);
    // Valid when 1 < order < 50 and order <= dimension; the caller's knots
    // are used when there are dimension + order of them, none decreasing;
    // otherwise invalid when strict, else the default knots are used.
    bool Validate(int dimension, bool strict);
    // The open uniform vector of count knots on [0, 1].
    void MakeDefault(int count);
    // The span of t: k - 2 before the domain, count - k after it.
    int FindSpan(double t) const;
    // The k basis values of the span; a span before or after the domain
    // gives the first or last control point (the span is moved into it).
    void BasisFunctions(int& span, double t, double* out) const;
    // The knots in use (null before a successful validation).
    const Array* InUse() const { return m_inUse; }
    // The normalized parameter mapped onto the knots in use.
    double Map(double s) const;

private:
    int m_order = 3;
    Array* m_given = nullptr;
    Array* m_default = nullptr;
    // m_given or m_default; not a reference of its own.
    Array* m_inUse = nullptr;
};

class KVO_API CKvoNurbsEvaluator {
public:
    using PointArray = CKvoArray<point3>;
    using TexArray = CKvoArray<sKvoPoint2>;
    using WeightArray = CKvoArray<double>;

    // The basis of one parameter in one direction.
    struct sBasis {
        int span = 0;
        double values[CKvoNurbsKnots::kOrderLimit] = {};
    };
    // A sample's basis and that of its neighbour for the normal.
    struct sSample {
        sBasis at;
        sBasis near;
        // The neighbour lies before the sample (the backward step).
        bool backward = false;
    };

    CKvoNurbsEvaluator() = default;
    virtual ~CKvoNurbsEvaluator();
    CKvoNurbsEvaluator(const CKvoNurbsEvaluator&) = delete;
    CKvoNurbsEvaluator& operator=(const CKvoNurbsEvaluator&) = delete;

    // Each takes a reference on the new array (null for none) and marks the
    // evaluator dirty.
    void SetControlPoints(PointArray* points);
    void SetTexturePoints(TexArray* points);
    void SetWeights(WeightArray* weights);
    void SetDimensions(int u, int v);
    void SetOrders(int u, int v);
    void SetKnots(CKvoArray<double>* u, CKvoArray<double>* v);

    // Recomputes the flags when dirty; true when positions or texture
    // points can be evaluated.
    bool Validate();
    bool PositionsValid() const { return m_positionsValid; }
    bool TextureValid() const { return m_textureValid; }
    bool IsRational() const { return m_rational; }

    // The point (and normal, and texture point, each when asked for) at the
    // normalized parameters; false when nothing valid is there to evaluate.
    bool EvaluateAt(double s, double t, point3* position, point3* normal, sKvoPoint2* tex);
    void ComputeUBasis(double s, sSample* out, bool withNeighbour) const;
    void ComputeVBasis(double t, sSample* out, bool withNeighbour) const;
    void EvaluateSpans(const sBasis& u, const sBasis& v, point3* position, sKvoPoint2* tex) const;
    void EvaluateWithNormal(const sSample& u, const sSample& v, point3* position, point3* normal,
                            sKvoPoint2* tex) const;

    const CKvoNurbsKnots& UKnots() const { return m_u; }
    const CKvoNurbsKnots& VKnots() const { return m_v; }

    // The normal step in normalized parameters.
    static constexpr double kStep = 0.0001;

private:
    static void ComputeBasis(const CKvoNurbsKnots& knots, double s, sSample* out, bool withNeighbour);

    int m_uDimension = 0;
    int m_vDimension = 0;
    CKvoNurbsKnots m_u;
    CKvoNurbsKnots m_v;
    PointArray* m_points = nullptr;
    TexArray* m_tex = nullptr;
    WeightArray* m_weights = nullptr;
    bool m_dirty = true;
    bool m_positionsValid = false;
    bool m_textureValid = false;
    bool m_rational = false;
};
