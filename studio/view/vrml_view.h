// The studio's document view: the scene of a CVrmlDoc drawn with OpenGL in
// one of three kinds of window (the 3-D view, the cross-section editor and
// the texture-coordinate editor). The class owns the camera, the rendering
// context shared with the other views, the frame cycle, the projection,
// lights, fog and title bar, and the navigation commands.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"
#include "platform/ui/frame.h"
#include "studio/scene/grid_data.h"
#include "studio/scene/view_dep_background.h"

class CBitmap;
class CDC;
class CGroup;
class CNode__;
class CShape;
class CViewData;
class CVrmlDoc;
class CViewGLContext;
class CAppearance;
class CMaterial;
class CTextureTransform;
class CMovieTextureRenderer;
class CPickFilter;
class CMenu;
class CCmdUI;

// Kinds of view window.
constexpr int kViewKind3D = 1;
constexpr int kViewKindCrossSection = 2;
constexpr int kViewKindTexCoordEditor = 3;

// Draw flags of the view side.
constexpr int kDrawPartial = 0x1;
constexpr int kDrawNoIcons = 0x2;
constexpr int kDrawOverlay = 0x10;
constexpr int kDrawStippled = 0x200000;
constexpr int kDrawGeoRefHighlight = 0x1000000;
constexpr int kDrawWidgetMatrices = 0x4000000;

// The override appearance that a reference or a highlight puts in force for
// the shapes below it: the appearance, its 3x4 matrix and six numbers.
struct CInheritedAppearance {
  CAppearance* m_pAppearance = nullptr;
  double m_matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double m_values[6] = {0, 0, 0, 0, 0, 0};
};

// One transparent shape postponed by the shape drawing until the opaque
// scene is drawn.
class CDeferredShape : public CObject {
 public:
  float m_modelView[16];
  CNode__* m_pShape = nullptr;
  CInheritedAppearance m_inherited;
  // The view-space depth of the shape's origin; smaller is farther.
  double m_dSortKey = 0.0;
};

// The OpenGL capabilities the program shares: the information text of the
// OpenGL settings dialog and the availability and in-use flags.
struct CViewGLInfo {
  CString m_strInfo;
  int m_bTextureObjectsAvailable = 0;
  int m_bVertexArraysAvailable = 0;
  int m_bVertexArraysInUse = 0;
  int m_bCompiledArraysAvailable = 0;
  int m_bCompiledArraysInUse = 0;
};
CViewGLInfo& GetViewGLInfo();

// The OpenGL switches of the settings section "OpenGL" in the order
// "useogl_display_list", "useogl_texture_ob", "useogl_vert_array",
// "useogl_compiled_vert_array", "useogl_correct_texture",
// "useogl_smooth_textures": the application's when it runs, else a
// program-wide set (all on) that tests and tools may change.
int* GetOpenGLSwitches();

// While set, lights and viewpoints add nothing to bounding boxes and plain
// groups start empty.
void SetExcludeMarkerBounds(bool on);
bool GetExcludeMarkerBounds();

// The folder in front of "stf/" for the title-bar files; empty uses the
// application's installation folder (or the program's folder).
void SetViewInstallFolder(const char* folder);
// Forgets the title-bar textures, so that the next context makes them again.
void DropTitleBarTextures();

// The values of the Display Options dialog, in the view's units except the
// field of view (degrees, as the dialog shows it).
struct CDisplayOptionValues {
  int m_bOrthographic = 0;
  double m_dFieldOfViewDegrees = 45;
  double m_dIconScale = 1;
  int m_bShowGroundAxis = 1;
  int m_bHeadlight = 1;
  int m_bShowUtilityIcons = 0;
  int m_bShowViewpointLightIcons = 1;
  int m_bShowReferences = 1;
  int m_bShowTextures = 1;
  int m_bOwnBackground = 1;
  double m_backgroundColour[3] = {0.3, 0.3, 0.3};
  int m_bWireframe = 0;
  // 0 "Always show Icon", 1 "Show if Selected", 2 "Never show Icon".
  int m_nIconRadio = 1;
  int m_bShowProtoInstances = 1;
  int m_nProtoBodyMode = 0;
  int m_bShowExternProtos = 0;
  // "Apply to All Windows".
  int m_bApplyToAll = 0;
};

class CCurvePointArray;
class CVrmlView : public CView {
  DECLARE_DYNCREATE(CVrmlView)
 public:
  CVrmlView();
  ~CVrmlView() override;

  CVrmlDoc* GetDocument() const;
  // Shows the document in a view that has no window (off-screen drawing).
  void AttachDocument(CVrmlDoc* document) { m_pDocument = reinterpret_cast<CDocument*>(document); }

