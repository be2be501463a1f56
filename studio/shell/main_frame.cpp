// The main frame: creation, bars and their arrangement, drops, the document
// list, the simulation layout and the slider bar.
#include "studio/shell/main_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/mfc/cfile.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "studio/document/document_panels.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/shell/child_frame.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/drop_texture.h"
#include "studio/shell/startup_splash.h"
#include "studio/shell/studio_app.h"
#include "studio/view/image_readers.h"
#include "studio/view/tool_cursors.h"
#include "studio/view/vrml_view.h"

#include <QImage>

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
  ON_COMMAND_RANGE(33271, 33281, OnToggleBar)
  ON_COMMAND_RANGE(59392, 59392, OnToggleBar)
  ON_COMMAND_RANGE(33345, 33345, OnToggleBar)
  ON_UPDATE_COMMAND_UI_RANGE(33271, 33281, OnUpdateToggleBar)
  ON_UPDATE_COMMAND_UI(59392, OnUpdateToggleBar)
  ON_UPDATE_COMMAND_UI(33345, OnUpdateToggleBar)
  ON_COMMAND(32820, OnToggleCreationBar)
  ON_COMMAND(32819, OnToggleCrossSectionBar)
  ON_COMMAND(33358, OnToggleMeshEditBar)
  ON_COMMAND(33341, OnToggleSliderBar)
  ON_UPDATE_COMMAND_UI(32820, OnUpdateCreationBar)
  ON_UPDATE_COMMAND_UI(32819, OnUpdateCrossSectionBar)
  ON_UPDATE_COMMAND_UI(33358, OnUpdateMeshEditBar)
  ON_UPDATE_COMMAND_UI(33341, OnUpdateSliderBarShown)
  ON_COMMAND(33446, OnSaveBarState)
  ON_COMMAND(33332, OnResetBarState)
  ON_UPDATE_COMMAND_UI(33446, OnUpdateBarConfiguration)
  ON_UPDATE_COMMAND_UI(33332, OnUpdateBarConfiguration)
  ON_COMMAND_RANGE(33410, 33420, OnActivateDocument)
  ON_UPDATE_COMMAND_UI_RANGE(33410, 33420, OnUpdateActivateDocument)
  ON_UPDATE_COMMAND_UI(1405, UpdateSliderBar)
  // Help commands (help_commands.cpp).
  ON_COMMAND(33047, OnEmailSupport)
  ON_COMMAND(33170, OnHelpSystem)
END_MESSAGE_MAP()

namespace {

CMainFrame* g_pMainFrame = nullptr;

// The bar table: show command, image file (empty: "tool<n>") and buttons.
struct BarSpec {
  UINT showCommand;
  const char* image;
  std::vector<UINT> buttons;
};

// The position in this table is the bar's number elsewhere: m_toolBars, the image lists and
// literal numbers such as 13 (creation), 14 (cross-section), 15 (browser), 16 (debugging) and 17
// (mesh) rely on it. If entries are inserted or reordered, those literals and the saved "tbvB<n>"
// settings point at other bars.
const std::vector<BarSpec>& Bars() {
  static const std::vector<BarSpec> bars = {
      {59392, "", {57600, 57601, 57603, ID_SEPARATOR, 33518, 57634, 32837}},
      {33271, "", {57643, 33143, 57644}},
      {33272, "", {32854, 32821, 32828}},
      {33273, "", {32783, 32772, 32934, 32878, 32879}},
      {33274, "", {33169, 32771, 33224}},
      {33275, "", {32903, 32901, 32902, 32904, 32905, 32906, 33009}},
      {33276, "", {33406, 33407}},
      {33277, "", {33133, 33134, 33132, 33397}},
      {33278, "", {33442, 32885, ID_SEPARATOR, 33006, 33204}},
      {33279, "", {32993, 32992}},
      {33280, "", {33160, 33161, 33162, ID_SEPARATOR, 33231, 33383, 33351}},
      {33281, "", {33424, 32899}},
      {33345, "", {32874, 32875, 32876, 33402}},
      {32820,
       "tool_create_side",
       {32777, 32778, 32779, 32780, 33526, 33465, ID_SEPARATOR, 32781, 33519, 33520, 32889, ID_SEPARATOR, 32946,
        ID_SEPARATOR, 32834, 32829, 32832, 32921, 33183, 33185, 32830, ID_SEPARATOR, 33527, ID_SEPARATOR, 33529}},
      {32819, "tool_xsect", {32793, 32788, 32789, 32790, 32791, 32792, 33125, 33132}},
      {0,
       "tool_browser",
       {32954, 32966, 32965, 33015, 32963, ID_SEPARATOR, 32960, 32962, 32961, ID_SEPARATOR, 33166, 33000, 32984,
        ID_SEPARATOR, 32964}},
      {0,
       "tool_debug",
       {32979, 32978, 32977, 32976, ID_SEPARATOR, 32954, 32966, 32965, 33015, 32963, ID_SEPARATOR, 32960, 32962,
        32961, ID_SEPARATOR, 32963, ID_SEPARATOR, 33000, 32984, 32964}},
      {33358,
       "tool_mesh",
       {57634, 32837, 33381, 33297, 33288, 33289, 33290, 33291, 33298, 33299, 33312, 33314, 33315,
        33316, 33317, 33355, 33292, 33293, 33294, 33295, 33296, 33359, 33377, 33378, 33403, 33404}},
  };
  return bars;
}

// The drop-down menus of the tool-bar buttons.
struct DropDownSpec {
  UINT button;
  const char* bitmap;
  std::vector<UINT> entries;
  bool rightOfButton;
};

// An entry works only together with the TBSTYLE_DROPDOWN style that OnCreate gives the button: the
// arrow raises TBN_DROPDOWN, and OnNotify looks the button up here. The chosen entry is then sent
// as an ordinary command.
const std::vector<DropDownSpec>& DropDowns() {
  static const std::vector<DropDownSpec> menus = {
      {57634, "tool_Copy.bmp", {32911, 33153}, false},
      {32837, "tool_Paste.bmp", {32912, 33214, 33215, 33216, 33154}, false},
      {33406, "tool_Views.bmp", {32903, 32901, 32902, 32904, 32905, 32906, 33009}, false},
      {33407, "tool_Layouts.bmp", {33008, 33038, 33037, 33140}, false},
      {33526, "tool_create_extrusion.bmp", {32796, 32869, 32871, 32787}, true},
      {33527, "tool_create_layers.bmp", {33486, 33485, 33487}, true},
      {33529, "tool_create_proto.bmp", {33462, 33461, 33521, 33481, 33463, 33464}, true},
  };
  return menus;
}

// The show commands of bars 0 to 12, in bar order.
int BarOfShowCommand(UINT nID) {
  for (int i = 0; i <= 12; ++i)
    if (Bars()[static_cast<size_t>(i)].showCommand == nID) return i;
  return -1;
}

// These equal MFC's AFX_IDW_DOCKBAR_ numbers, so a saved edge can go straight to DockBarRows. They
// are also written to the settings, so changing one would strand arrangements already saved.
constexpr UINT kEdgeTop = 59419;
constexpr UINT kEdgeLeft = 59420;
constexpr UINT kEdgeRight = 59421;
constexpr UINT kEdgeBottom = 59422;

// The face of buttons and bars, which the key colour of the strips becomes.
COLORREF ButtonFace() { return GetSysColor(COLOR_BTNFACE); }

// The buttons of standard actions show the desktop icon theme's pictures,
// by their freedesktop icon names; the studio's own tools keep the drawn
// cells of their strips.
const char* ThemeIconOf(UINT command) {
  // A null result, which separators get too, makes OnCreate leave the strip's own picture on the
  // button.
  switch (command) {
    case 57600: return "document-new";
    case 57601: return "document-open";
    case 57603: return "document-save";
    case 57635: return "edit-cut";
    case 57634: return "edit-copy";
    case 32837: return "edit-paste";
    case 32784: return "edit-delete";
    case 57643: return "edit-undo";
    case 57644: return "edit-redo";
    case 32878: return "zoom-in";
    case 32879: return "zoom-out";
    case 32771: return "zoom-fit-best";
    case 32928:
    case 57670: return "help-contents";
    default: return nullptr;
  }
}

// The theme that gives those pictures where the desktop has none (a bare
// machine looks the same as a desktop with it).
constexpr const char* kFallbackIconTheme = "Adwaita";

}  // namespace

