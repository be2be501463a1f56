// A document with a humanoid built in place for the character tools' tests:
// joints with centres and envelopes, a skin Shape directly below.
#pragma once

#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>
#include "platform/ui/cdialog.h"
#include "platform/ui/cwnd.h"
#include "platform/ui/test_responder.h"
#include "studio/animation/character_tools.h"
#include "studio/document/tool_mode.h"
#include "studio/scene/generic_node.h"
#include "studio/animation/skin_deform.h"
#include "studio/modelling/skin_envelope.h"
#include "studio/scene/sensors_animation.h"
#include "studio/document/scene_walker.h"
#include "studio/scene/hanim.h"
#include "studio/scene/mesh_geometry.h"
#include "tests/studio/document/undo/undo_test_support.h"

// Builds a small H-Anim humanoid under the document's ground group, so that a test can run the
// character commands on a known skeleton. SetUp makes the humanoid and its inner group; a test
// then adds joints, their envelopes and a skin. Number and MakeCurrent come next, since the
// commands work on nodes registered with the document and on its current node. After a command,
// the three readers copy the humanoid's binding arrays into vectors that can be compared whole.
class Character : public UndoDocTest {
 protected:
  void SetUp() override {
    UndoDocTest::SetUp();
    double identity[12];
    SetIdentityMatrix(identity);
    inner_ = new CGroup(identity, nullptr, nullptr);
    humanoid_ = new CHAnimHumanoid(identity, Ground(), inner_);
    humanoid_->m_strDefName = "Hero";
  }
  // A joint with the centre under the parent (the inner group when null).
  CHAnimJoint* Joint(const char* name, const double* center, CHAnimJoint* parent = nullptr, CGroup* container = nullptr) {
    double identity[12];
    SetIdentityMatrix(identity);
    auto* jointInner = new CGroup(identity, nullptr, nullptr);
    // An explicit container wins over the parent, and the parent over the inner group. A child
    // joint hangs in its parent's linked node, so it moves when the parent turns.
    CNode__* holder = container ? container : parent ? parent->m_pLinkedNode : inner_;
    auto* joint = new CHAnimJoint(identity, holder, jointInner);
    const double t[3] = {0, 0, 0}, r[4] = {0, 0, 1, 0}, s[3] = {1, 1, 1};
    joint->SetNodeTransform(t, r, center, s, 1, 1);
    joint->m_strDefName = name;
    joint->m_strHAnimName = name;
    return joint;
  }
  // The envelope: a sphere of the radius at the offset from the centre.
  static void Envelope(CHAnimJoint* joint, double radius, const double* offset) {
    // Equal radii on the three axes make the envelope a sphere.
    const double r[4] = {0, 0, 1, 0}, c[3] = {0, 0, 0}, radii[3] = {radius, radius, radius};
    joint->SetDisplayTransform(offset, r, c, radii);
  }
  // The skin: a face set of the points in a Shape directly below the humanoid.
  CFaces* Skin(const std::vector<double>& points, CGroup* under = nullptr) {
    auto* faces = new CFaces;
    // Three doubles make one point.
    faces->m_pointCount = static_cast<int>(points.size() / 3);
    faces->m_points = new double[points.size()];
    std::copy(points.begin(), points.end(), faces->m_points);
    const int triangles = faces->m_pointCount / 3;
    // Each triangle takes four entries, its corners and a closing -1: six points give 0, 1, 2, -1,
    // 3, 4, 5, -1. Points left over after the last full triple belong to no face.
    faces->m_coordIndexCount = 4 * triangles;
    faces->m_coordIndex = new std::int32_t[4 * triangles + 1];
    for (int t = 0; t < triangles; ++t)
      for (int k = 0; k < 4; ++k) faces->m_coordIndex[4 * t + k] = k == 3 ? -1 : 3 * t + k;
    double identity[12];
    SetIdentityMatrix(identity);
    auto* shape = new CShape(faces, new CAppearance(static_cast<CMaterial*>(doc_.GetMaterialAt(0))));
    new CGroup(identity, under ? under : inner_, shape);
    return faces;
  }
  void Number() { doc_.SelectNode(humanoid_, true, true, true, true); }
  void MakeCurrent() { doc_.SetCurrentNode(inner_); }
  // One count per skin vertex; with no binding the range is empty.
  std::vector<int> Counts() const {
    return {humanoid_->influenceCounts, humanoid_->influenceCounts + humanoid_->skinVertexCount};
  }
  std::vector<int> JointsOfInfluences() const {
    return {humanoid_->influenceJoints, humanoid_->influenceJoints + humanoid_->influenceCount};
  }
  // Parallel to JointsOfInfluences: entry i of both describes the same influence.
  std::vector<double> Weights() const {
    return {humanoid_->influenceWeights, humanoid_->influenceWeights + humanoid_->influenceCount};
  }

  CGroup* inner_ = nullptr;
  CHAnimHumanoid* humanoid_ = nullptr;
};

inline const double kOrigin[3] = {0, 0, 0};

