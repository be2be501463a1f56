// Transfers between the cross-section editor's working curve and the cross
// section of the context geometry.
#include "studio/modelling/edit_curve.h"

#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"

CGroup* g_pCrossSectionContext = nullptr;

namespace {

const C2DData* SectionOf(CNode__* geometry) {
  if (!geometry) return nullptr;
  if (auto* revolution = dynamic_cast<CRevolution*>(geometry)) return revolution->GetProfile();
  if (auto* extrusion = dynamic_cast<CExtrusion*>(geometry)) return extrusion->GetCrossSection();
  return nullptr;
}

}  // namespace

CNode__* GetCrossSectionContextGeometry() {
  CGroup* context = g_pCrossSectionContext;
  if (!context) return nullptr;
  CNode__* node = context->GetLinkedNode();
  if (!node) return nullptr;
  if (node->m_nNodeKind == kNodeShape) return static_cast<CShape*>(node)->m_pGeometry;
  return node->AsGeometry();
}

void LoadEditCurveFromGeometry(CCurvePointArray& curve) {
  curve.RemoveAll();
  const C2DData* section = SectionOf(GetCrossSectionContextGeometry());
  if (!section) return;
  for (int i = 0; i < section->m_pointCount; ++i) curve.Add(section->GetX(i), section->GetY(i));
}

int ApplyEditCurveToGeometry(const CCurvePointArray& curve, CGroup* vertebra) {
  CNode__* geometry = GetCrossSectionContextGeometry();
  if (!geometry || curve.GetCount() == 0) return 0;
  C2DPointsRecord record;
  record.xs = curve.m_x.data();
  record.ys = curve.m_y.data();
  record.count = curve.GetCount();
  if (auto* revolution = dynamic_cast<CRevolution*>(geometry)) return revolution->SetProfile(&record);
  if (auto* extrusion = dynamic_cast<CExtrusion*>(geometry)) return extrusion->SetCrossSection(&record, vertebra, false);
  return 0;
}
