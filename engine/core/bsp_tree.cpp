#include "engine/core/bsp_tree.h"

#include <algorithm>
#include <new>

namespace {

// A node in memory from the engine allocator, its fields at their defaults.
cBspNode* AllocNode()
{
    void* mem = KvoAllocate(sizeof(cBspNode));
    return new (mem) cBspNode();
}

// Keeps a piece of a split only when it is still a polygon.
void Keep(std::vector<polygon<point3>>& list, polygon<point3>& piece)
{
    if (piece.count >= 3)
        list.push_back(std::move(piece));
}

} // namespace

cBspTree::cBspTree(const cBspTree& other) : m_root(CopyNode(other.m_root)) {}

cBspTree& cBspTree::operator=(const cBspTree& other)
{
    if (this != &other) {
        cBspNode* copy = CopyNode(other.m_root);
        FreeNode(m_root);
        m_root = copy;
    }
    return *this;
}

cBspTree::~cBspTree() { FreeNode(m_root); }

cBspNode* cBspTree::NewLeaf(bool solid)
{
    cBspNode* node = AllocNode();
    node->leaf = true;
    node->solid = solid;
    return node;
}

// A splitting node for the polygon with an empty front leaf and a solid
// back leaf.
cBspNode* cBspTree::NewSplitter(const Polygon& poly)
{
    cBspNode* node = AllocNode();
    try {
        node->poly = poly;
        node->plane = plane3(poly);
        node->front = NewLeaf(false);
        node->back = NewLeaf(true);
    } catch (...) {
        FreeNode(node);
        throw;
    }
    return node;
}

void cBspTree::FreeNode(cBspNode* node)
{
    if (!node)
        return;
    FreeNode(node->front);
    FreeNode(node->back);
    node->~cBspNode();
    KvoFree(node);
}

cBspNode* cBspTree::CopyNode(const cBspNode* src)
{
    if (!src)
        return nullptr;
    cBspNode* node = AllocNode();
    try {
        node->poly = src->poly;
        node->plane = src->plane;
        node->leaf = src->leaf;
        node->solid = src->solid;
        node->coplanar = src->coplanar;
        node->front = CopyNode(src->front);
        node->back = CopyNode(src->back);
    } catch (...) {
        FreeNode(node);
        throw;
    }
    return node;
}

// A polygon needs three points to give its plane; shorter ones are left out
// rather than read past their end.
static bool HasPlane(const polygon<point3>& poly) { return poly.count >= 3; }

void cBspTree::AddPolygonList(const std::vector<Polygon>& polygons)
{
    if (m_root)
        return;
    if (std::all_of(polygons.begin(), polygons.end(), HasPlane)) {
        if (!polygons.empty())
            Build(m_root, polygons);
        return;
    }
    std::vector<Polygon> usable;
    for (const Polygon& p : polygons)
        if (HasPlane(p))
            usable.push_back(p);
    if (!usable.empty())
        Build(m_root, usable);
}

// The splitter is the polygon among the first tenth of the list (at least
// one) whose plane splits the fewest others; the first wins a tie. Each node
// is linked into its slot before its children are built, so that the tree
// owns every node even when the allocator gives out halfway.
void cBspTree::Build(cBspNode*& slot, const std::vector<Polygon>& polygons)
{
    const int n = static_cast<int>(polygons.size());
    const int candidates = std::max(1, static_cast<int>(n * 0.1));
    int best = 0, bestCount = 100000;
    for (int c = 0; c < candidates; ++c) {
        plane3 p(polygons[c]);
        int splits = 0;
        for (int k = 0; k < n; ++k)
            if (k != c && p.TestPoly(polygons[k]) == ePListSplit)
                ++splits;
        if (splits < bestCount) {
            bestCount = splits;
            best = c;
        }
    }

    cBspNode* node = AllocNode();
    slot = node;
    node->poly = polygons[best];
    node->plane = plane3(polygons[best]);

    std::vector<Polygon> frontList, backList;
    for (int k = 0; k < n; ++k) {
        if (k == best)
            continue;
        const Polygon& poly = polygons[k];
        switch (node->plane.TestPoly(poly)) {
        case ePListFront:
            frontList.push_back(poly);
            break;
        case ePListBack:
            backList.push_back(poly);
            break;
        case ePListSplit: {
            Polygon front(poly.count + 5), back(poly.count + 5);
            node->plane.Split(poly, &front, &back);
            Keep(frontList, front);
            Keep(backList, back);
            break;
        }
        case ePListCoplanar:
            node->coplanar.push_back(poly);
            break;
        }
    }
    if (frontList.empty())
        node->front = NewLeaf(false);
    else
        Build(node->front, frontList);
    if (backList.empty())
        node->back = NewLeaf(true);
    else
        Build(node->back, backList);
}