CMainFrame::CMainFrame() {
  g_pMainFrame = this;
  // These defaults let LeaveSimulationBars show bars 0 to 12 even if no EnterSimulationBars
  // recorded their state.
  for (int& v : m_bRememberedVisible) v = 1;
  for (int& k : m_pickableKinds) k = 1;
}

CMainFrame::~CMainFrame() {
  // Another frame may have registered itself since; its pointer must survive this one's end.
  if (g_pMainFrame == this) g_pMainFrame = nullptr;
}

CMainFrame* CMainFrame::Get() { return g_pMainFrame; }

// Builds the parts in dependency order: bars before their image lists, buttons before their theme
// icons, docking rules before the arrangement. A result of -1 makes the window's creation fail. A
// tool bar that cannot be made is skipped, but one that refuses its buttons, or a slider bar or
// status bar that cannot be made, ends the creation.
int CMainFrame::OnCreate(CCreateContext* pContext) {
  // 1. COM needs no start-up here. 2. The base creation and docking.
  if (CMDIFrameWnd::OnCreate(pContext) == -1) return -1;
  EnableDocking(CBRS_ALIGN_ANY);
  CStudioApp* app = CStudioApp::Get();
  // 4. The image folder and the joint-limit settings.
  m_imageFolder = app ? app->m_installDir : CString();
  m_toolImageSize = CSize(24, 24);
  // 5. The slider bar.
  if (!m_wndSliderBar.Create(this, 103, CBRS_GRIPPER | CBRS_TOP | CBRS_BORDER_3D | CBRS_FLYBY | CBRS_TOOLTIPS |
                                            CBRS_SIZE_DYNAMIC,
                             103)) {
    std::fprintf(stderr, "The slider bar could not be made\n");
    return -1;
  }
  // 6. The tool bars.
  for (int i = 0; i < kBarCount; ++i) {
    CToolBar& bar = m_toolBars[i];
    if (!bar.CreateEx(this, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect(0, 0, 0, 0),
                      59392))
      continue;
    if (i == 0 || i == 3 || i == 6) bar.SetExtendedStyle(TBSTYLE_EX_DRAWDDARROWS);
    if (i == 13) bar.SetExtendedStyle(TBSTYLE_EX_DRAWDDARROWS);
    const auto& buttons = Bars()[static_cast<size_t>(i)].buttons;
    if (!bar.SetButtons(buttons.data(), static_cast<int>(buttons.size()))) return -1;
    if (i == 0) {
      // Positions count separators: on this bar 5 is button 57634 and 6 is 32837, the two that
      // have menus in DropDowns().
      bar.SetButtonStyle(5, bar.GetButtonStyle(5) | TBSTYLE_DROPDOWN);
      bar.SetButtonStyle(6, bar.GetButtonStyle(6) | TBSTYLE_DROPDOWN);
    } else if (i == 6) {
      bar.SetButtonStyle(0, bar.GetButtonStyle(0) | TBSTYLE_DROPDOWN);
      bar.SetButtonStyle(1, bar.GetButtonStyle(1) | TBSTYLE_DROPDOWN);
      // Image 5 and image 0 are what m_nViewImage and m_nLayoutImage are set to below. The setters
      // skip an image they believe is already shown, so the two places must agree.
      bar.SetButtonImage(0, 5);
      bar.SetButtonImage(1, 0);
    } else if (i == 13) {
      for (int b = 0; b < bar.GetCount(); ++b)
        for (int c : m_dropDownCreation)
          if (bar.GetItemID(b) == static_cast<UINT>(c)) bar.SetButtonStyle(b, bar.GetButtonStyle(b) | TBSTYLE_DROPDOWN);
    }
    // The common toolbar control wants the button at least 7 wider and 6 taller than its picture:
    // 24 by 24 gives 31 by 30.
    bar.SetSizes(CSize(m_toolImageSize.cx + 7, m_toolImageSize.cy + 6), m_toolImageSize);
  }
  m_nViewImage = 5;
  m_nLayoutImage = 0;
  // 7. The image lists.
  for (int i = 0; i <= 12; ++i) {
    CString base;
    // The folder is joined without a slash, so it has to end with one. Bar 0 uses "stf/tool1", bar
    // 12 "stf/tool13".
    base.Format("%sstf/tool%d", m_imageFolder.GetString(), i + 1);
    LoadToolImageLists(base, i);
  }
  for (int i : {13, 15, 16, 14, 17}) LoadToolImageLists(m_imageFolder + "stf/" + Bars()[static_cast<size_t>(i)].image, i);
  CToolBar::SetIconThemeFallback(kFallbackIconTheme);
  for (CToolBar& bar : m_toolBars)
    for (int b = 0; b < bar.GetCount(); ++b)
      if (const char* name = ThemeIconOf(bar.GetItemID(b))) bar.SetButtonThemeIcon(b, name);
  // 8. The status bar.
  static const UINT kIndicators[] = {ID_SEPARATOR, 35540, 61191, 61192, 61193};
  if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(kIndicators, 5)) return -1;
  m_wndStatusBar.SetPaneInfo(1, 35540, SBPS_NORMAL, 130);
  for (int p = 2; p <= 4; ++p) m_wndStatusBar.SetPaneInfo(p, kIndicators[p], SBPS_NORMAL, 60);
  // 9. Docking rules.
  for (int i = 0; i < kBarCount; ++i) {
    CToolBar& bar = m_toolBars[i];
    if (i == 14 || i == 17) {
      for (int b = 0; b < bar.GetCount(); ++b) {
        // A wrap at each odd position sets these two bars in rows of two buttons: 0 and 1, then 2
        // and 3. EnableDocking(0) further down keeps them floating.
        UINT style = bar.GetButtonStyle(b);
        bar.SetButtonStyle(b, (b % 2) ? (style | TBBS_WRAPPED) : (style & ~static_cast<UINT>(TBBS_WRAPPED)));
      }
      bar.SetBarStyle(bar.GetBarStyle() | CBRS_GRIPPER | CBRS_BORDER_3D | CBRS_FLYBY | CBRS_TOOLTIPS | CBRS_SIZE_FIXED);
      bar.EnableDocking(0);
    } else {
      bar.SetBarStyle(bar.GetBarStyle() | CBRS_GRIPPER | CBRS_BORDER_3D | CBRS_FLYBY | CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC);
      bar.EnableDocking(CBRS_ALIGN_ANY);
    }
  }
  m_wndSliderBar.EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
  // 10-11. The arrangement follows once the window is shown; the browser and
  // debugging bars dock at the bottom, the special bars start hidden.
  DockControlBar(&m_toolBars[15], AFX_IDW_DOCKBAR_BOTTOM);
  DockControlBar(&m_toolBars[16], AFX_IDW_DOCKBAR_BOTTOM);
  DockControlBar(&m_wndSliderBar, AFX_IDW_DOCKBAR_TOP);
  ApplyDefaultBarLayout();
  for (int i : {14, 17, 15, 16}) ShowControlBar(&m_toolBars[i], FALSE, FALSE);
  // 12. The cursor table of the tool modes.
  LoadToolCursors();
  // 13. Every node kind can be picked.
  for (int& k : m_pickableKinds) k = 1;
  // 15. The track bars.
  if (CWnd* dlg = m_wndSliderBar.GetDialogWindow()) {
    for (int a = 0; a < 3; ++a) {
      auto* slider = dynamic_cast<CSliderCtrl*>(dlg->GetDlgItem(m_sliderIds[a]));
      if (!slider) continue;
      // The stored state has to match the control's from the start: SetSliderPositions touches a
      // track bar just where the stored value differs from the wanted one.
      m_sliderEnabled[a] = 0;
      m_sliderPosition[a] = 5000;
      slider->SetRange(0, 10000);
      slider->SetPos(5000);
      slider->EnableWindow(FALSE);
    }
  }
  // 16. The widget settings belong to the application.
  // 17. The splash screen.
  CStartupSplash::Show(this);
  return 0;
}

