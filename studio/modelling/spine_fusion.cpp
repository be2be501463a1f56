// Spine fusion: while a spine is edited with the "Spine Fusion" choice on,
// moving the current vertebra moves the later (Forward) or earlier (Back)
// vertebrae with it. The vertebrae's transforms are saved before the change
// and the change is then spread from the saved values.
#include <cmath>
#include <cstring>

#include "studio/document/document_panels.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/numeric.h"

int GetSpineFusionMode(CVrmlDoc* document) {
  if (!document || !document->m_pPanels || !document->m_pPanels->HasPropertySheet()) return 0;
  if (!document->GetSpineEditSweep()) return 0;
  const int mode = document->m_pPanels->SheetSpineFusionMode();
  return mode < 0 ? -1 : (mode > 0 ? 1 : 0);
}

void CVrmlDoc::SaveSpineTransforms(CNode__* sweepNode, int mode) {
  auto* sweep = dynamic_cast<CSweep*>(sweepNode);
  if (!sweep || GetSpineFusionMode(this) == 0) return;
  const int count = sweep->GetVertebraCount();
  if (count < 2) return;
  // The buffer grows to the spine and never shrinks.
  if (m_SpineFusionBuffer.size() < static_cast<size_t>(count) * 12) m_SpineFusionBuffer.assign(count * 12, 0.0);
  CGroup* current = sweep->GetCurrentVertebra();
  double relative[12];
  SetIdentityMatrix(relative);
  if (mode == 1 && current) InvertMatrix(current->m_Matrix, relative);
  int slot = 0;
  for (POSITION pos = sweep->m_spine.GetHeadPosition(); pos; ++slot) {
    auto* vertebra = static_cast<CGroup*>(sweep->m_spine.GetNext(pos));
    double* out = &m_SpineFusionBuffer[static_cast<size_t>(slot) * 12];
    if (mode == 2)
      std::memcpy(out, vertebra->m_Scale, sizeof vertebra->m_Scale);
    else if (mode == 1 && current)
      MultiplyMatrices(relative, vertebra->m_Matrix, out);
    else
      std::memcpy(out, vertebra->m_Matrix, sizeof vertebra->m_Matrix);
  }
}

void CVrmlDoc::FuseSpineTransforms(CNode__* sweepNode, const double* delta, int mode) {
  auto* sweep = dynamic_cast<CSweep*>(sweepNode);
  const int fusion = GetSpineFusionMode(this);
  if (!sweep || !delta || fusion == 0) return;
  const int count = sweep->GetVertebraCount();
  if (count < 2 || m_SpineFusionBuffer.size() < static_cast<size_t>(count) * 12) return;
  CGroup* current = sweep->GetCurrentVertebra();
  const bool forward = fusion < 0;
  bool passed = false;  // the current vertebra was reached in walk order
  POSITION pos = forward ? sweep->m_spine.GetHeadPosition() : sweep->m_spine.GetTailPosition();
  for (int slot = forward ? 0 : count - 1; pos; slot += forward ? 1 : -1) {
    auto* vertebra = static_cast<CGroup*>(forward ? sweep->m_spine.GetNext(pos) : sweep->m_spine.GetPrev(pos));
    if (!passed) {
      passed = vertebra == current;
      continue;
    }
    const double* saved = &m_SpineFusionBuffer[static_cast<size_t>(slot) * 12];
    if (mode == 1) {
      double matrix[12];
      MultiplyMatrices(delta, saved, matrix);
      vertebra->SetTransformFromMatrix(matrix, false, 0);
    } else if (mode == 2) {
      double scale[3];
      for (int i = 0; i < 3; ++i) scale[i] = std::fabs(delta[i] * saved[i]);
      vertebra->SetNodeTransform(nullptr, nullptr, nullptr, scale, 0, 0);
    } else if (mode != 3) {
      double translation[3];
      for (int i = 0; i < 3; ++i) translation[i] = saved[9 + i] + delta[i];
      vertebra->SetNodeTransform(translation, nullptr, nullptr, nullptr, 0, 0);
    }
  }
}
