// The small drawing routines that the node drawing families share: the
// material setters, the texture binder and texture matrix, the wire shapes
// of the markers, single lines and points, and the display-list names.
#pragma once

class C2DData;
class CAppearance;
class CExtrusion;
class CGroup;
class CSweep;
class CImageTexture;
class CMaterial;
class CNode__;
class CShape;
class CTextureTransform;
class CVertexArrayData;
class CVrmlDoc;
class CVrmlView;
class RGBImageRec;

// Node-side draw flags.
constexpr int kDrawOutline = 0x2;
constexpr int kDrawOwnMarksOnly = 0x8;
constexpr int kDrawGroupIcon = 0x400000;
constexpr int kDrawPickWidgets = 0x2000000;
// With the outline flag and Edit Spine on: the marked vertebra in thin lines.
constexpr int kDrawMarkedVertebra = 0x200000;
// The GDI spine lines start at the vertebra itself, not the one before.
constexpr int kDrawSpineFromIndex = 0x8000;

// Front and back material from a Material (alpha = 1 - transparency).
void ApplyMaterial(CMaterial* material, CVrmlDoc* document, CShape* shape);
// The manipulation widget of a carrier group, while "WidgetVisible" is on
// (while picking only with kDrawPickWidgets).
void DrawTransformMarker(CNode__* group, CVrmlView* view, int flags);
// The white-based material of textured drawing; the material may be null.
void SetTextureMaterial(CVrmlView* view, CMaterial* material, CShape* shape, int withDiffuse);
// A plain diffuse material of the colour.
void SetMaterialColor(double r, double g, double b);
// The current colour from the material's diffuse colour.
void SetDiffuseColor(CMaterial* material);
// Makes the image the bound 2-D texture, uploading its pixels when needed.
void BindTextureImage(RGBImageRec* image, CVrmlView* view);
// Texture material, texturing on, the texture's image bound with its wrap modes.
void ApplyTexture(CImageTexture* texture, CVrmlView* view, CMaterial* material, CShape* shape);
// The material or the texture of the shape; true when a texture is bound.
bool ApplyShapeAppearance(CShape* shape, CVrmlView* view);
// Loads the transform's matrix as the texture matrix (back in model-view mode after).
void LoadTextureMatrix(CTextureTransform* transform);
// One new texture name.
unsigned int GenTextureName();
// The next display-list name of the process (from 1, only growing).
int NextDisplayListName();

// What the group walk does with a child under "Hide all but Selected" (the
// current node, or the nodes the current animation animates, with the path
// to them): -1 draw it and everything below without asking again, 0 draw it
// and keep asking below, 1 skip it. Without that mode a hidden node, and
// while the simulation runs a group it hides, is skipped.
int GetIsolationVisibility(CVrmlDoc* doc, CNode__* node);
// Whether the Shape's wireframe is made of quads: the diagonal a quad was
// split along is left out of its lines.
bool ShapeDrawsQuads(CShape* shape);
// The hidden-edge code of every triangle of the render data (2 bits each,
// four triangles a byte, the first in the low bits): the position 0..2 of
// the triangle's edge that is a quad diagonal, 3 for none.
void MarkQuadDiagonals(CVertexArrayData* data);
// The code of triangle t.
int QuadDiagonalOf(const CVertexArrayData* data, int t);

// The side count a circle drawing uses for a requested one: a count its
// tables hold (a multiple of 4 from 4 to 124), the nearest one below
// (or 4, or 124).
int CircleSides(int requested);
// Wire cylinder about the y axis, centred at the origin.
void DrawWireCylinder(double radius, double height, int sides, bool side, bool top, bool bottom);
// Unit wire sphere of longitude count a and latitude table size b.
void DrawWireSphere(int longitudes, int latitudeTableSize);

// One line, one closed triangle outline, one point.
void DrawGLLine(const double* a, const double* b);
void DrawGLTriangleOutline(const double* a, const double* b, const double* c);
void DrawGLPoint(const double* a);

// A support model as the icon of a node: at the node's place and in its
// orientation, about 12 pixels times the view's icon scale and the scale.
// A missing model draws nothing.
void DrawIconModel(CNode__* model, CVrmlView* view, int flags, double scale);
// XOR outline of a node.
void DrawSelectionOutline(CNode__* node, CVrmlView* view, int flags);
// A sky or ground band between two angles from the zenith.
void DrawColorBand(CVrmlView* view, const double* centre, double radius, double a0, double a1, unsigned long c0,
                   unsigned long c1);

// One textured face of the background box: n rows of strips over the
// fixed axis's plane, texture s along and t (from 1 down) across.
void DrawFaceGrid(int n, int fixedAxis, double fixedValue, int alongAxis, double alongStart, double alongStep,
                  int acrossAxis, double acrossStart, double acrossStep);
// The size and units of the background-image layer for the fit mode, from
// the image's size and the window area; false when a size is not positive.
bool ComputeBackgroundLayerSize(int fitMode, double imageWidth, double imageHeight, double areaWidth,
                                double areaHeight, double* size, int* units);

// One cap of a cross-section at the height, placed by the matrix when one is
// given (a vertebra's): the begin cap faces down the path, the end cap along it.
void DrawSectionCap(const C2DData* section, CVrmlView* view, const double* matrix, int isBegin, int ccw, double height);
// The side surface of a sweep or sculpture, smoothed within its crease angle.
void DrawSweepSurface(CSweep* geometry, CVrmlView* view);
// The spine wire of a sweep or sculpture: the sections of the vertebrae and
// the lines joining the same point of each (or, editing the spine with the
// outline flag, only the current or marked vertebra's section in green).
void DrawSpineWire(CSweep* geometry, CVrmlView* view, int flags);
// Every vertebra's section, or only the given vertebra's.
void DrawVertebraSections(CSweep* geometry, CVrmlView* view, int flags, CGroup* vertebra);
// One line per section point through that point of every vertebra.
void DrawSpineLines(CSweep* geometry, CVrmlView* view, int flags);
// GDI outlines (over the finished picture) of the section of the vertebra
// at the index (every vertebra's for a negative index), and of the spine
// lines through its neighbours (index - 1 .. index + 1; all for a negative
// index).
void DrawVertebraSectionsGdi(CSweep* geometry, CVrmlView* view, int flags, int index);
void DrawSpineLinesGdi(CSweep* geometry, CVrmlView* view, int flags, int index);
// An extrusion-family geometry in NURBS mode drawn from its NURBS record,
// rebuilt first when missing or stale; false (nothing drawn) when the
// geometry gives no surface.
bool DrawExtrusionNurbs(CExtrusion* geometry, CVrmlView* view, int flags);