// A saved arrangement is used when complete, else the default. The cross-section, mesh, browser
// and debugging bars are hidden either way, since neither path covers them.
void CMainFrame::InitialBarLayout() {
  if (!RestoreBarState()) ApplyDefaultBarLayout();
  for (int i : {14, 17, 15, 16}) ShowControlBar(&m_toolBars[i], FALSE, FALSE);
}

// Fills the three picture sets of a bar from two files: "<base>.bmp" for the normal and, on a
// lightened face, the hot set, and "<base>_grey.bmp" for the disabled one. A file that cannot be
// read leaves its list empty. The lists are members because a toolbar refers to them without
// owning them.
void CMainFrame::LoadToolImageLists(const CString& base, int bar) {
  CImageList& normal = m_normalImages[bar];
  CImageList& disabled = m_disabledImages[bar];
  CImageList& hot = m_hotImages[bar];
  normal.Create(m_toolImageSize.cx, m_toolImageSize.cy, 0, 0, 0);
  disabled.Create(m_toolImageSize.cx, m_toolImageSize.cy, 0, 0, 0);
  hot.Create(m_toolImageSize.cx, m_toolImageSize.cy, 0, 0, 0);
  if (CBitmap* bmp = LoadToolBitmap(base + ".bmp", FALSE)) {
    normal.Add(bmp, static_cast<CBitmap*>(nullptr));
    delete bmp;
  }
  // The grey twins stand on the button face too (the face that they were
  // drawn for is the key colour itself).
  if (CBitmap* bmp = LoadBitmapFile(base + "_grey.bmp", static_cast<long>(RGB(192, 192, 192)), ButtonFace())) {
    disabled.Add(bmp, static_cast<CBitmap*>(nullptr));
    delete bmp;
  }
  if (CBitmap* bmp = LoadToolBitmap(base + ".bmp", TRUE)) {
    hot.Add(bmp, static_cast<CBitmap*>(nullptr));
    delete bmp;
  }
  m_toolBars[bar].SetImageList(&normal);
  m_toolBars[bar].SetDisabledImageList(&disabled);
  m_toolBars[bar].SetHotImageList(&hot);
}

// Returns a new bitmap that the caller deletes, or null. The reader is chosen by the last four
// characters in lower case; names other than .png and .jpg go to the BMP reader. A matchColour
// below 0 turns the colour replacement off.
CBitmap* CMainFrame::LoadBitmapFile(LPCTSTR lpszPath, long matchColour, COLORREF replacement) {
  int tw = 0, th = 0, iw = 0, ih = 0, bpp = 3;
  CString path(lpszPath);
  CString ext = path.Right(4);
  ext.MakeLower();
  BYTE* pixels = nullptr;
  if (ext == ".png")
    pixels = ReadPngTexture(path, tw, th, iw, ih, bpp, TRUE);
  else if (ext == ".jpg")
    pixels = ReadJpegTexture(path, tw, th, iw, ih, TRUE);
  else
    pixels = ReadBmpTexture(path, tw, th, iw, ih, TRUE);
  if (!pixels) return nullptr;
  if (tw < 1 || th < 1) {
    delete[] pixels;
    return nullptr;
  }
  // Strips are drawn for 24-pixel cells and scaled to the present cell size: a strip 480 wide
  // stays 480 at 24 and becomes 640 at 32.
  const int w = std::max(m_toolImageSize.cx * tw / 24, 1);
  const int h = std::max(m_toolImageSize.cy * th / 24, 1);
  auto* bitmap = new CBitmap;
  QImage* out = bitmap->CreateBitmap(w, h) ? CBitmap::ImageFromHandle(bitmap->GetSafeHandle()) : nullptr;
  if (!out) {
    delete bitmap;
    delete[] pixels;
    return nullptr;
  }
  for (int y = 0; y < h; ++y) {
    // Nearest source row, in integers; since y < h the result stays below th. With th 24 and h 32,
    // row 31 reads 31 * 24 / 32 = 23.
    const int sy = y * th / h;
    for (int x = 0; x < w; ++x) {
      const int sx = x * tw / w;
      // Pixel buffers keep the bottom row first.
      const BYTE* p = &pixels[static_cast<size_t>(((th - 1 - sy) * tw + sx) * bpp)];
      int r = p[0], g = bpp >= 3 ? p[1] : p[0], b = bpp >= 3 ? p[2] : p[0];
      if (matchColour >= 0 && static_cast<COLORREF>(RGB(r, g, b)) == static_cast<COLORREF>(matchColour)) {
        r = GetRValue(replacement);
        g = GetGValue(replacement);
        b = GetBValue(replacement);
      }
      out->setPixel(x, y, qRgb(r, g, b));
    }
  }
  delete[] pixels;
  return bitmap;
}

CBitmap* CMainFrame::LoadToolBitmap(LPCTSTR lpszPath, BOOL bLighten) {
  COLORREF face = ButtonFace();
  if (bLighten) face = RGB((GetRValue(face) + 255) / 2, (GetGValue(face) + 255) / 2, (GetBValue(face) + 255) / 2);
  return LoadBitmapFile(lpszPath, static_cast<long>(RGB(192, 192, 192)), face);
}

CBitmap* CMainFrame::LoadImageBitmap(LPCTSTR lpszPath) {
  const CSize saved = m_toolImageSize;
  // A cell size of 24 makes the scale factor in LoadBitmapFile 1, so the picture keeps its own
  // size; the real cell size is put back before returning.
  m_toolImageSize = CSize(24, 24);
  CBitmap* bmp = LoadBitmapFile(lpszPath, -1, 0);
  m_toolImageSize = saved;
  return bmp;
}

// The numbering of the saved arrangement differs from m_toolBars at 14: here that is the slider
// bar, not the cross-section bar. SaveBarState and RestoreBarState use the result unchecked, so
// kSavedBarCount must not exceed 15.
CControlBar* CMainFrame::GetSavedBar(int index) {
  if (index == 14) return &m_wndSliderBar;
  return index >= 0 && index < 14 ? &m_toolBars[index] : nullptr;
}

void CMainFrame::ApplyDefaultBarLayout() {
  for (int i : {0, 1, 3, 4, 6, 9, 11, 12, 13}) ShowControlBar(&m_toolBars[i], TRUE, FALSE);
  for (int i : {2, 5, 7, 8, 10}) ShowControlBar(&m_toolBars[i], FALSE, FALSE);
  ShowControlBar(&m_wndSliderBar, FALSE, FALSE);
  std::vector<CControlBar*> top;
  for (int i : {0, 1, 3, 6, 4, 12, 11, 9}) top.push_back(&m_toolBars[i]);
  // Hidden bars are docked as well, in a second row, so they have a place at the top when shown
  // later.
  std::vector<CControlBar*> hidden;
  for (int i : {2, 5, 7, 8, 10}) hidden.push_back(&m_toolBars[i]);
  hidden.push_back(&m_wndSliderBar);
  DockBarRows(AFX_IDW_DOCKBAR_TOP, {top, hidden});
  DockBarRows(AFX_IDW_DOCKBAR_LEFT, {{&m_toolBars[13]}});
  RequestDeferredUpdate();
}