  // ---- window ----
  BOOL Create(CFrameWnd* pFrame, CCreateContext* pContext) override;
  // Sets the pixel format up; the window is kept when none exists.
  int OnCreate();
  void OnInitialUpdate() override;
  void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
  void OnDraw(CDC* pDC) override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC* pDC);
  // Sets the frame's title while the view is in a modal state or a
  // simulation runs; false leaves the title to the frame.
  bool UpdateFrameTitle() { return false; }
  // The client rectangle: the window's, or the recorded size without one.
  void GetViewClientRect(RECT* rect) const;

  // ---- rendering context and frame cycle ----
  CDC* AcquireDC();
  void ReleaseGLDC();
  int MakeCurrent();
  void InitOpenGL();
  void DetectExtensions();
  // The detection on a context's version and extension strings.
  void DetectExtensionsFrom(const char* version, const char* extensions);
  void DrawScene(CNode__* node, int flags);
  bool BeginFrame(int flags, CNode__* node);
  void EndFrame(int flags);
  void DrawWithTransparency(CNode__* node, int flags);
  void PushNodeMatrix(CNode__* node, bool pop);
  CViewData* PushDrawContext(CNode__* node, int flags);
  void ApplyAncestorContext(CNode__* node, int flags, CViewData** layerState);
  int GetNodeDisplayFlags(CNode__* node);
  int GetHighlightState(CNode__* node, int flags);
  int GetHighlightStateOf(CNode__* node);
  // The shape drawing's deferral of a transparent shape.
  void DeferTransparentShape(CNode__* shape);
  // The last frame drawn, top row first, RGBA (the window's kept copy).
  bool ReadFrame(unsigned char* out, std::size_t capacity) const;

  // ---- projection, camera frames, lights, fog, title bar ----
  void SetupProjection(bool noViewport);
  void UpdateCameraFrames(bool pivotToWork, CNode__* workingNode);
  void SetupSceneLights();
  void UpdateHeadlight();
  void SetupLight(CNode__* light, int* counter, const double* direction);
  void DrawTitleBar();
  int DrawFontText(const char* text, int x, int y, int height, bool measureOnly);
  void DrawScreenQuad(int x, int y, int width, int height, const float* texCoords);
  void PixelRectToWorld(int x, int y, int width, int height, float* out);
  void LoadBannerAndFont();
  void SetLightingState();
  void ResetDrawColor();
  void RestoreAndDeleteViewData(CViewData* data);
  // Capture support (render_capture.cpp): one triangle of the capture's
  // rendering re-projected into its texture; the clean display state of a
  // capture and the user's options back afterwards.
  int ProjectTriangleToTexture(class CRenderCapture* capture, BOOL convertToBytes);
  void SaveViewForCapture(CViewData* data);
  void RestoreViewAfterCapture(CViewData* data);
  void InvalidateLights();
  // ---- display options and command states ----
  // The dialog's values into this view, or into every 3-D view of the
  // document with "Apply to All Windows"; editor views are left alone.
  void ApplyDisplayOptions(const CDisplayOptionValues& values);
  void ApplyDisplayOptionsToView(const CDisplayOptionValues& values);
  void GetDisplayOptions(CDisplayOptionValues* values) const;
  // After the View Dialog: unless it ended with OK, a turned view gets the
  // saved view matrix back.
  void EndViewDialog(const double* savedViewMatrix, bool ok);
  // View Dialog (32773): the View Rotation dialog on this view; a view that
  // its Apply turned gets its orientation back unless it ends with Done
  // (studio/modelling).
  void OnViewDialog();
  void OnDynamicRotate();
  void OnUpdatePaste(CCmdUI* cmd);
  void OnUpdateCreate(CCmdUI* cmd);
  void OnUpdateAddField(CCmdUI* cmd);
  void OnUpdateAddFieldValue(CCmdUI* cmd);
  void OnUpdate3DViewCommand(CCmdUI* cmd);
  // The grid commands: 33133 shows or hides the grid in the global frame
  // (frame 0), 33134 in the working group's frame (1), 33132 and 33126 turn
  // snapping on or off. Nothing while a simulation runs, when their update
  // handlers disable them.
  void OnShowGlobalGrid();
  void OnShowWorkGrid();
  void OnSnapToGrid();
  void OnUpdateShowGlobalGrid(CCmdUI* cmd);
  void OnUpdateShowWorkGrid(CCmdUI* cmd);
  void OnUpdateSnapToGrid(CCmdUI* cmd);
  // Shows the grid in the frame, or hides it when it is shown there.
  void ToggleGridFrame(int frame);
  // The option dialogs (view_option_dialogs.cpp). Display Options: 33408
  // (flag 1, "Apply to All Windows" preset) and 32782 (flag 0); the grid
  // grid dialog on m_grid with "Apply to all Views" preset (33409) or not (33142);
  // Widget Options (33552); the background image dialog (33523).
  void OnDisplayOptions(int flag);
  void OnDisplayOptionsAll();
  void OnDisplayOptionsActive();
  void EditGrid(bool allViewsChoice);
  void OnGridOptionsAll();
  void OnGridOptions();
  void OnUpdateGridOptions(CCmdUI* cmd);
  void OnWidgetOptions();
  void OnEditorBackgroundImage();
  // The current node's zoom for the main frame; -10 without one.
  double GetNodeZoomRatio();
  // A GDI marker of the mesh editor's 2-D views: 1 and 2 filled squares of
  // 9 and 11 pixels, 3 a star, 4 a two-colour cross.
  void DrawMarker2D(CDC* dc, int x, int y, int kind);

  // ---- markers, measures and the grid ----
  void DrawGroundAxis();
  void DrawGrid();
  void DrawGridNumbers();
  // One coordinate label of the grid: its text, where its text box starts
  // (left-top, or centred on x for the second axis) and its axis.
  struct GridLabel {
    CString text;
    int x = 0, y = 0;
    int axis = 0;
    bool centred = false;
  };
  // The labels DrawGridNumbers prints with the text height given.
  std::vector<GridLabel> GridNumberLabels(int textHeight);
  // An octahedron of half-size 0.06 r, at the position when one is given.
  void DrawOctahedronMarker(int flags, double r, const double* position);
  void DrawAxisTriad(const double* matrix, int flags, double length);
  void DrawAxisArrow(const double* matrix, int flags, int axis);
  // The world size of one pixel at the point (the model origin when null);
  // with scaled, times the icon scale.
  double GetPixelSize(const double* point, bool scaled);
  // The active Background's sky, ground and face images.
  void DrawActiveBackground();
  // A white frame of width 3 with a black one of width 1 inside, at z = 0.
  void DrawLayerFrame(float x0, float y0, float x1, float y1);
  // Brings the view's background-image layer in line with its record; the
  // movie renderer of a movie background, else null.
  CMovieTextureRenderer* UpdateBackgroundLayer();
  // The movie renderer of the background layer as it stands (no update, no
  // seek), or null.
  CMovieTextureRenderer* GetBackgroundMovie();

  // ---- picking ----
  // The node under the client pixel (y downwards): the subtree (null: the
  // document's root) is drawn once more in OpenGL selection mode around the
  // pixel and the nearest hit record is taken, a FOREGROUND layer's shapes
  // before all others and a BACKGROUND layer's after them. A hit inside a
  // reference node stands for the reference; the hit climbs to the nearest
  // selectable node that the document's tool mode accepts. Flags: 2 answers
  // only whether anything is drawn there (the root or null), 8 takes the
  // selectable node without asking the tool mode. The part and axis of a
  // widget hit are -1 here. Null when nothing is hit, outside a 3-D view or
  // when the hits overflow the selection buffer.
  // Flag 1 (hover) refuses a marked node that is not the one previewed,
  // 0x10 picks a mesh element (the result is the root; the element's number
  // goes to *element), 0x20 draws the manipulation widget too, and a hit on
  // one of its groups gives the group with its part (0 translate, 1 rotate,
  // 2 scale) and axis. Editor views and vertebra picks take the node whose
  // origin lies nearest to the pixel instead.
  CNode__* PickNode(CPickFilter* filter, int x, int y, CNode__* root, int flags, int* part = nullptr,
                    int* axis = nullptr, void* elementRecord = nullptr, int* element = nullptr);
  // The pick of a view that cannot use the selection mode: the candidate
  // whose local origin projects nearest to the pixel (below the filter's
  // distance bound).
  void PickNearestOrigin(CPickFilter* filter, CNode__* node, int x, int y);
  // Whether drawing the scene puts anything into the pick's 5 x 5 pixels
  // (at the window's own resolution). The region is drawn again and its
  // pixels and depths put back afterwards.
  bool PickRegionShowsFragments(int x, int y, int drawFlags);
  // The hover picks of the mouse moves and the target picks of the
  // releases.
  void PickForHover(int x, int y, int hoverKind, UINT keyFlags);
  bool PickWidgetPart(CPoint point);
  CNode__* PickVertebra(int x, int y);
  CNode__* PickNodeForTProc(int x, int y);
  CNode__* PickKeyEditNode(int x, int y);
  CNode__* PickBehaviourTarget(int x, int y, int kind);
  bool PickMeshElement(int x, int y, void* elementRecord, int* element);
  CNode__* PickWorkingGroup(int x, int y);
  // Hands the hovered node (or widget part) to the document's preview and
  // keeps the 500 ms timer that ends it when the cursor leaves the window.
  void SetHover(CNode__* node, int part, int axis);
  void OnTimer(UINT_PTR nIDEvent) override;
  void KillHoverTimer();

  // ---- window management, caption, context menus (view_window.cpp) ----
  void UpdateCaption(bool force);
  // In an editor view or while a simulator exists, the frame's text becomes
  // the caption.
  void UpdateFrameCaption();
  void SetViewCursor(HCURSOR cursor);
  void OnDestroy() override;
  void PostNcDestroy() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnLButtonDblClk(UINT nFlags, CPoint point) override;
  void OnContextMenu(CWnd* pWnd, CPoint pos) override;
  void OnKillFocus(CWnd* pNewWnd) override;
  void CloseTexCoordEditor();
  void ShowHelp(CNode__* node);
  void OnPickWorkingGroup();
  void OnHelpSelected();
  void OnBindViewpointItem(UINT id);
  void OnUpdateViewpointItem(CCmdUI* cmd);
  void OnUpdateViewCommand(CCmdUI* cmd);
  void OnEditorShowGrid();
  void OnUpdateEditorShowGrid(CCmdUI* cmd);
  void OnEditorGridOptions();
  // "Background Image..." of the cross-section editor: a picture behind its
  // drawing, chosen with the image file dialog.
  void OnBackgroundImage();
  void OnUpdateEditorGridOptions(CCmdUI* cmd);
  // The document's viewpoints (at most 11, ids 35000 on, the bound one
  // checked) after the first separator of the menu's first sub-menu.
  void AddViewpointMenuItems(CMenu* menu);
  void AddSimulationViewpointItems(CMenu* menu);
  // Greys the items whose commands neither this view nor its document
  // handle (sub-menus included).
  void GreyUnhandledItems(CMenu* menu);
  // The window two levels above the view, or null.
  CWnd* GetMDIClient();
  static bool IsInTitleBar(CPoint point) { return point.y < 14; }
  // The menu resource the last context menu used (0 before the first).
  UINT m_nLastContextMenu = 0;

  // ---- mouse interaction (view_mouse.cpp) ----
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  void BeginDrag(int x, int y, UINT keyFlags);
  // One step of the node gesture under way: begin on the first move (the
  // press values are taken), commit at the release (copy: Ctrl held).
  void DragStep(int x, int y, bool begin, bool commit, bool copy);
  // The offset since the press over (width + height): fx + fy.
  double GetDragAmount(int x, int y, double* fx, double* fy);
  // The axis (0-2) of the target along which the cursor has moved most.
  int PickScaleAxis(int x, int y);
  // Interaction mode 5: the view turns with the drag.
  void RotateViewByDrag(int x, int y, UINT keyFlags);
  // The coordinate along frame axis k of the point the ray designates (1.0
  // when it meets neither plane that holds the axis).
  double WidgetAxisCoordinate(const double* frame, int k, const double* point, const double* direction);
  // The angle of the ray's point about frame axis k; seen edge on, the
  // fallback (set in *fallback until the drag ends) measures across.
  double WidgetAxisAngle(const double* frame, int k, const double* point, const double* direction, BYTE* fallback);
  void SaveDragPressValues(CNode__* target);
  // ---- view display commands ----
  void OnRemoveViewpointBinding();                 // 33380
  void OnUpdateRemoveViewpointBinding(CCmdUI* cmd);
  void OnTogglePerspective();                      // 33397
  void OnUpdateTogglePerspective(CCmdUI* cmd);
  void OnToggleWireframe();                        // 33427
  void OnUpdateToggleWireframe(CCmdUI* cmd);
  // ---- cross-section editor (view kind 2) ----
  // Toggles the shadow bits of the working curve and repaints.
  void ToggleCrossSectionFlag(int bits);
  // m_extentMin / m_extentMax from the working curve (-2..2 below 2 points).
  void ComputeSectionExtents();
  // Scales the curve to unit height (axis 0) or width (1); at least 3 points.
  void NormalizeSection(int axis);
  // Moves every point by minus the offset.
  void TranslateSection(const double* offset);
  // The nearest point to the pixel (-1 none); side +1 when the click lies
  // after it along the curve; record: x, y and the squared distance; the
  // excluded point and its neighbours are never found.
  int FindSectionPoint(int x, int y, int* side, double* record, int excluded);
  // Inserts the pixel's world point at the index (-1 appends); its index.
  int InsertSectionPoint(int x, int y, int index);
  // Deletes the point at the working curve's current index.
  void DeleteSectionPoint();
  // Offsets, mirrors, turns (degrees) and scales every point (the
  // Mirror/Scale/Rot dialog's values).
  void ApplyCrossSectionTransform(double dx, double dy, bool mirrorX, bool mirrorY, double degrees, double scaleX,
                                  double scaleY, double scale);
  // Rounds both coordinates to the grid spacing when the grid snaps.
  bool SnapSectionPointToGrid(double* point);
  // Moves point index (index = count appends) to the pixel: grid snap, else
  // onto a non-neighbour point within 10 pixels (neither with Ctrl); draw
  // flag 0x20 leaves the point alone.
  void MoveSectionPoint(int index, int x, int y, int eraseFlags, int drawFlags);
  // The left button in the editor by the point mode; the drag of the point
  // under way (interaction mode 6) and its release.
  void SectionButtonDown(int x, int y);
  void SectionPointDrag(int x, int y, bool release);
  // Apply (32794): the curve into the owner's geometry, its Shape current.
  void OnSectionApply();
  void OnSectionCopy();          // 33201
  void OnSectionPickOrigin();    // 33005
  // Apply, Normalize, Rotate 90, Pick New Origin, Copy: editor commands.
  void OnUpdateSectionCommand(CCmdUI* cmd);
  void OnSectionClose();        // 32791
  void OnSectionRotate90();     // 33004
  void OnSectionReverse();      // 33222
  void OnUpdateSectionReverse(CCmdUI* cmd);
  void OnSectionNormalizeHeight();  // 33002
  void OnSectionNormalizeWidth();   // 33003
  void OnSectionPointMode(UINT id);  // 32788-32790, 32793
  void OnUpdateSectionPointMode(CCmdUI* cmd);
  void OnSectionShadow(UINT id);     // 33394-33396
  void OnUpdateSectionShadow(CCmdUI* cmd);
  // The editor window (section_editor_window.cpp): set up from the
  // document's pending curve, painted with GDI, its grid exchanged with the
  // edited geometry, and the commands that reach the document.
  void SetupCrossSectionEditor(CCurvePointArray* curve);
  void SetupTexCoordEditorView(CObject* record);
  // The texture-coordinate editor window (tex_coord_editor.cpp).
  class CTexCoordEditorData* TexCoordEditor() const;
  void BuildTexCoordBitmap();
  void PaintTexCoordEditor(CDC* dc, int flags);
  void DrawTexCoordContent(CDC* dc, int flags);
  void DrawTexTriangle(CDC* dc, const double* a, const double* b, const double* c);
  void DrawTexLine(CDC* dc, const double* a, const double* b);
  void DragTexCoords(int x, int y, bool begin, bool end);
  void RedrawTexCoordEditor(int hint);
  void PickTexVertexAt(CPoint point, UINT keyFlags);
  void SetTextureAreaFromDrag(CPoint release, UINT keyFlags);
  void ShowTexEditorStatus(bool dragging);
  CBitmap* m_pTexBackBitmap = nullptr;
  int m_nTexBackWidth = 0;
  int m_nTexBackHeight = 0;
  void DrawSectionEditor();
  void DrawSectionGridPoints(CDC* dc, const RECT& client);
  void DrawSectionGridNumbers(CDC* dc, const RECT& client);
  // A 7-pixel cross at each point (not with 0x40) and the polyline (not
  // with 0x80); 0x2 XOR, 0x1 the second pen, else the normal pen.
  void DrawSectionCurve(CDC* dc, const double* xs, const double* ys, int count, int flags);
  void DrawSectionRange(int first, int count, int flags);
  void SaveGridToGeometry();
  void LoadGridFromGeometry();
  // The painting DC of an editor view (a picture the size of the client).
  CDC* GetEditorPictureDC();
  void OnSectionPaste();            // 33202
  void OnSectionAutoCCW();          // 33221
  void OnUpdateSectionAutoCCW(CCmdUI* cmd);
  void OnSectionAbort();            // 32795
  void OnSectionFinish();           // 32792
  void OnSectionTransformDialog();  // 33194
  // The manipulation widget around the selected Transform (the current
  // model-view is the Transform's parent frame at the widget's centre,
  // without scale): translate, rotate and scale widgets, size x 0.5 x
  // "WidgetSize", each turned to its edit frame.
  void DrawWidget(int flags, double size, CNode__* transform);
  // Axis-angle turns of the drag marker: the arrow (modelled along y) onto
  // the axis; the ring (modelled about z) onto the axis, flipped for a
  // negative angle.
  void WidgetArrowRotation(int axis, double* out);
  void WidgetRingRotation(int axis, double angle, double* out);
  // A wheel step of the widget: its size (a step up shows it when hidden)
  // or its transparency, by the factor.
  void ScaleWidget(double factor, bool transparency);
  // The widget pane (35540) and the cursor's world coordinate panes
  // (61191-61193).
  void OnUpdateWidgetPane(CCmdUI* pCmdUI);
  void OnUpdateAxisPane(CCmdUI* pCmdUI);
  BYTE m_bWidgetAngleFallback = 0;
  // Press values of the size drags (box size; height, radius; radius;
  // depth) and of the texture drags (scale s t, rotation, centre, translation).
  double m_pressSize[3] = {0, 0, 0};
  double m_pressTexture[7] = {1, 1, 0, 0, 0, 0, 0};
  void ShowInteractionStatus();
  void ShowEditorStatus(int x, int y, bool dragging);
  bool UpdateCursor(bool toolOnly, const CPoint* point);
  bool HitViewEdge(int x, int y, int* topOrBottom, int* leftOrRight);
  void DrawEdgeGuides(int x, int y, bool vertical, bool horizontal);
  void MoveEdgeGuides(int x, int y, bool vertical, bool horizontal);
  void EndEdgeDrag(int x, int y, int mode);
  void DrawRubberBand(CPoint first, CPoint oldCorner, CPoint newCorner, bool once);
  void CoalesceMouseMoves();
  // The mouse capture of this view; a view without a window keeps it itself.
  bool HasMouseCapture() const;
  void TakeMouseCapture();
  void DropMouseCapture();
  int m_bWindowlessCapture = 0;
  // The X, Y, Z and D keys held (the key messages tell; focus loss clears).
  int m_bKeyX = 0, m_bKeyY = 0, m_bKeyZ = 0, m_bKeyD = 0;
  bool IsLetterKeyDown(char key) const;
  // The view cursor shown last (null: the arrow).
  HCURSOR m_hViewCursor = nullptr;

  // ---- camera mapping ----
  void WorldToScreen(CPoint* out, const double* p);
  CPoint WorldToScreenPoint(double x, double y, double z);
  void ScreenToWorld(int x, int y, double* out, CNode__* node = nullptr);
  void ScreenToWorld(double x, double y, double* out, CNode__* node = nullptr);
  void PixelToWorldOrtho(int x, int y, double* out);
  void PixelToWorldOrtho(double x, double y, double* out);
  void PixelToRay(int x, int y, double* origin, double* direction, CNode__* node = nullptr);
  void GetPixelRayOrientation(int x, int y, double* out);
  // Puts the projection of the layer that holds the node into the view; the
  // state to restore (RestoreAndDeleteViewData), or null.
  CViewData* ApplyLayerContext(CNode__* node);

  // ---- fits and navigation ----
  int FitOrthoView(int mode, CPoint* p1, CPoint* p2);
  void FitPerspective(const double* boxMin, const double* boxMax);
  void ZoomToFit(CNode__* node);
  // While the grid is shown: a scene much larger than the grid spacing
  // raises the spacing by factors of ten (never shrinks it).
  void FitGridToScene();
  void ZoomRectPerspective(CPoint p1, CPoint p2);
  void OnZoomIn();
  void OnZoomOut();
  void ZoomStep(int direction, double amount);
  void DollyCamera(int direction, double fraction, int row);
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  void Pan(int direction, CPoint* point, bool keyboard);
  void PanEyeToPoint(int x, int y);
  void PanEyeByDrag(int x, int y);
  // Turns the view: about the working group (or the pivot) by the angle
  // about the view axis (0 x, 1 y), or to the given view rotation (nine
  // numbers column by column) when angle is 0 and rotation is given.
  void RotateView(bool aboutWorkingGroup, int axis, double angleDegrees, const double* rotation);
  void SetFrontView();
  void SetLeftView();
  void SetBackView();
  void SetBottomView();
  void SetRightView();
  void SetTopView();
  void SetIsoView();
  void SetStandardView(const double* rotation);
  void UpdateEyeFromView();
  void BindViewpoint(CNode__* viewpoint);
  void ApplyViewpointCamera(CNode__* viewpoint);
  void SetViewpointFromView(CNode__* viewpoint);
  void SaveViewData(CViewData* record);
  void LoadViewData(CViewData* record, bool noRedraw, bool keepBackground);
  void SaveViewSlot(int i);
  void RecallViewSlot(int i);
  void GetFramePlacement(double* f);
  BOOL PlaceFrame(const double* f, const RECT* margins, int inset);
  // Marks the document for a full redraw and invalidates the window.
  void RedrawView();

  // ---- commands of the view's menu ----
  void OnZoomAll();
  void OnZoomSelected();
  void OnPanRight() { Pan(1, nullptr, false); }
  void OnPanLeft() { Pan(0, nullptr, false); }
  void OnPanUp() { Pan(2, nullptr, false); }
  void OnPanDown() { Pan(3, nullptr, false); }
  void OnRotateRight() { RotateView(true, 1, 30, nullptr); }
  void OnRotateLeft() { RotateView(true, 1, -30, nullptr); }
  void OnRotateDown() { RotateView(true, 0, 30, nullptr); }
  void OnRotateUp() { RotateView(true, 0, -30, nullptr); }
  void OnSaveView6() { SaveViewSlot(0); }
  void OnSaveView7() { SaveViewSlot(1); }
  void OnSaveView8() { SaveViewSlot(2); }
  void OnSaveView9() { SaveViewSlot(3); }
  void OnSaveView10() { SaveViewSlot(4); }
  void OnRecallView6() { RecallViewSlot(0); }
  void OnRecallView7() { RecallViewSlot(1); }
  void OnRecallView8() { RecallViewSlot(2); }
  void OnRecallView9() { RecallViewSlot(3); }
  void OnRecallView10() { RecallViewSlot(4); }

  // ---- window and rendering context ----
  CDC* m_pDC = nullptr;
  int m_nDCUse = 0;
  CViewGLContext* m_hRC = nullptr;
  int m_nShareState = 0;
  int m_bInFrame = 0;
  RECT m_rcClient = {0, 0, 0, 0};
  int m_nClientWidth = 0;
  int m_nClientHeight = 0;
  int m_viewport[4] = {0, 0, 0, 0};
  int m_nViewKind = kViewKind3D;
  CCurvePointArray* m_pCrossSection = nullptr;
  CObject* m_pTexCoordEditor = nullptr;
  CObject* m_pTextureMarkers = nullptr;
  CBitmap* m_pEditorBackground = nullptr;  // drawn behind the cross-section editor

  // ---- OpenGL capabilities ----
  int m_bTextureObjects = 0;
  int m_bMultiTexture = 0;
  int m_bVertexArrays = 0;
  int m_bCompiledVertexArrays = 0;
  void* glActiveTextureARB = nullptr;
  void* glMultiTexCoord2fARB = nullptr;
  void* glLockArraysEXT = nullptr;
  void* glUnlockArraysEXT = nullptr;
  void* glVertexPointerEXT = nullptr;
  void* glNormalPointerEXT = nullptr;
  void* glTexCoordPointerEXT = nullptr;
  void* glArrayElementEXT = nullptr;
  void* glColorPointerEXT = nullptr;
  int m_nMinFilter;
  int m_nMipFilter;
  int m_nMagFilter;

  // ---- camera ----
  double m_viewMatrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double m_dPixelsPerUnit = 1.0;
  double m_pivot[3] = {-100000, -100000, -100000};
  double m_eye[3] = {0, 0, 0};
  int m_bOrthographic = 0;
  double m_dFieldOfView = 0.785398;
  int m_nFovMode = 0;
  double m_dHFov = 0.7;
  double m_dVFov = 0.7;
  double m_dNear = 1.0;
  double m_dFar = 100.0;
  double m_extentMin[3] = {-2, -2, -2};
  double m_extentMax[3] = {2, 2, 2};
  double m_cameraToWorld[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double m_worldToCamera[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double m_workOrigin[3] = {0, 0, 0};
  double m_workViewToWorld[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double m_worldToWorkView[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double m_eyeInView[3] = {0, 0, 0};
  double m_dTanHalfHFov = 1.0;
  double m_dTanHalfVFov = 1.0;
  double m_perspCamera[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double m_simCamera[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double m_modelMatrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double m_modelInverse[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

  // ---- lighting, fog and background ----
  int m_bLightsDirty = 1;
  int m_bHeadlightDirty = 1;
  double m_lastViewAxis[3] = {0, 0, 0};
  double m_dHeadlightIntensity = 1.0;
  int m_nSceneLights = 0;
  CNode__* m_pAppliedFog = nullptr;
  int m_bFogOn = 0;
  int m_bOwnBackground = 1;
  double m_backgroundColour[3] = {0.3, 0.3, 0.3};
  // The values of the applied fog as last set, so that a change of the
  // bound node's fields is applied again.
  double m_appliedFogValues[5] = {0, 0, 0, 0, 0};

  // ---- display options ----
  int m_bShowExternProtos = 0;
  int m_bShowProtoInstances = 1;
  int m_nProtoBodyMode = 0;
  double m_dIconScale = 1.0;
  double m_dArrowHeadRadius = 0.1;
  double m_dArrowHeadStart = 0.8;
  int m_bAlwaysShowIcons = 0;
  int m_nShowIfSelected = 1;
  int m_bShowViewpointLightIcons = 1;
  int m_bShowUtilityIcons = 0;
  int m_bShowReferences = 1;
  int m_bHeadlight = 1;
  int m_bShowTextures = 1;
  int m_bShowGroundAxis = 1;
  int m_bWireframe = 0;
  // A plain view (a scripted tool's) draws the scene without its title bar.
  int m_bShowTitleBar = 1;

  // ---- drawing state shared with the node drawing ----
  int m_nPickMode = 0;
  CPoint m_ptPick;
  int m_bTransparentPass = 0;
  CObList m_deferred{10};
  int m_nLayerPass = 2;
  int m_nLayerId = 0;
  BYTE m_bUnlit = 0;
  CNode__* m_pGeoRefDrawn = nullptr;
  int m_bUseRefFlags = 0;
  int m_nRefDepth = 0;
  CNode__* m_pRefTop = nullptr;
  int m_nRefFlags = 0;
  int m_nGroupHighlightDepth = 0;
  CMaterial* m_pCurrentMaterial = nullptr;
  CTextureTransform* m_pTexTransform = nullptr;
  int m_bDrawingIcon = 0;
  CInheritedAppearance m_inherited;
  double m_circleCos[65];
  double m_circleSin[65];
  int m_nCircleSteps = 16;

  // Hidden with its frame while browser simulation shows another view.
  int m_bHiddenForSimulation = 0;

  // ---- interaction state ----
  int m_nInteractionMode = 0;
  int m_nRotateSubMode = 0;
  std::int16_t m_bConstrainX = 0;
  std::int16_t m_bConstrainY = 0;
  std::int16_t m_bConstrainZ = 0;
  UINT m_nMouseKeyFlags = 0;
  CPoint m_ptPress;
  CPoint m_ptLast;
  double m_pressWorld[3] = {0, 0, 0};
  CPoint m_ptCursor;
  double m_cursorWorld[3] = {0, 0, 0};
  int m_bButtonDown = 0;
  double m_pressValues[13] = {};
  double m_pressPosition[3] = {0, 0, 0};
  CNode__* m_pDragTarget = nullptr;
  double m_savedTargetMatrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double m_savedTransform[13] = {};
  double m_pressRotation[4] = {0, 0, 1, 0};
  double m_widgetFrame[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  float m_widgetModelView[3][16];
  double m_widgetWorld[3][12];
  int m_nScaleAxis = -1;
  CPoint m_ptEdgeDrag;
  double m_dRotateSensitivity = 3.0;
  double m_panCentreSave[3] = {0, 0, 0};
  // The view matrix at the press of a drag.
  double m_pressViewMatrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

  // ---- other members ----
  CString m_strCaption;
  int m_nCaptionKey = -10;
  int m_nDominantAxis = 2;
  CGridData m_grid;
  CViewDepBackground m_viewDepBackground;
  BYTE m_bCaptionDirty = 0;
  int m_bSuspendDraw = 0;
  CNode__* m_pBoundViewpoint = nullptr;
  int m_bSimulationCamera = 0;

  // The view's number (1, 2, ... in the order the views were made).
  int m_nViewNumber = 0;
  // Set by the first paint.
  BYTE m_bDrawnOnce = 0;
  // The group of contexts whose names this view's context may use (its own
  // context's number, or that of the context it shares with); 0 without one.
  int m_nShareGroup = 0;
  // Set while the paint draws; set when a frame drawn outside the paint
  // waits to be shown.
  int m_bInPaint = 0;
  int m_bFrameToShow = 0;

  // ---- drawing: GDI over the finished picture ----
  // A DC that paints over the last frame: the frame's pixels are copied into
  // a bitmap on first use, and from then until the next frame the window
  // shows, and ReadFrame reads, that bitmap. Null without the view's DC or
  // a frame. The DC ends with the view's DC.
  CDC* GetPictureDC();
  // Polylines (window pixels) that the walk hands to GDI; painted over the
  // picture after the frame with the DC's pen, dropped at the next frame.
  void QueueGdiPolyline(std::vector<CPoint> points);
  void DrawQueuedGdiLines();
  std::vector<std::vector<CPoint>> m_gdiPolylines;
  CBitmap* m_pGdiPicture = nullptr;
  CDC* m_pPictureDC = nullptr;
  int m_bGdiPicture = 0;

 private:
  // Draws the layer groups and the ordinary children of a full pass.
  void DrawFullPass(CNode__* node, int flags, bool picking);
  DECLARE_MESSAGE_MAP()
};

// The views that show the document, in the order they were made.
std::vector<CVrmlView*> ViewsOfDocument(CVrmlDoc* document);
// Every 3-D view of the program, of every document.
std::vector<CVrmlView*> AllVrmlViews();
// Installs the views' part of the document's selection services (once).
void InstallViewSelectionServices();
// The document's ways to its editor views (section_editor_window.cpp).
void InstallEditorViewServices();
// A grid label of the cross-section editor: "%f" without its trailing
// zeros, the decimal point kept ("1.", "-2.", "0.25").
CString SectionGridLabel(double value);

// The 3x4 matrix whose rotation is the inverse of the view matrix's rotation
// (the camera's axes in the world), with the translation (zero when null).
void InverseViewRotation(const double* view, const double* translation, double* out);

// Multiplies the current OpenGL matrix by the 3x4 matrix (or loads it).
void MultGLMatrix(const double* matrix, bool load);
