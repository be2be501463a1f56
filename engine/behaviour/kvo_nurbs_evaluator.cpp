/*
 * Evaluates points, texture coordinates and normals on a NURBS surface from control grids, orders
 * and knots held by reference. The setters only store their input and mark the evaluator dirty;
 * the next Validate picks usable knots for both directions and records which grids fit. EvaluateAt
 * then turns each parameter into a knot span with its basis values, and EvaluateSpans blends the
 * control points those spans cover. Spans can be computed only after Validate has succeeded, since
 * FindSpan and BasisFunctions read the knot array it chose.
 */
#include "engine/behaviour/kvo_nurbs_evaluator.h"

#include <algorithm>
#include <cmath>

namespace {

template <class A>
void NurbsHold(A*& slot, A* value)
{
    // The new value is referenced before the old one is released, so storing the object already in
    // the slot cannot destroy it. A null value just empties the slot, which is how the destructors
    // let go.
    if (value)
        value->Ref();
    if (slot)
        slot->UnRef();
    slot = value;
}

} // namespace

// ---------------------------------------------------------------------------
// Knots

CKvoNurbsKnots::~CKvoNurbsKnots()
{
    NurbsHold(m_given, static_cast<Array*>(nullptr));
    NurbsHold(m_default, static_cast<Array*>(nullptr));
}

void CKvoNurbsKnots::SetKnots(Array* knots)
{
    NurbsHold(m_given, knots);
    m_inUse = nullptr;
}

// Needs an order of at least 2 and below kOrderLimit, which sizes the work arrays in
// BasisFunctions, and at least as many control points as the order. Given knots are used only if
// they number dimension plus order, are finite and do not decrease by more than 1e-6. Otherwise
// strict fails, while non-strict falls back to default knots.
bool CKvoNurbsKnots::Validate(int dimension, bool strict)
{
    m_inUse = nullptr;
    const int k = m_order;
    if (k <= 1 || k >= kOrderLimit || dimension < k)
        return false;
    const std::size_t N = static_cast<std::size_t>(dimension) + static_cast<std::size_t>(k);
    if (m_given && m_given->size() == N) {
        bool ordered = true;
        for (std::size_t i = 1; i < N && ordered; ++i)
            ordered = (*m_given)[i] >= (*m_given)[i - 1] - 1e-6 && std::isfinite((*m_given)[i]);
        ordered = ordered && std::isfinite((*m_given)[0]);
        if (ordered) {
            m_inUse = m_given;
            return true;
        }
    }
    if (strict)
        return false;
    MakeDefault(static_cast<int>(N));
    m_inUse = m_default;
    return true;
}

// Builds clamped, evenly spaced knots on 0 to 1, with k equal knots at each end so the surface
// reaches its border points. For order 3 and 5 points, count is 8 and m is 2, giving 0, 0, 0, 1/3,
// 2/3, 1, 1, 1.
void CKvoNurbsKnots::MakeDefault(int count)
{
    if (!m_default)
        m_default = new Array;
    const int k = m_order;
    m_default->resize(static_cast<std::size_t>(std::max(count, 0)));
    const int m = count - 2 * k;
    for (int i = 0; i < count; ++i) {
        double value;
        if (i < k)
            value = 0.0;
        else if (i >= count - k)
            value = 1.0;
        else
            value = static_cast<double>(i - k + 1) / static_cast<double>(m + 1);
        (*m_default)[static_cast<std::size_t>(i)] = value;
    }
}

// Finds the index whose knot interval contains t by bisection. The results k - 2 and N - k are
// markers for a parameter before the start or at the end, which BasisFunctions resolves to a
// single control point. With the 8 default knots of order 3, t = 0.5 gives 3 and t = 1 gives 5.
int CKvoNurbsKnots::FindSpan(double t) const
{
    const Array& K = *m_inUse;
    const int N = static_cast<int>(K.size());
    const int k = m_order;
    if (t >= K[static_cast<std::size_t>(N - k + 1)])
        return N - k;
    if (!(t >= K[static_cast<std::size_t>(k - 1)]))
        return k - 2;
    int low = k - 1, high = N - k + 1;
    // K[low] <= t < K[high] holds throughout, so the search ends; the
    // bound only guards against knots that are not numbers.
    for (int guard = 0; guard < 64 && high - low >= 1; ++guard) {
        const int mid = (low + high) / 2;
        if (K[static_cast<std::size_t>(mid)] <= t && t < K[static_cast<std::size_t>(mid + 1)])
            return mid;
        if (t < K[static_cast<std::size_t>(mid)])
            high = mid;
        else
            low = mid;
    }
    return low;
}