// Writes four settings per bar: x, y, the edge and a state of 0 (hidden), 1 (docked) or 2
// (floating). A hidden docked bar still records its edge, and RestoreBarState docks it there
// again.
void CMainFrame::SaveBarState() {
  CStudioApp* app = CStudioApp::Get();
  if (!app) return;
  for (int i = 0; i < kSavedBarCount; ++i) {
    CControlBar* bar = GetSavedBar(i);
    const bool visible = bar->IsVisible();
    const CPoint pos = GetBarScreenPos(bar);
    int edge = 0;
    switch (bar->GetDockedEdge()) {
      case CBRS_ALIGN_TOP: edge = kEdgeTop; break;
      case CBRS_ALIGN_BOTTOM: edge = kEdgeBottom; break;
      case CBRS_ALIGN_LEFT: edge = kEdgeLeft; break;
      case CBRS_ALIGN_RIGHT: edge = kEdgeRight; break;
      default: edge = bar->IsFloating() ? 0 : kEdgeTop; break;
    }
    const int vis = !visible ? 0 : (bar->IsFloating() ? 2 : 1);
    CString key;
    key.Format("tbvB%dx", i);
    app->SetSettingInt("Config", key, pos.x);
    key.Format("tbvB%dy", i);
    app->SetSettingInt("Config", key, pos.y);
    key.Format("tbvB%dsty", i);
    app->SetSettingInt("Config", key, edge);
    key.Format("tbvB%dvis", i);
    app->SetSettingInt("Config", key, vis);
  }
}

// Reads every setting before it touches a bar, so that a missing one returns FALSE with the
// present arrangement intact. Then come visibility and floating bars, and last the docked bars,
// edge by edge.
BOOL CMainFrame::RestoreBarState() {
  CStudioApp* app = CStudioApp::Get();
  if (!app) return FALSE;
  struct Saved {
    int x, y, edge, vis;
    bool done;
  } saved[kSavedBarCount];
  for (int i = 0; i < kSavedBarCount; ++i) {
    CString key;
    // An arrangement counts as missing only when it was never saved: a bar
    // at (0, 0) is a real place (a hidden bar reports it).
    key.Format("tbvB%dvis", i);
    if (app->GetSettingString("Config", key, "").IsEmpty()) return FALSE;
    saved[i].vis = app->GetSettingInt("Config", key, 0);
    key.Format("tbvB%dx", i);
    saved[i].x = app->GetSettingInt("Config", key, 0);
    key.Format("tbvB%dy", i);
    saved[i].y = app->GetSettingInt("Config", key, 0);
    key.Format("tbvB%dsty", i);
    saved[i].edge = app->GetSettingInt("Config", key, 0);
    saved[i].done = false;
  }
  for (int i = 0; i < kSavedBarCount; ++i) {
    CControlBar* bar = GetSavedBar(i);
    if (saved[i].vis == 0) {
      ShowControlBar(bar, FALSE, FALSE);
    } else if (saved[i].vis == 2) {
      FloatControlBar(bar, CPoint(saved[i].x, saved[i].y));
      ShowControlBar(bar, TRUE, FALSE);
      saved[i].done = true;
    } else {
      ShowControlBar(bar, TRUE, FALSE);
    }
  }
  for (UINT edge : {kEdgeTop, kEdgeBottom, kEdgeLeft, kEdgeRight}) {
    const bool horizontal = edge == kEdgeTop || edge == kEdgeBottom;
    // Rows by the primary coordinate, each ordered by the secondary one.
    std::map<int, std::vector<std::pair<int, CControlBar*>>> rows;
    for (int i = 0; i < kSavedBarCount; ++i) {
      if (saved[i].done || static_cast<UINT>(saved[i].edge) != edge) continue;
      // For the top edge, bars at (200, 0), (0, 0) and (0, 30) give row 0 with the bar at x 0
      // before the one at x 200, then row 30. The match is exact: a bar at y 1 starts a row of its
      // own.
      const int primary = horizontal ? saved[i].y : saved[i].x;
      const int secondary = horizontal ? saved[i].x : saved[i].y;
      rows[primary].emplace_back(secondary, GetSavedBar(i));
      saved[i].done = true;
    }
    std::vector<std::vector<CControlBar*>> ordered;
    for (auto& [primary, row] : rows) {
      std::stable_sort(row.begin(), row.end(), [](auto& a, auto& b) { return a.first < b.first; });
      std::vector<CControlBar*> bars;
      for (auto& entry : row) bars.push_back(entry.second);
      ordered.push_back(bars);
    }
    if (!ordered.empty()) DockBarRows(edge, ordered);
  }
  RequestDeferredUpdate();
  return TRUE;
}

void CMainFrame::ToggleBar(int index) {
  CControlBar* bar = index >= 0 && index < kBarCount ? &m_toolBars[index] : nullptr;
  if (!bar) return;
  if (bar->IsVisible()) {
    ShowControlBar(bar, FALSE, FALSE);
  } else {
    ShowControlBar(bar, TRUE, FALSE);
    DockBarRows(AFX_IDW_DOCKBAR_TOP, {{bar}});
  }
  RequestDeferredUpdate();
}

void CMainFrame::ShowCrossSectionBar(BOOL bShow, int x, int y) {
  // Floated before the toggle, because OnToggleCrossSectionBar moves a bar that is not floating to
  // (10, 10). A position that is not positive in both coordinates is ignored.
  if (x > 0 && y > 0) FloatControlBar(&m_toolBars[14], CPoint(x, y));
  const bool visible = m_toolBars[14].IsVisible();
  if ((bShow != FALSE) != visible) OnToggleCrossSectionBar();
}

void CMainFrame::ShowMeshEditBar(BOOL bShow) {
  static CPoint remembered(10, 10);
  const bool visible = m_toolBars[17].IsVisible();
  if ((bShow != FALSE) == visible) return;
  if (!bShow) {
    remembered = GetBarScreenPos(&m_toolBars[17]);
  } else {
    FloatControlBar(&m_toolBars[17], remembered);
  }
  OnToggleMeshEditBar();
}

void CMainFrame::SetViewButtonImage(int v) {
  if (v < 0 || v > 6 || 4 + v == m_nViewImage) return;
  m_nViewImage = 4 + v;
  m_toolBars[6].SetButtonImage(0, m_nViewImage);
}

void CMainFrame::SetLayoutButtonImage(int l) {
  if (l < 0 || l > 3 || l == m_nLayoutImage) return;
  m_nLayoutImage = l;
  m_toolBars[6].SetButtonImage(1, l);
}

void CMainFrame::EnterSimulationBars(BOOL bDebugging, BOOL bNone, BOOL) {
  // The visible bars are remembered on the first entry only. A second call, say from running to
  // debugging, finds them already hidden and would otherwise record that as the state to return
  // to.
  if (!m_bSimulationLayout) {
    m_bRememberedOther[0] = m_toolBars[14].IsVisible();
    m_bRememberedOther[1] = m_toolBars[17].IsVisible();
    m_bRememberedOther[2] = m_toolBars[13].IsVisible();
    m_bRememberedOther[3] = m_wndSliderBar.IsVisible();
    for (int i = 0; i <= 12; ++i) m_bRememberedVisible[i] = m_toolBars[i].IsVisible();
  }
  for (int i = 0; i <= 14; ++i) ShowControlBar(&m_toolBars[i], FALSE, FALSE);
  ShowControlBar(&m_toolBars[17], FALSE, FALSE);
  ShowControlBar(&m_wndSliderBar, FALSE, FALSE);
  if (!bNone) ShowControlBar(&m_toolBars[bDebugging ? 16 : 15], TRUE, FALSE);
  m_bSimulationLayout = 1;
}

