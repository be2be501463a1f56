// Type names and scene-tree images (selected / unselected) of the geometry
// classes.
#include "studio/scene/extrusion.h"
#include "studio/scene/geometry.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"

namespace {

// Takes the selected image first, so the larger number leads in the calls below.
int ImagePair(int selected, int whenSelected, int otherwise) { return selected ? whenSelected : otherwise; }

}  // namespace

CString CBox::GetTypeName() { return "Box"; }
CString CSphere::GetTypeName() { return "Sphere"; }
CString CCone::GetTypeName() { return "Cone"; }
CString CCylinder::GetTypeName() { return "Cylinder"; }
CString CGeoRef::GetTypeName() { return "GeometryReference"; }
CString CExtrusion::GetTypeName() { return "Extrusion"; }
CString CSweep::GetTypeName() { return "SweptSurface"; }
CString CSculpture::GetTypeName() { return "SculptedSurface"; }
CString CRevolution::GetTypeName() { return "Revolution"; }
CString CFaces::GetTypeName() { return "IndexedFaceSet"; }
CString CElevationGrid::GetTypeName() { return "ElevationGrid"; }
CString CNurbsSurface::GetTypeName() { return "NurbsPatchSurface"; }
CString CText::GetTypeName() { return "Text"; }

// Joins an optional prefix to the set's name: an indexed fan set gives "IndexedTriangleFanSet", an
// unindexed quad set plain "QuadSet". A kind without a case of its own keeps "TriangleSet".
CString CTriSet::GetTypeName() {
  const char* name = "TriangleSet";
  switch (m_setKind) {
    case kTriSetStrips: name = "TriangleStripSet"; break;
    case kTriSetFans: name = "TriangleFanSet"; break;
    case kTriSetQuads: name = "QuadSet"; break;
    default: break;
  }
  CString text(m_indexed ? "Indexed" : "");
  text += name;
  return text;
}

// From the box to the face set, the selected image is the plain one plus 19, as in 4 and 23. The
// NURBS surface and the text use neighbouring numbers instead, as in 77 and 78.
int CBox::GetTreeImage(int selected) { return ImagePair(selected, 23, 4); }
int CSphere::GetTreeImage(int selected) { return ImagePair(selected, 24, 5); }
int CCone::GetTreeImage(int selected) { return ImagePair(selected, 25, 6); }
// The elevation grid and the triangle sets share the cone's images, so the image number alone does
// not identify the class.
int CElevationGrid::GetTreeImage(int selected) { return ImagePair(selected, 25, 6); }
int CTriSet::GetTreeImage(int selected) { return ImagePair(selected, 25, 6); }
int CCylinder::GetTreeImage(int selected) { return ImagePair(selected, 26, 7); }
int CExtrusion::GetTreeImage(int selected) { return ImagePair(selected, 27, 8); }
int CSweep::GetTreeImage(int selected) { return ImagePair(selected, 28, 9); }
int CSculpture::GetTreeImage(int selected) { return ImagePair(selected, 29, 10); }
int CRevolution::GetTreeImage(int selected) { return ImagePair(selected, 30, 11); }
int CFaces::GetTreeImage(int selected) { return ImagePair(selected, 31, 12); }
int CNurbsSurface::GetTreeImage(int selected) { return ImagePair(selected, 78, 77); }
int CText::GetTreeImage(int selected) { return ImagePair(selected, 107, 106); }

int CGeoRef::GetTreeImage(int selected) {
  // A reference shows the image of what it resolves to: one that ends at a sphere gives 5, or 24
  // when selected. The resolved geometry is never a reference, so the call cannot come back here.
  if (CGeo* target = GetReferencedGeometry()) return target->GetTreeImage(selected);
  // Without a target, the box's images stand in.
  return ImagePair(selected, 23, 4);
}
