// The fixture of the mesh editor's section fuzzing: a grid face set in a
// Shape with a texture transform, open in a processor without a document,
// with a page and a sphere marker, a selection, a texture selection and a
// drag set, so that every section has something to store.
#pragma once

#include <vector>

#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "studio/modelling/mesh_edit_page.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"

class FuzzPage : public CMeshEditPage {
 public:
  int GetMeshEditMode() override { return 1; }
  int GetDisplayFlags() override { return 3; }
  int GetSphereShape() override { return 50; }
  CGroup* GetSphereNode() override { return marker; }
  CGroup* marker = nullptr;
};

struct FuzzMesh {
  FuzzMesh() {
    double identity[12];
    SetIdentityMatrix(identity);
    page.marker = new CGroup(identity, nullptr, nullptr);
    faces = new CFaces;
    faces->m_pointCount = 9;
    faces->m_points = new double[27];
    for (int k = 0; k < 9; ++k) {
      faces->m_points[3 * k] = k % 3;
      faces->m_points[3 * k + 1] = k / 3;
      faces->m_points[3 * k + 2] = 0;
    }
    const int index[] = {0, 1, 4, -1, 0, 4, 3, -1, 1, 2, 5, -1, 1, 5, 4, -1,
                         3, 4, 7, -1, 3, 7, 6, -1, 4, 5, 8, -1, 4, 8, 7, -1};
    faces->m_coordIndexCount = 32;
    faces->m_coordIndex = new std::int32_t[32];
    for (int k = 0; k < 32; ++k) faces->m_coordIndex[k] = index[k];
    auto* appearance = new CAppearance();
    appearance->m_TextureTransforms.AddTail(new CTextureTransform);
    shape = new CShape(faces, appearance);
    Reopen();
  }
  ~FuzzMesh() {
    faces->m_meshProcessor = nullptr;
    delete processor;
    delete shape;
    delete page.marker;
  }
  // A fresh processor with points 0, 1, 4 and 3 selected, a texture
  // selection entry and the drag set of the selection.
  void Reopen() {
    faces->m_meshProcessor = nullptr;
    delete processor;
    processor = new CMeshProcessor(nullptr);
    faces->m_meshProcessor = processor;
    processor->LoadForEditing(faces, &page, 0);
    std::vector<CBoolPoint*> chosen;
    for (POSITION pos = processor->m_points.GetHeadPosition(); pos;) {
      auto* p = static_cast<CBoolPoint*>(processor->m_points.GetNext(pos));
      if (p->m_sourceIndex == 0 || p->m_sourceIndex == 1 || p->m_sourceIndex == 4 || p->m_sourceIndex == 3)
        chosen.push_back(p);
    }
    processor->SetSelection(chosen, 0, nullptr);
    auto* entry = new CTextSel;
    entry->m_point = chosen.front();
    entry->m_corners.AddTail(processor->m_dirEdges.GetHead());
    processor->m_texSelection.AddTail(entry);
    processor->BuildDragSet(processor->m_editMatrix, nullptr);
  }
  std::vector<BYTE> Store(int section) {
    CMemFile file;
    {
      CArchive ar(&file, CArchive::store);
      processor->SerializeSection(ar, section);
      ar.Close();
    }
    std::vector<BYTE> out(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    if (!out.empty()) file.Read(out.data(), static_cast<UINT>(out.size()));
    return out;
  }

  FuzzPage page;
  CFaces* faces = nullptr;
  CShape* shape = nullptr;
  CMeshProcessor* processor = nullptr;
};