// Puts back the remembered visibility and then the saved arrangement. Where one was saved, its
// visibility wins for bars 0 to 13 and the slider bar; the remembered state stands for bars 14 and
// 17, and for the rest when nothing was saved. The result tells whether a saved arrangement was
// applied.
BOOL CMainFrame::LeaveSimulationBars(BOOL) {
  ShowControlBar(&m_toolBars[14], m_bRememberedOther[0], FALSE);
  ShowControlBar(&m_toolBars[17], m_bRememberedOther[1], FALSE);
  ShowControlBar(&m_toolBars[13], m_bRememberedOther[2], FALSE);
  ShowControlBar(&m_wndSliderBar, m_bRememberedOther[3], FALSE);
  for (int i = 0; i <= 12; ++i) ShowControlBar(&m_toolBars[i], m_bRememberedVisible[i], FALSE);
  ShowControlBar(&m_toolBars[15], FALSE, FALSE);
  ShowControlBar(&m_toolBars[16], FALSE, FALSE);
  m_bSimulationLayout = 0;
  return RestoreBarState();
}

// Asks for an idle update of the current document, but not before one of its 3-D views has been
// drawn once. One such view is enough, so the search stops there.
void CMainFrame::RequestDeferredUpdate() {
  CStudioApp* app = CStudioApp::Get();
  if (!app) return;
  CVrmlDoc* doc = GetCurrentDocument();
  if (!doc) return;
  for (CView* view : AfxGetDocumentViews(doc)) {
    if (auto* v = dynamic_cast<CVrmlView*>(view); v && v->m_bDrawnOnce) {
      app->RequestIdleUpdate(doc);
      return;
    }
  }
}

void CMainFrame::RecalcLayout(BOOL bNotify) {
  RequestDeferredUpdate();
  CMDIFrameWnd::RecalcLayout(bNotify);
}

void CMainFrame::OnClientAreaChanged() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  for (POSITION tp = app->GetFirstDocTemplatePosition(); tp;) {
    CDocTemplate* tmpl = app->GetNextDocTemplate(tp);
    for (POSITION dp = tmpl->GetFirstDocPosition(); dp;)
      if (auto* doc = dynamic_cast<CVrmlDoc*>(tmpl->GetNextDoc(dp)))
        if (auto* windows = dynamic_cast<CDocumentWindows*>(doc->m_pPanels)) windows->PlaceDockedTree();
  }
}

void CMainFrame::SetStatusText(LPCTSTR lpszText) { m_wndStatusBar.SetPaneText(0, lpszText, TRUE); }

void CMainFrame::OnSize(UINT nType, int cx, int cy) {
  CMDIFrameWnd::OnSize(nType, cx, cy);
  // Widening re-applies the saved arrangement; narrowing leaves the bars.
  if (cx > m_lastClientSize.cx && m_lastClientSize.cx >= 1) RestoreBarState();
  // Stored after the comparison, which needs the old width. Going from 800 to 1000 restores the
  // arrangement; 1000 to 800 does not, nor does growing from a width of 0.
  m_lastClientSize = CSize(cx, cy);
  // The tree area keeps its share of the width.
  CDocumentWindows::UpdateTreeReserve();
  RequestDeferredUpdate();
}

void CMainFrame::OnClose() {
  if (m_bSimulationRunning) return;
  if (CStudioApp* app = CStudioApp::Get(); app && !app->m_bBatch) {
    app->SetSettingInt("Config", "WidgetVisible", 0);
  }
  // A mesh edit lets go of its face set before the windows go.
  if (CVrmlDoc* doc = GetCurrentDocument()) doc->StopMeshEditorOnClose();
  CMDIFrameWnd::OnClose();
}

void CMainFrame::OnDestroy() {
  if (CStartupSplash::Current()) {
    MSG msg{};
    msg.message = WM_KEYDOWN;
    CStartupSplash::FilterMessage(&msg);
  }
  CMDIFrameWnd::OnDestroy();
}

void CMainFrame::OnDropFiles(const std::vector<CString>& files, CPoint point) {
  ActivateFrame();
  POINT screen = {point.x, point.y};
  ClientToScreen(&screen);
  CStudioApp* app = CStudioApp::Get();
  for (const CString& file : files) {
    if (file.GetLength() > 260) continue;
    // Looked up per file, since a scene opened earlier in the same drop may have become the
    // current document.
    CVrmlDoc* doc = GetCurrentDocument();
    CString last3 = file.Right(3);
    last3.MakeLower();
    // These open as documents and need none to be open; the kinds below act on the current
    // document and are skipped without one.
    if (last3 == "mzl" || last3 == "tvx" || last3 == "zvw") {
      if (app) app->OpenDocumentFile(file);
      continue;
    }
    if (!doc) continue;
    if (IsImportExtension(file)) {
      // Every name the import reads, compressed ones and KML included.
      doc->RunQueuedCommand("Import " + file);
    } else if (last3 == "jpg" || last3 == "png" || last3 == "gif") {
      doc->ApplyDroppedTexture(file, screen.x, screen.y, 0);
    } else if (last3 == "wmv" || last3 == "avi" || last3 == "mpg") {
      doc->ApplyDroppedTexture(file, screen.x, screen.y, 1);
    } else if (last3 == "vsk") {
      doc->ImportViconSkeleton(file);
    } else if (last3 == "csv") {
      doc->ImportViconMotion(file);
    }
  }
}

// Keeps the list of open documents in the File menu, right after its first separator, in step as
// the menu opens. With the separator at 5 and documents A and B, A becomes item 6 with ID 33410
// and B item 7 with 33411. Entries are changed in place where title or ID differ, inserted where
// another item stands, and removed when surplus.
void CMainFrame::OnInitMenu(CMenu* pMenu) {
  CMenu* bar = pMenu ? pMenu : GetMenu();
  if (!bar || bar->GetMenuItemCount() < 1) return;
  CString first;
  bar->GetMenuString(0, first, MF_BYPOSITION);
  CMenu* file = bar->GetSubMenu(0);
  if (first != "&File" || !file) return;
  int sep = -1;
  for (int i = 1; i < file->GetMenuItemCount(); ++i) {
    CString text;
    file->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
    if (text.IsEmpty() && file->GetMenuItemID(i) == 0) {
      sep = i;
      break;
    }
  }
  if (sep < 0) return;
  POSITION tp = CStudioApp::Get() ? CStudioApp::Get()->GetFirstDocTemplatePosition() : nullptr;
  CDocTemplate* tmpl = tp ? CStudioApp::Get()->GetNextDocTemplate(tp) : nullptr;
  int k = 0;
  bool changed = false;
  if (tmpl) {
    for (POSITION dp = tmpl->GetFirstDocPosition(); dp; ++k) {
      CDocument* doc = tmpl->GetNextDoc(dp);
      CString title = doc->GetTitle();
      const int pos = sep + 1 + k;
      CString existing;
      const bool isItem = pos < file->GetMenuItemCount() && file->GetMenuItemID(pos) != 0 &&
                          file->GetMenuItemID(pos) != static_cast<UINT>(-1);
      if (isItem) file->GetMenuString(static_cast<UINT>(pos), existing, MF_BYPOSITION);
      if (isItem && file->GetMenuItemID(pos) >= 33410 && file->GetMenuItemID(pos) <= 33430) {
        if (existing != title || file->GetMenuItemID(pos) != static_cast<UINT>(33410 + k)) {
          file->ModifyMenu(static_cast<UINT>(pos), MF_BYPOSITION | MF_STRING, 33410 + k, title);
          changed = true;
        }
      } else {
        file->InsertMenu(static_cast<UINT>(pos), MF_BYPOSITION | MF_STRING, 33410 + k, title);
        changed = true;
      }
    }
  }
  // Surplus entries of documents that closed.
  for (int pos = sep + 1 + k; pos < file->GetMenuItemCount();) {
    // Deleting moves the next item up to pos, so pos stays. The first item outside the ID range
    // ends the list.
    const UINT id = file->GetMenuItemID(pos);
    if (id < 33410 || id > 33430) break;
    file->DeleteMenu(static_cast<UINT>(pos), MF_BYPOSITION);
    changed = true;
  }
  if (changed) DrawMenuBar();
}