void cBspTree::AddPolygon(const Polygon& poly)
{
    if (!HasPlane(poly))
        return;
    if (!m_root)
        m_root = NewSplitter(poly);
    else
        Insert(m_root, poly);
}

void cBspTree::Insert(cBspNode* node, const Polygon& poly)
{
    if (node->leaf) {
        // The leaf becomes a splitting node with fresh leaves on both sides.
        cBspNode* split = NewSplitter(poly);
        std::swap(node->poly, split->poly);
        node->plane = split->plane;
        node->front = split->front;
        node->back = split->back;
        node->leaf = false;
        node->solid = false;
        split->front = split->back = nullptr;
        FreeNode(split);
        return;
    }
    switch (node->plane.TestPoly(poly)) {
    case ePListFront:
        Insert(node->front, poly);
        break;
    case ePListBack:
        Insert(node->back, poly);
        break;
    case ePListSplit: {
        Polygon front(poly.count + 1), back(poly.count + 1);
        node->plane.Split(poly, &front, &back);
        if (front.count >= 3)
            Insert(node->front, front);
        if (back.count >= 3)
            Insert(node->back, back);
        break;
    }
    case ePListCoplanar:
        node->coplanar.push_back(poly);
        break;
    }
}

void cBspTree::TraverseTree(std::vector<const Polygon*>& out, const point3& eye) const { Traverse(m_root, out, eye); }

void cBspTree::Traverse(const cBspNode* node, std::vector<const Polygon*>& out, const point3& eye)
{
    if (!node || node->leaf)
        return;
    auto own = [&]() {
        out.push_back(&node->poly);
        for (const Polygon& p : node->coplanar)
            out.push_back(&p);
    };
    switch (node->plane.TestPoint(eye)) {
    case ePointFront:
        Traverse(node->back, out, eye);
        own();
        Traverse(node->front, out, eye);
        break;
    case ePointBack:
        Traverse(node->front, out, eye);
        own();
        Traverse(node->back, out, eye);
        break;
    case ePointOnPlane:
        Traverse(node->front, out, eye);
        Traverse(node->back, out, eye);
        own();
        break;
    }
}

bool cBspTree::LineOfSight(const point3& a, const point3& b) const
{
    // An empty tree has no solid space.
    return !m_root || Sight(m_root, a, b);
}

bool cBspTree::Sight(const cBspNode* node, const point3& a, const point3& b)
{
    if (node->leaf)
        return !node->solid;
    ePointLoc la = node->plane.TestPoint(a), lb = node->plane.TestPoint(b);
    if (la == ePointOnPlane)
        return lb == ePointBack ? Sight(node->back, a, b) : Sight(node->front, a, b);
    if (la == ePointFront) {
        if (lb != ePointBack)
            return Sight(node->front, a, b);
        point3 h = node->plane.Split(a, b);
        return Sight(node->front, a, h) && Sight(node->back, b, h);
    }
    if (lb != ePointFront)
        return Sight(node->back, a, b);
    point3 h = node->plane.Split(a, b);
    return Sight(node->front, b, h) && Sight(node->back, a, h);
}
