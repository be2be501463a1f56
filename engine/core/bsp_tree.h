// Solid-leaf BSP tree over convex polygons: built from a list in one go or
// grown polygon by polygon, listed back to front for an eye point, and asked
// whether a segment stays in empty space. Polygons face their front side
// toward open space: a leaf on the front side of a plane is empty, one on the
// back side solid.
#pragma once

#include <vector>

#include "engine/core/plane3.h"
#include "engine/core/polygon.h"

// One node, allocated with the engine allocator and owned by its parent.
struct KVO_API cBspNode {
    cBspNode* front = nullptr; // null in a leaf
    cBspNode* back = nullptr;  // null in a leaf
    polygon<point3> poly;      // copy of the splitting polygon; empty in a leaf
    plane3 plane{};            // the splitting plane; unused in a leaf
    bool leaf = false;
    bool solid = false;                      // for a leaf: true behind a plane
    std::vector<polygon<point3>> coplanar;   // further polygons in the plane
};

class KVO_API cBspTree {
public:
    using Polygon = polygon<point3>;

    cBspTree() = default;
    // Deep copies: planes, polygons (coplanar ones included), flags, children.
    cBspTree(const cBspTree& other);
    cBspTree& operator=(const cBspTree& other);
    // Frees every node.
    ~cBspTree();

    // Builds the whole tree from the list; does nothing when the tree already
    // has a root.
    void AddPolygonList(const std::vector<Polygon>& polygons);
    // Inserts one polygon; on an empty tree it becomes the root.
    void AddPolygon(const Polygon& poly);
    // Appends the tree's own polygons in back-to-front order as seen from
    // the eye. They stay valid while the tree is unchanged.
    void TraverseTree(std::vector<const Polygon*>& out, const point3& eye) const;
    // True when the segment from a to b reaches only empty leaves.
    bool LineOfSight(const point3& a, const point3& b) const;

private:
    static cBspNode* NewLeaf(bool solid);
    static cBspNode* NewSplitter(const Polygon& poly);
    static void FreeNode(cBspNode* node);
    static cBspNode* CopyNode(const cBspNode* node);
    static void Build(cBspNode*& slot, const std::vector<Polygon>& polygons);
    static void Insert(cBspNode* node, const Polygon& poly);
    static void Traverse(const cBspNode* node, std::vector<const Polygon*>& out, const point3& eye);
    static bool Sight(const cBspNode* node, const point3& a, const point3& b);

    cBspNode* m_root = nullptr;
};