void CMainFrame::OnActivateDocument(UINT nID) { ActivateDocumentByIndex(static_cast<int>(nID - 33410)); }

void CMainFrame::OnUpdateActivateDocument(CCmdUI* pCmdUI) {
  CVrmlDoc* current = GetCurrentDocument();
  int k = static_cast<int>(pCmdUI->m_nID) - 33410;
  CDocument* nth = nullptr;
  if (current && current->GetDocTemplate()) {
    for (POSITION dp = current->GetDocTemplate()->GetFirstDocPosition(); dp && k >= 0; --k)
      nth = current->GetDocTemplate()->GetNextDoc(dp);
    // k reaches -1 just when the wanted document was met. With 2 documents and k = 2 the walk ends
    // at k = 0, and the last one seen is dropped.
    if (k >= 0) nth = nullptr;
  }
  pCmdUI->SetCheck(nth && nth == current ? 1 : 0);
}

void CMainFrame::ActivateDocumentByIndex(int k) {
  CVrmlDoc* current = GetCurrentDocument();
  if (!current || !current->GetDocTemplate()) return;
  // The selection of the document being left is cleared first, even if index k then names no
  // document.
  current->SetCurrentNode(nullptr);
  CDocument* nth = nullptr;
  int i = 0;
  for (POSITION dp = current->GetDocTemplate()->GetFirstDocPosition(); dp; ++i) {
    CDocument* d = current->GetDocTemplate()->GetNextDoc(dp);
    if (i == k) nth = d;
  }
  auto* doc = dynamic_cast<CVrmlDoc*>(nth);
  if (!doc) return;
  // The document's arrangement: its ordinary views brought to the layout's
  // count and tiled, the other documents' frames hidden.
  if (doc->m_pPanels) {
    doc->SetViewCount(ViewCountOfLayoutKind(doc->m_nLayoutKind));
    doc->m_pPanels->ArrangeViewWindows();
  }
  for (CView* view : AfxGetDocumentViews(doc))
    if (auto* child = dynamic_cast<CMDIChildWnd*>(view->GetParentFrame())) child->MDIActivate();
  doc->Activate();
}

void CMainFrame::OnToggleBar(UINT nID) {
  const int bar = BarOfShowCommand(nID);
  if (bar >= 0) ToggleBar(bar);
}

void CMainFrame::OnUpdateToggleBar(CCmdUI* pCmdUI) {
  const int bar = BarOfShowCommand(pCmdUI->m_nID);
  if (bar < 0) return;
  pCmdUI->SetCheck(m_toolBars[bar].IsVisible() ? 1 : 0);
  pCmdUI->Enable(!m_bSimulationRunning);
}

void CMainFrame::OnToggleCreationBar() {
  m_bCreationBarShown = !m_toolBars[13].IsVisible() ? 1 : 0;
  ShowControlBar(&m_toolBars[13], m_bCreationBarShown, TRUE);
  RequestDeferredUpdate();
}

void CMainFrame::OnToggleCrossSectionBar() {
  m_bCrossSectionBarShown = !m_toolBars[14].IsVisible() ? 1 : 0;
  // The bar only floats.
  if (m_bCrossSectionBarShown && !m_toolBars[14].IsFloating()) FloatControlBar(&m_toolBars[14], CPoint(10, 10));
  ShowControlBar(&m_toolBars[14], m_bCrossSectionBarShown, TRUE);
}

void CMainFrame::OnToggleMeshEditBar() {
  m_bMeshEditBarShown = !m_toolBars[17].IsVisible() ? 1 : 0;
  if (m_bMeshEditBarShown && !m_toolBars[17].IsFloating()) FloatControlBar(&m_toolBars[17], CPoint(10, 10));
  ShowControlBar(&m_toolBars[17], m_bMeshEditBarShown, TRUE);
}

void CMainFrame::OnToggleSliderBar() {
  m_bSliderBarShown = !m_wndSliderBar.IsVisible() ? 1 : 0;
  ShowControlBar(&m_wndSliderBar, m_bSliderBarShown, TRUE);
}

void CMainFrame::OnUpdateCreationBar(CCmdUI* pCmdUI) {
  m_bCreationBarShown = m_toolBars[13].IsVisible();
  pCmdUI->SetCheck(m_bCreationBarShown);
}

void CMainFrame::OnUpdateCrossSectionBar(CCmdUI* pCmdUI) {
  m_bCrossSectionBarShown = m_toolBars[14].IsVisible();
  pCmdUI->SetCheck(m_bCrossSectionBarShown);
}

void CMainFrame::OnUpdateMeshEditBar(CCmdUI* pCmdUI) {
  m_bMeshEditBarShown = m_toolBars[17].IsVisible();
  pCmdUI->SetCheck(m_bMeshEditBarShown);
}

void CMainFrame::OnUpdateSliderBarShown(CCmdUI* pCmdUI) {
  m_bSliderBarShown = m_wndSliderBar.IsVisible();
  pCmdUI->SetCheck(m_bSliderBarShown);
}

void CMainFrame::OnSaveBarState() { SaveBarState(); }
void CMainFrame::OnResetBarState() { ApplyDefaultBarLayout(); }
void CMainFrame::OnUpdateBarConfiguration(CCmdUI* pCmdUI) { pCmdUI->Enable(!m_bSimulationRunning); }

// Handles two kinds of notification itself: the arrow of a drop-down button, whose menu is run
// here and whose choice is sent on as a command, and a move of one of the three track bars. The
// rest goes to the base class.
BOOL CMainFrame::OnNotify(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) {
  if (pNMHDR && pNMHDR->code == TBN_DROPDOWN) {
    const auto* nm = reinterpret_cast<NMTOOLBAR*>(pNMHDR);
    for (const DropDownSpec& spec : DropDowns()) {
      if (spec.button != static_cast<UINT>(nm->iItem)) continue;
      CBitmap* strip = LoadToolBitmap(m_imageFolder + "stf/" + spec.bitmap, FALSE);
      CImageMenu menu(strip, spec.entries.data(), static_cast<int>(spec.entries.size()));
      // Under the button (right of it for the creation bar).
      CRect rc;
      // The same command can stand on two bars (57634 is on bars 0 and 17), so the sender's window
      // decides whose button rectangle is used.
      CToolBar* owner = nullptr;
      int index = -1;
      for (CToolBar& bar : m_toolBars)
        if (bar.GetSafeHwnd() == pNMHDR->hwndFrom && (index = bar.CommandToIndex(spec.button)) >= 0) owner = &bar;
      if (owner) {
        owner->GetItemRect(index, &rc);
        owner->ClientToScreen(&rc);
      }
      const CPoint at = spec.rightOfButton ? CPoint(rc.right, rc.top) : CPoint(rc.left, rc.bottom);
      // TPM_RETURNCMD makes the call return the chosen ID, or 0 when the menu is dismissed. The
      // strip is deleted once the menu has closed.
      const UINT chosen = static_cast<UINT>(menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, at.x, at.y, this));
      delete strip;
      if (chosen) SendCommand(chosen);
      if (pResult) *pResult = 0;
      return TRUE;
    }
    return TRUE;
  }
  if (nID >= 1404 && nID <= 1406) {
    // Track bar 1405 is axis 0, 1404 axis 1 and 1406 axis 2; the IDs are not in axis order.
    const int axis = nID == 1405 ? 0 : nID == 1404 ? 1 : 2;
    CWnd* dlg = m_wndSliderBar.GetDialogWindow();
    auto* slider = dlg ? dynamic_cast<CSliderCtrl*>(dlg->GetDlgItem(nID)) : nullptr;
    if (slider) OnSliderMoved(axis, slider->GetPos());
    return TRUE;
  }
  return CMDIFrameWnd::OnNotify(nID, pNMHDR, pResult);
}

