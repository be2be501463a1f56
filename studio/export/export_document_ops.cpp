// Small document and node operations that the export and its neighbours
// use: the scene bounds, fitting the root to an avatar height and back,
// re-pointing references, the circle table, the avatar-gesture test and the
// per-vertebra key, and the path texts of the export.
#include <cmath>

#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/export/scene_writer.h"
#include "studio/scene/group.h"
#include "studio/scene/sensors_animation.h"

int CVrmlDoc::UpdateSceneBounds(int, int) {
  m_bBoundsDirty = 0;
  if (!m_pRootGroup) return 0;
  // Measuring the root refreshes the cached boxes of every group and shape.
  double boxMin[3] = {1e90, 1e90, 1e90}, boxMax[3] = {-1e90, -1e90, -1e90};
  m_pRootGroup->GetBoundingBox(boxMin, boxMax, nullptr, 0);
  return 0;
}

CGroup* CVrmlDoc::FitAvatarRoot(double height, bool scale, bool noRotation) {
  CGroup* root = m_pRootGroup;
  if (!root || root->m_nNodeKind != kNodeGroup) return nullptr;
  double translation[3] = {0, 0, 0};
  double scaling[3] = {1, 1, 1};
  double boxHeight = root->m_BBoxSize[1];
  // A flat or empty scene has no height to fit: it is not scaled.
  if (scale && height > 0.01 && height < 100 && std::isfinite(boxHeight) && boxHeight > 1e-7) {
    double s = height / boxHeight;
    scaling[0] = scaling[1] = scaling[2] = s;
    translation[0] = -s * root->m_BBoxCenter[0];
    translation[1] = height / 2 - s * root->m_BBoxCenter[1];
    translation[2] = -s * root->m_BBoxCenter[2];
  }
  double rotation[4] = {0, 1, 0, 3.14159265359};
  root->SetNodeTransform(translation, noRotation ? nullptr : rotation, nullptr, scaling, 0, 1);
  UpdateSceneBounds(0, 0);
  return root;
}

void CVrmlDoc::ResetRootTransform() {
  CGroup* root = m_pRootGroup;
  if (!root || root->m_nNodeKind != kNodeGroup) return;
  double translation[3] = {0, 0, 0}, rotation[4] = {0, 1, 0, 0}, scale[3] = {1, 1, 1};
  root->SetNodeTransform(translation, rotation, nullptr, scale, 0, 1);
  UpdateSceneBounds(0, 0);
}

void CVrmlDoc::ReplaceNodeReferences(CNode__* subtree, CNode__* oldNode, CNode__* newNode) {
  CSceneWalker walker(this, SceneWalkOp::ReplaceNodeReferencesQuiet, reinterpret_cast<std::intptr_t>(oldNode));
  walker.m_node = newNode;
  walker.Walk(subtree);
}

void CVrmlDoc::ReplaceReferences(CNode__* oldNode, CNode__* newNode) {
  // The scene tree's item of the old node goes to the new one.
  if (oldNode && newNode && oldNode->m_hTreeItem) {
    newNode->m_hTreeItem = oldNode->m_hTreeItem;
    oldNode->m_hTreeItem = nullptr;
  }
  ReplaceNodeReferences(nullptr, oldNode, newNode);
}

void CVrmlDoc::ReplaceReferencesWithUndo(CNode__* oldNode, CNode__* newNode) {
  CSceneWalker walker(this, SceneWalkOp::ReplaceNodeReferences, reinterpret_cast<std::intptr_t>(oldNode));
  walker.m_node = newNode;
  walker.Walk(nullptr);
}

void CVrmlDoc::BuildCircleTable() {
  int n = m_nCircleSegments;
  if (n < 1) n = 16;
  if (n > 256) n = 256;
  m_nCircleSegments = n;
  double step = 6.28318530718 / n, angle = 0;
  for (int i = 0; i < n; ++i) {
    m_CircleSin[i] = std::sin(angle);
    m_CircleCos[i] = std::cos(angle);
    angle += step;
  }
  m_CircleSin[n] = m_CircleSin[0];
  m_CircleCos[n] = m_CircleCos[0];
}

bool CTProc::IsAvatarGestureExport(CSceneWriter* writer) {
  if (!writer || !(writer->m_nExportFlags & 8)) return false;
  return m_nGesture != 0 || m_bWalkTrigger != 0;
}

CKeyData* CKeyData::GetVertebraKey(int index) {
  if (index >= 0 && m_pVertebraKeys && index < m_pVertebraKeys->GetCount())
    if (POSITION pos = m_pVertebraKeys->FindIndex(index))
      if (auto* key = dynamic_cast<CKeyData*>(m_pVertebraKeys->GetAt(pos))) return key;
  return this;
}

// ---------------------------------------------------------------- paths

void CVrmlDoc::GetFolderOfPath(CString& out, const char* path) {
  CString text = path ? path : "";
  int slash = text.ReverseFind('/'), backslash = text.ReverseFind('\\');
  int last = slash > backslash ? slash : backslash;
  if (last >= 0)
    out = text.Left(last);
  else
    out = GetDocumentFolder();
}

void CVrmlDoc::GetTitleBase(CString& out) {
  CString path = GetPathName();
  int slash = path.ReverseFind('/'), backslash = path.ReverseFind('\\');
  int last = slash > backslash ? slash : backslash;
  CString name = path.Mid(last + 1);
  int dot = name.Find('.');
  if (last < 0 || dot < 0) {
    out = "Untitled";
    return;
  }
  out = name.Left(dot);
}

void CVrmlDoc::EndToolMode(bool clearCurrent) {
  if (clearCurrent) m_pCurrentNode = nullptr;
}
