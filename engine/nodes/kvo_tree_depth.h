// How deep the walks of a scene's tree go. Realize, the traversals, the
// bounds and the other walks that go down a tree call themselves once per
// level; a tree that a script or AddChild builds may be any depth, so each
// such call is counted on its thread and a walk goes no deeper than
// kKvoMaxTreeDepth levels: below that the tree is neither realized nor
// drawn. (The loader's own bounds keep a world it reads well within it.)
#pragma once

#include "engine/core/kvo_export.h"

// Levels of walks on one thread at once, nested walks counted together:
// at this depth a walk still takes a few megabytes of stack at most.
inline constexpr int kKvoMaxTreeDepth = 4096;

// Counts one level of a walk for its scope.
class KVO_API CKvoTreeDepth {
public:
    CKvoTreeDepth() : m_within(++s_depth <= kKvoMaxTreeDepth)
    {
        if (!m_within)
            s_cut = true;
    }
    ~CKvoTreeDepth() { --s_depth; }
    CKvoTreeDepth(const CKvoTreeDepth&) = delete;
    CKvoTreeDepth& operator=(const CKvoTreeDepth&) = delete;
    // False when the walk is past the limit and must not go on.
    bool Within() const { return m_within; }
    // Whether a walk on this thread stopped at the limit since the last
    // call; clears the mark.
    static bool TakeCut()
    {
        const bool cut = s_cut;
        s_cut = false;
        return cut;
    }

private:
    static thread_local int s_depth;
    static thread_local bool s_cut;
    bool m_within;
};