// ---------------------------------------------------------------- slider bar

void CMainFrame::UpdateSliderBar(CCmdUI*) {
  // While the mouse is held in the slider bar nothing is refreshed, or the track bar would be
  // moved under the user's hand and the translation base would shift during the drag.
  CWnd* capture = CWnd::GetCapture();
  CWnd* dlg = m_wndSliderBar.GetDialogWindow();
  if (capture && dlg && (capture == dlg || capture->GetParent() == dlg)) return;
  CVrmlDoc* doc = GetCurrentDocument();
  if (!m_wndSliderBar.IsVisible() || !doc) return;
  if (doc->m_pCurrentNode) {
    CGroup* target = SliderTarget(doc);
    const int mode = doc->GetEffectiveTransformMode();
    // The modes with a slider meaning: 1 scales per axis, 5 uniformly, 2 translates, 22 moves the
    // centre and 3 rotates.
    if (target && (mode == 1 || mode == 2 || mode == 3 || mode == 5 || mode == 22)) {
      if (mode != m_nSliderMode || target != m_pTransformTarget) {
        m_nSliderMode = mode;
        m_pTransformTarget = target;
        // The exponent is reset on a change of mode or target and otherwise kept, since
        // ComputeScalePositions may have raised it. For modes 2 and 22 the same variable holds the
        // translation step, and a negative value means not yet known.
        if (mode == 1 || mode == 5) m_dSliderExponent = 2.0;
        if (mode == 2) m_dSliderExponent = -10.0;
      }
      int positions[3] = {5000, 5000, 5000};
      int enabled[3] = {0, 0, 0};
      bool computed = true;
      switch (mode) {
        case 1:
        case 5:
          ComputeScalePositions(mode, target->m_Scale, target->m_nConstraintMask, m_dSliderExponent, positions,
                                enabled);
          break;
        case 2:
        case 22:
          // Translation sliders are relative: they return to the middle, and the present value
          // becomes the base that position 5000 stands for. Bits 1, 2 and 4 of the mask lock x, y
          // and z; moving the centre ignores them.
          for (int a = 0; a < 3; ++a) {
            m_translateBase[a] = mode == 2 ? target->m_Translation[a] : target->m_Center[a];
            enabled[a] = mode == 22 || !(target->m_nConstraintMask & (1 << a));
          }
          m_dSliderExponent = -10.0;
          break;
        case 3:
          ComputeRotationPositions(target->m_Rotation, target->m_Rotation[3], target->m_nConstraintMask, positions,
                                   enabled);
          break;
        default:
          computed = false;
          break;
      }
      if (computed) {
        SetSliderPositions(positions, enabled);
        return;
      }
    }
  }
  // Nothing to steer: mode -1 makes ApplySliderPositions refuse, and the null arrays centre and
  // disable the track bars.
  m_nSliderMode = -1;
  SetSliderPositions(nullptr, nullptr);
}

CGroup* CMainFrame::SliderTarget(CVrmlDoc* doc) {
  if (!doc || !doc->m_pCurrentNode) return nullptr;
  CNode__* target = doc->GetTransformTarget(doc->m_pCurrentNode);
  return target ? target->AsGroup() : nullptr;
}

double CMainFrame::SliderTranslationStep(CVrmlDoc* doc) {
  // The document's ordinary 3-D view: the active one when it shows this
  // document, else the document's first.
  CVrmlView* view = nullptr;
  if (auto* active = dynamic_cast<CVrmlView*>(GetActiveView()); active && active->GetDocument() == doc)
    view = active;
  for (CMDIChildWnd* child : GetChildFrames()) {
    if (view) break;
    auto* candidate = dynamic_cast<CVrmlView*>(child->GetActiveView());
    if (candidate && candidate->GetDocument() == doc) view = candidate;
  }
  return view ? view->GetNodeZoomRatio() : -10.0;
}

// Applies a moved track bar to the node; false when the move is ignored or refused. The order
// matters: spine and old matrix are saved while the transform is still the old one, then the
// change is applied, announced with both matrices, and passed on to the fused vertebrae before the
// redraw.
bool CMainFrame::OnSliderMoved(int axis, int position) {
  CVrmlDoc* doc = GetCurrentDocument();
  // The target is looked up afresh: the one stored at the last refresh may
  // have been deleted since.
  CGroup* target = SliderTarget(doc);
  if (!target || !m_wndSliderBar.IsVisible() || axis < 0 || axis > 2) return false;
  if (!m_sliderEnabled[axis]) return false;
  if (position == m_lastSeenPosition[axis]) return false;
  m_lastSeenPosition[axis] = position;
  // Compared with the position last applied, not the last seen, so a slow drag adds up: from 5000,
  // the positions 5001 and 5002 are ignored and 5003 takes effect.
  if (std::abs(position - m_sliderPosition[axis]) <= 2) return false;
  // While a spine is edited with Spine Fusion on, the vertebrae keep their
  // places relative to the current one and follow its change.
  CNode__* fusedSweep = GetSpineFusionMode(doc) != 0 ? doc->GetSpineEditSweep() : nullptr;
  if (fusedSweep) doc->SaveSpineTransforms(fusedSweep, 1);
  double oldMatrix[12];
  std::copy(target->m_Matrix, target->m_Matrix + 12, oldMatrix);
  m_sliderPosition[axis] = position;
  if (!ApplySliderPositions(doc, target, axis)) return false;
  NotifyTransformChanged(target, target->m_Matrix, oldMatrix, 0, 0, doc);
  if (fusedSweep) doc->FuseSpineTransforms(fusedSweep, target->m_Matrix, 1);
  doc->RefreshPropertySheet();
  doc->RedrawAllViews(0);
  return true;
}

bool CMainFrame::ApplySliderPositions(CVrmlDoc* doc, CGroup* target, int axis) {
  const int mode = m_nSliderMode;
  if (!target || mode < 1 || mode > 22) return false;
  switch (mode) {
    case 1: {
      double scale[3];
      // 0.0002 is 1/5000, so the middle gives scale 1. With exponent 2, position 7500 gives 1.5
      // squared, 2.25. This is the inverse of ComputeScalePositions and needs the exponent left by
      // it.
      for (int a = 0; a < 3; ++a) scale[a] = std::pow(m_sliderPosition[a] * 0.0002, m_dSliderExponent);
      target->SetNodeTransform(nullptr, nullptr, nullptr, scale, 0, 0);
      return true;
    }
    case 5: {
      const double s = std::pow(m_sliderPosition[0] * 0.0002, m_dSliderExponent);
      const double scale[3] = {s, s, s};
      target->SetNodeTransform(nullptr, nullptr, nullptr, scale, 0, 0);
      return true;
    }
    case 2:
    case 22: {
      double value[3];
      for (int a = 0; a < 3; ++a) value[a] = mode == 2 ? target->m_Translation[a] : target->m_Center[a];
      // The step is fetched at the first move after a refresh; if no view supplies one, the value
      // stays unchanged.
      if (m_dSliderExponent < -1e-7) m_dSliderExponent = SliderTranslationStep(doc);
      if (m_dSliderExponent <= -1e-7) return true;
      // Counted from the base of the last refresh, not from the present value, so several moves in
      // one drag do not add up.
      value[axis] = TranslationFromPosition(m_sliderPosition[axis], m_dSliderExponent, m_translateBase[axis]);
      if (mode == 2)
        target->SetNodeTransform(value, nullptr, nullptr, nullptr, 0, 0);
      else
        target->SetNodeTransform(nullptr, nullptr, value, nullptr, 0, 0);
      return true;
    }
    case 3: {
      double rotation[4];
      const CHAnimJoint* joint = target->AsHAnimJoint(true);
      // m_sliderPosition is passed for writing: the moved axis is corrected there when the turn
      // would pass 180 degrees. A joint's limits, where it has them, bound each component.
      RotationFromPositions(axis, m_sliderPosition, rotation, rotation[3],
                            joint ? joint->m_LLimit : nullptr, joint ? joint->m_ULimit : nullptr);
      // Keep the axis on the side of the current one, so that the turn goes
      // on rather than flipping.
      int opposed = 0;
      for (int a = 0; a < 3; ++a)
        if (rotation[a] * target->m_Rotation[a] < -1e-7) ++opposed;
      // An axis and angle both negated are the same turn. With a current axis (0.6, 0.8, 0), a
      // result of (-0.6, -0.8, 0) by 0.1 has two opposed components and becomes (0.6, 0.8, 0) by
      // -0.1.
      if (opposed > 1)
        for (double& c : rotation) c = -c;
      target->SetNodeTransform(nullptr, rotation, nullptr, nullptr, 0, 0);
      return true;
    }
    default:
      return false;
  }
}