void CKvoNurbsKnots::BasisFunctions(int& span, double t, double* out) const
{
    const Array& K = *m_inUse;
    const int k = m_order;
    const int count = static_cast<int>(K.size());
    std::fill(out, out + k, 0.0);
    // Before the start the first point gets the full weight. The span is rewritten because callers
    // derive the control point indices from it: for order 3 it goes from 1 to 2, covering points 0
    // to 2.
    if (span < k - 1) {
        out[0] = 1.0;
        span = k - 1;
        return;
    }
    if (span >= count - k) {
        out[k - 1] = 1.0;
        span = count - k - 1;
        return;
    }
    double left[kOrderLimit], right[kOrderLimit];
    out[0] = 1.0;
    // Raises the degree by one per pass, updating out in place, with saved carrying the share that
    // belongs to the next entry. For order 3, default knots of 5 points and t = 0.5, out goes from
    // 1 to 0.5, 0.5 and then to 0.125, 0.75, 0.125, which still sums to 1.
    for (int j = 1; j < k; ++j) {
        left[j] = t - K[static_cast<std::size_t>(span + 1 - j)];
        right[j] = K[static_cast<std::size_t>(span + j)] - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double denominator = right[r + 1] + left[j - r];
            // Repeated knots can make the interval empty; its term then counts as zero instead of
            // dividing by zero.
            const double temp = denominator != 0.0 ? out[r] / denominator : 0.0;
            out[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        out[j] = saved;
    }
}

double CKvoNurbsKnots::Map(double s) const
{
    if (!m_inUse || m_inUse->empty())
        return s;
    const double first = (*m_inUse)[0], last = (*m_inUse)[m_inUse->size() - 1];
    return first + (last - first) * s;
}

// ---------------------------------------------------------------------------
// Evaluator

CKvoNurbsEvaluator::~CKvoNurbsEvaluator()
{
    NurbsHold(m_points, static_cast<PointArray*>(nullptr));
    NurbsHold(m_tex, static_cast<TexArray*>(nullptr));
    NurbsHold(m_weights, static_cast<WeightArray*>(nullptr));
}

void CKvoNurbsEvaluator::SetControlPoints(PointArray* points)
{
    NurbsHold(m_points, points);
    m_dirty = true;
}

void CKvoNurbsEvaluator::SetTexturePoints(TexArray* points)
{
    NurbsHold(m_tex, points);
    m_dirty = true;
}

void CKvoNurbsEvaluator::SetWeights(WeightArray* weights)
{
    NurbsHold(m_weights, weights);
    m_dirty = true;
}

void CKvoNurbsEvaluator::SetDimensions(int u, int v)
{
    m_uDimension = u;
    m_vDimension = v;
    m_dirty = true;
}

void CKvoNurbsEvaluator::SetOrders(int u, int v)
{
    m_u.SetOrder(u);
    m_v.SetOrder(v);
    m_dirty = true;
}

void CKvoNurbsEvaluator::SetKnots(CKvoArray<double>* u, CKvoArray<double>* v)
{
    m_u.SetKnots(u);
    m_v.SetKnots(v);
    m_dirty = true;
}

bool CKvoNurbsEvaluator::Validate()
{
    // The stored result stands until m_dirty is set again, as the setters here do; a failed
    // validation is likewise not retried before then.
    if (!m_dirty)
        return m_positionsValid || m_textureValid;
    m_dirty = false;
    m_positionsValid = m_textureValid = m_rational = false;
    if (!m_u.Validate(m_uDimension, false) || !m_v.Validate(m_vDimension, false))
        return false;
    const std::size_t count = static_cast<std::size_t>(m_uDimension) * static_cast<std::size_t>(m_vDimension);
    m_positionsValid = m_points && count > 0 && m_points->size() == count;
    m_textureValid = m_tex && count > 0 && m_tex->size() == count;
    // Weights of the wrong count are ignored, and weights all within 1e-6 of 1 leave the surface
    // non-rational, which spares EvaluateSpans the division.
    if (m_weights && m_weights->size() == count)
        for (double w : *m_weights)
            if (std::fabs(w - 1.0) > 1e-6) {
                m_rational = true;
                break;
            }
    return m_positionsValid || m_textureValid;
}

void CKvoNurbsEvaluator::ComputeBasis(const CKvoNurbsKnots& knots, double s, sSample* out, bool withNeighbour)
{
    if (!std::isfinite(s))
        s = 0.0;
    double t = knots.Map(s);
    out->at.span = knots.FindSpan(t);
    knots.BasisFunctions(out->at.span, t, out->at.values);
    if (!withNeighbour)
        return;
    // Near the upper end the neighbour is taken backwards, because a step beyond the last knot
    // would land on the same end point and give no tangent. EvaluateWithNormal uses the flag to
    // restore the direction.
    out->backward = s >= 0.99;
    const double n = knots.Map(out->backward ? s - kStep : s + kStep);
    out->near.span = knots.FindSpan(n);
    knots.BasisFunctions(out->near.span, n, out->near.values);
}

void CKvoNurbsEvaluator::ComputeUBasis(double s, sSample* out, bool withNeighbour) const
{
    ComputeBasis(m_u, s, out, withNeighbour);
}

void CKvoNurbsEvaluator::ComputeVBasis(double t, sSample* out, bool withNeighbour) const
{
    ComputeBasis(m_v, t, out, withNeighbour);
}

void CKvoNurbsEvaluator::EvaluateSpans(const sBasis& u, const sBasis& v, point3* position, sKvoPoint2* tex) const
{
    const int ku = m_u.GetOrder(), kv = m_v.GetOrder();
    point3 p(0, 0, 0);
    sKvoPoint2 q(0, 0);
    double sum = 0.0;
    const bool usePoints = position && m_positionsValid;
    const bool useTex = tex && m_textureValid;
    for (int jj = 0; jj < kv; ++jj) {
        const int j = v.span - kv + 1 + jj;
        for (int ii = 0; ii < ku; ++ii) {
            const int i = u.span - ku + 1 + ii;
            if (i < 0 || j < 0 || i >= m_uDimension || j >= m_vDimension)
                continue;
            // The grid is stored with u running fastest: with 5 points in u, i = 2 and j = 1 is
            // element 7.
            const std::size_t c = static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * m_uDimension;
            double d = u.values[ii] * v.values[jj];
            if (m_rational) {
                d *= (*m_weights)[c];
                sum += d;
            }
            const float f = static_cast<float>(d);
            if (usePoints)
                p += (*m_points)[c] * f;
            if (useTex) {
                q.x += (*m_tex)[c].x * f;
                q.y += (*m_tex)[c].y * f;
            }
        }
    }
    // The weighted sum is divided by the total weight only for rational surfaces; plain basis
    // values already sum to 1. A total of 1e-6 or less leaves the sum undivided.
    if (m_rational && sum > 1e-6) {
        const float inv = static_cast<float>(1.0 / sum);
        p = p * inv;
        q.x *= inv;
        q.y *= inv;
    }
    if (position)
        *position = p;
    if (tex)
        *tex = q;
}

void CKvoNurbsEvaluator::EvaluateWithNormal(const sSample& u, const sSample& v, point3* position, point3* normal,
                                            sKvoPoint2* tex) const
{
    point3 p;
    EvaluateSpans(u.at, v.at, &p, tex);
    if (position)
        *position = p;
    if (!normal)
        return;
    point3 pu, pv;
    EvaluateSpans(u.near, v.at, &pu, nullptr);
    EvaluateSpans(u.at, v.near, &pv, nullptr);
    // Both differences point towards increasing parameters whichever side the neighbour lies on,
    // so the normal does not flip near the end. They are not divided by the step, as only their
    // direction matters after normalizing.
    const point3 du = u.backward ? p - pu : pu - p;
    const point3 dv = v.backward ? p - pv : pv - p;
    point3 n = Cross(du, dv);
    // Coinciding points or parallel tangents give a product too short to normalize, so x is set to
    // 1 to yield a usable direction.
    if (static_cast<double>(n.MagSquared()) < 1e-60)
        n.x = 1.0f;
    else
        n.Normalize();
    *normal = n;
}

// Validates on demand and returns false, leaving the outputs untouched, when a position or normal
// is wanted without a fitting point grid. Texture coordinates alone can be evaluated without
// points; if points fit but the texture grid does not, tex receives 0, 0 and the call still
// succeeds.
bool CKvoNurbsEvaluator::EvaluateAt(double s, double t, point3* position, point3* normal, sKvoPoint2* tex)
{
    Validate();
    if (!(m_positionsValid || (m_textureValid && tex)))
        return false;
    if ((position || normal) && !m_positionsValid)
        return false;
    sSample u, v;
    ComputeUBasis(s, &u, normal != nullptr);
    ComputeVBasis(t, &v, normal != nullptr);
    if (normal) {
        EvaluateWithNormal(u, v, position, normal, tex);
    } else {
        EvaluateSpans(u.at, v.at, position, tex);
    }
    return true;
}