// Brings the track bars to the wanted state, touching just what differs, and tells whether
// anything changed. Null arrays mean middle and disabled.
BOOL CMainFrame::SetSliderPositions(const int* pPositions, const int* pEnabled) {
  if (!m_wndSliderBar.IsVisible()) return FALSE;
  CWnd* dlg = m_wndSliderBar.GetDialogWindow();
  BOOL changed = FALSE;
  for (int a = 0; a < 3; ++a) {
    auto* slider = dlg ? dynamic_cast<CSliderCtrl*>(dlg->GetDlgItem(m_sliderIds[a])) : nullptr;
    const int enabled = pEnabled ? pEnabled[a] : 0;
    int pos = pPositions ? pPositions[a] : 5000;
    if (enabled && enabled != m_sliderEnabled[a]) {
      m_sliderEnabled[a] = enabled;
      if (slider) slider->EnableWindow(TRUE);
      changed = TRUE;
    }
    pos = std::clamp(pos, 0, 10000);
    // Differences of up to 5 units, such as rounding leaves, do not move the thumb. The stored
    // position is set before SetPos, so a notification that the call might raise finds no
    // difference in OnSliderMoved.
    if (std::abs(pos - m_sliderPosition[a]) > 5) {
      m_sliderPosition[a] = pos;
      if (slider) slider->SetPos(pos);
      changed = TRUE;
    }
    if (!enabled && m_sliderEnabled[a]) {
      m_sliderEnabled[a] = 0;
      if (slider) slider->EnableWindow(FALSE);
      changed = TRUE;
    }
  }
  return changed;
}

namespace {
// Rounds values from zero up to the nearest whole number, despite its name: 2.6 + 0.5 is cut to 3.
int Truncate(double v) { return static_cast<int>(v + 0.5); }
}  // namespace

bool CMainFrame::ComputeScalePositions(int mode, const double scale[3], int lockBits, double& exponent,
                                       int positions[3], int enabled[3]) {
  // Raises the exponent until the thumb lies between 1000 and 9000. Scale 4 with exponent 2 gives
  // 2 * 5000 = 10000, too far; with 4 it gives 1.414 * 5000 = 7071, which fits. From 2 the
  // exponent doubles to 4, 8 and 16 and counts as failed at 32, which also ends the loop for scale
  // 0. It must come in positive.
  if (mode == 5) {
    positions[1] = positions[2] = 5000;
    enabled[1] = enabled[2] = 0;
    enabled[0] = 1;
    for (;;) {
      positions[0] = Truncate(std::pow(std::fabs(scale[0]), 1.0 / exponent) * 5000.0);
      if (exponent > 17.0) {
        enabled[0] = 0;
        return false;
      }
      if (positions[0] >= 1000 && positions[0] <= 9000) return true;
      exponent *= 2.0;
    }
  }
  // Mask bits 64, 128 and 256 lock the scale of x, y and z. The three axes share one exponent, so
  // the most extreme scale sets it for the others.
  for (int a = 0; a < 3; ++a) enabled[a] = (lockBits & (64 << a)) ? 0 : 1;
  for (;;) {
    bool outside = false;
    for (int a = 0; a < 3; ++a) {
      positions[a] = Truncate(std::pow(std::fabs(scale[a]), 1.0 / exponent) * 5000.0);
      outside = outside || positions[a] < 1000 || positions[a] > 9000;
    }
    if (exponent > 17.0) {
      enabled[0] = enabled[1] = enabled[2] = 0;
      return false;
    }
    if (!outside) return true;
    exponent *= 2.0;
  }
}

void CMainFrame::ComputeRotationPositions(const double axis[3], double angle, int lockBits, int positions[3],
                                          int enabled[3]) {
  const double pi = 3.14159265358979323846;
  // Brings the angle into -pi to pi, the range of the sliders: 3/2 pi becomes -1/2 pi.
  angle = std::remainder(angle, 2.0 * pi);
  double n[3] = {axis[0], axis[1], axis[2]};
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (double& c : n) c = len > 1e-12 ? c / len : 0.0;
  for (int a = 0; a < 3; ++a) {
    // The turn is shown as axis times angle, and 1591.549 is 5000 / pi: a quarter turn about y
    // puts slider y at 7500 and the others at 5000.
    positions[a] = Truncate(angle * n[a] * 1591.5494309188484) + 5000;
    enabled[a] = (lockBits & (8 << a)) ? 0 : 1;
  }
}

void CMainFrame::RotationFromPositions(int movedAxis, int positions[3], double axis[3], double& angle,
                                       const double* lowerLimit, const double* upperLimit) {
  double r[3];
  for (int a = 0; a < 3; ++a) {
    // The factor is pi / 5000, so 7500 is a quarter turn. The max() below keeps the upper bound
    // from falling under the lower one, which std::clamp requires.
    r[a] = (positions[a] - 5000) * 0.000628318530718;
    if (lowerLimit && upperLimit) r[a] = std::clamp(r[a], lowerLimit[a], std::max(lowerLimit[a], upperLimit[a]));
  }
  double len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  if (len > 3.14159265359 && movedAxis >= 0 && movedAxis < 3) {
    // The combined turn may not exceed pi, so the moved axis gives way and the others stay. With
    // the others together at 0.8 pi and the moved slider at 9500 (0.9 pi), the moved one is cut to
    // 0.6 pi, position 8000. If the squares of the others alone reach pi squared, it drops to 0.
    // The threshold lies just under pi squared, which keeps the square root's argument positive.
    double others = 0;
    for (int a = 0; a < 3; ++a)
      if (a != movedAxis) others += r[a] * r[a];
    const double sign = r[movedAxis] < 0 ? -1.0 : 1.0;
    r[movedAxis] = others >= 9.869604301090659 ? 0.0 : sign * std::sqrt(9.869604401090658 - others);
    positions[movedAxis] = Truncate(r[movedAxis] * 5000.0 / 3.14159265358979323846) + 5000;
    len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  }
  if (len < 1e-7) {
    // Too short to be normalised; the z axis stands in with angle 0, so that the caller still gets
    // a unit axis.
    axis[0] = axis[1] = 0.0;
    axis[2] = 1.0;
    angle = 0.0;
    return;
  }
  for (int a = 0; a < 3; ++a) axis[a] = r[a] / len;
  angle = len;
}

double CMainFrame::TranslationFromPosition(int position, double step, double base) {
  // The middle gives the base. With step 10, position 6000 gives base + 1, and either end lies
  // half a step (5) from the base.
  return (position - 5000) * step * 0.0001 + base;
}
