// Menus, accelerator tables and cursors.
#include "platform/ui/menu.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>

#include <cstdio>
#include <map>
#include <memory>

#include "platform/ui/dialog_template.h"
#include "platform/ui/gdi.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"

namespace {

// Keeps menus, accelerator tables and cursors as its own data behind Windows-style handles. Menu
// and accelerator handles are serial numbers looked up in static maps; cursor handles are
// addresses of cached entries. A CMenu holds just a handle, and its methods find and edit the
// items in the map. TrackPopupMenu lets the owner's update handlers set the item states, then asks
// the test responder or shows a QMenu, and sends the choice to the window's OnCommand, which is
// also where a matched accelerator key ends up. Cursor handles are turned back into Qt cursors
// when set.
struct MenuItem {
  // For commands only; InsertMenu leaves it 0 for a popup.
  UINT id = 0;
  UINT flags = 0;
  CString text;
  // Non-null marks a popup. Destroying the menu that holds the item destroys this one too.
  HMENU sub = nullptr;
};

// Items in display order. Inserting or erasing one invalidates the item pointers that Find
// returned.
struct MenuData {
  std::vector<MenuItem> items;
};

// The first map holds the menus themselves, the second the CMenu objects that own them, and the
// third the wrappers FromHandle makes for menus without such an object.
struct Menus {
  std::map<ULONG_PTR, MenuData> menus;
  std::map<ULONG_PTR, CMenu*> attached;
  std::map<ULONG_PTR, std::unique_ptr<CMenu>> temporary;
  // Starts at 1, so a null handle names no menu. Serials are not reused, so the handle of a
  // destroyed menu finds nothing.
  ULONG_PTR next = 1;
};

Menus& TheMenus() {
  static Menus menus;
  return menus;
}

ULONG_PTR Key(HMENU h) { return reinterpret_cast<ULONG_PTR>(h); }

// Null for an unknown or destroyed handle. The pointer survives the adding of other menus, as map
// nodes do not move, but not the destruction of its own.
MenuData* DataOf(HMENU h) {
  auto it = TheMenus().menus.find(Key(h));
  return it == TheMenus().menus.end() ? nullptr : &it->second;
}

HMENU NewMenu() {
  const ULONG_PTR serial = TheMenus().next++;
  TheMenus().menus[serial] = MenuData{};
  return reinterpret_cast<HMENU>(serial);
}

void Destroy(HMENU h) {
  MenuData* data = DataOf(h);
  if (!data) return;
  // The sub-menu handles are copied first, because erasing the menu frees its items. Erasing
  // before the recursion also ends it if a menu is reached twice.
  std::vector<HMENU> subs;
  for (const MenuItem& item : data->items)
    if (item.sub) subs.push_back(item.sub);
  TheMenus().menus.erase(Key(h));
  if (auto it = TheMenus().attached.find(Key(h)); it != TheMenus().attached.end()) {
    // The object belongs to someone else, so it only loses its handle; the wrapper below is
    // deleted.
    it->second->m_hMenu = nullptr;
    TheMenus().attached.erase(it);
  }
  if (auto it = TheMenus().temporary.find(Key(h)); it != TheMenus().temporary.end()) {
    it->second->m_hMenu = nullptr;
    TheMenus().temporary.erase(it);
  }
  for (HMENU sub : subs) Destroy(sub);
}

// Builds the sub-menus depth first; each popup item keeps the handle of its finished child.
HMENU Build(const std::vector<ZorvMenuTemplate>& items) {
  HMENU h = NewMenu();
  for (const ZorvMenuTemplate& t : items) {
    MenuItem item{t.id, t.flags, t.text, nullptr};
    if (t.flags & MF_POPUP) item.sub = Build(t.children);
    DataOf(h)->items.push_back(item);
  }
  return h;
}

// The item of a command (searching the sub-menus too) or at a position.
MenuItem* Find(HMENU h, UINT nPosition, UINT nFlags, HMENU* pOwner = nullptr, size_t* pIndex = nullptr) {
  MenuData* data = DataOf(h);
  if (!data) return nullptr;
  // A position refers to this menu only, while a command is searched for in the sub-menus as well.
  if (nFlags & MF_BYPOSITION) {
    if (nPosition >= data->items.size()) return nullptr;
    if (pOwner) *pOwner = h;
    if (pIndex) *pIndex = nPosition;
    return &data->items[nPosition];
  }
  for (size_t i = 0; i < data->items.size(); ++i) {
    MenuItem& item = data->items[i];
    // Popups and separators never match a command number. With duplicates the first in display
    // order wins, depth first.
    if (!item.sub && !(item.flags & MF_SEPARATOR) && item.id == nPosition) {
      if (pOwner) *pOwner = h;
      if (pIndex) *pIndex = i;
      return &item;
    }
    if (item.sub)
      if (MenuItem* found = Find(item.sub, nPosition, nFlags, pOwner, pIndex)) return found;
  }
  return nullptr;
}

// The owner's update handlers set the items' states.
void UpdateItems(HMENU h, CWnd* pOwner) {
  MenuData* data = DataOf(h);
  if (!data || !pOwner) return;
  for (size_t i = 0; i < data->items.size(); ++i) {
    if (data->items[i].sub) {
      UpdateItems(data->items[i].sub, pOwner);
      continue;
    }
    if (data->items[i].flags & MF_SEPARATOR) continue;
    CCmdUI ui;
    ui.m_nID = data->items[i].id;
    // No handler took the command, so the item keeps its state.
    if (!ui.DoUpdate(pOwner, FALSE)) continue;
    data = DataOf(h);  // a handler may have changed menus
    if (!data || i >= data->items.size()) return;
    MenuItem& item = data->items[i];
    // The enabled state changes only if the handler set it, whereas the check mark below is
    // rewritten each time a handler ran. Enabling clears both the grayed and the disabled bit.
    if (ui.m_bEnableChanged) item.flags = ui.m_bEnabled ? (item.flags & ~(MF_GRAYED | MF_DISABLED)) : (item.flags | MF_GRAYED);
    item.flags = ui.m_nCheck ? (item.flags | MF_CHECKED) : (item.flags & ~MF_CHECKED);
    if (!ui.m_strText.IsEmpty()) item.text = ui.m_strText;
  }
}

// Top level only, separators included, so an index in the list equals the position in the menu.
void Texts(HMENU h, std::vector<CString>& out) {
  if (MenuData* data = DataOf(h))
    for (const MenuItem& item : data->items) out.push_back(item.text);
}

// Looks in the sub-menus too; a command that is not found counts as disabled.
bool Enabled(HMENU h, UINT nCommand) {
  MenuItem* item = Find(h, nCommand, MF_BYCOMMAND);
  return item && !(item->flags & (MF_GRAYED | MF_DISABLED));
}

// Copies one menu level into a QMenu and calls itself for the popups.
void Fill(QMenu* qmenu, HMENU h, CMenu* pMenu, CWnd* pOwner) {
  MenuData* data = DataOf(h);
  if (!data) return;
  // Owner-drawn items become pictures of what the menu draws.
  CBitmap pictures;
  CSize size = pMenu ? pMenu->DrawOwnerDrawnItems(pictures, pOwner) : CSize(0, 0);
  QImage* strip = size.cx > 0 ? pictures.GetImage() : nullptr;
  int y = 0;
  for (const MenuItem& item : data->items) {
    if (item.flags & MF_SEPARATOR) {
      qmenu->addSeparator();
      continue;
    }
    if (item.sub) {
      // A tab would start the shortcut column, so a popup's title gets a space instead.
      QMenu* sub = qmenu->addMenu(StripMnemonic(ToQ(item.text)).replace(QLatin1Char('\t'), QLatin1Char(' ')));
      Fill(sub, item.sub, CMenu::FromHandle(item.sub), pOwner);
      sub->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
      continue;
    }
    QAction* action = nullptr;
    if ((item.flags & MF_OWNERDRAW) && strip) {
      MEASUREITEMSTRUCT mis{ODT_MENU, 0, item.id, 0, 0, 0};
      // Measured again to walk down the strip in the order in which it was drawn. The heights must
      // match those of the first measuring: with cells of 20 and 30, the second is cut out at y =
      // 20.
      pMenu->MeasureItem(&mis);
      QImage cell = strip->copy(0, y, static_cast<int>(mis.itemWidth), static_cast<int>(mis.itemHeight));
      y += static_cast<int>(mis.itemHeight);
      action = qmenu->addAction(QIcon(QPixmap::fromImage(cell)), QString());
    } else {
      // "&Copy\tCtrl+C": the text, and the shortcut text in its column.
      QString text = ToQ(item.text);
      action = qmenu->addAction(text);
    }
    // TrackPopupMenu reads the command back from here.
    action->setData(QVariant::fromValue<uint>(item.id));
    action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
    if (item.flags & MF_CHECKED) {
      action->setCheckable(true);
      action->setChecked(true);
    }
  }
}

}  // namespace

CMenu::CMenu() = default;

CMenu::~CMenu() {
  if (m_hMenu) {
    auto it = TheMenus().attached.find(Key(m_hMenu));
    // Only the object registered as owner destroys the menu. A FromHandle wrapper is not
    // registered, and an object whose handle was since attached to another one no longer is.
    if (it != TheMenus().attached.end() && it->second == this) DestroyMenu();
  }
}

// Menu bars and popups have the same representation, so both calls make an empty menu.
BOOL CMenu::CreateMenu() { return Attach(NewMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(NewMenu()); }

BOOL CMenu::LoadMenu(UINT nIDResource) {
  const ZorvMenuTemplate* tmpl = AfxFindMenuTemplate(nIDResource);
  if (!tmpl) {
    std::fprintf(stderr, "Menu resource %u is missing\n", nIDResource);
    return FALSE;
  }
  // Tested before building, since Attach would refuse the new menu and nobody would hold its
  // handle.
  if (m_hMenu) return FALSE;
  return Attach(Build(tmpl->children));
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  HMENU h = m_hMenu;
  Destroy(h);
  m_hMenu = nullptr;
  return TRUE;
}

// Refuses if this object already has a menu or the handle is unknown. The wrapper for the handle
// is deleted, so pointers to it from FromHandle end here.
BOOL CMenu::Attach(HMENU hMenu) {
  if (m_hMenu || !DataOf(hMenu)) return FALSE;
  m_hMenu = hMenu;
  TheMenus().attached[Key(hMenu)] = this;
  TheMenus().temporary.erase(Key(hMenu));
  return TRUE;
}

// The menu lives on without an owner; the caller must attach or destroy it.
HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  if (h) TheMenus().attached.erase(Key(h));
  m_hMenu = nullptr;
  return h;
}

// Prefers the owning object, so that its overrides are used. Otherwise one wrapper per menu is
// made and kept until the menu is attached or destroyed; the caller must not delete it.
CMenu* CMenu::FromHandle(HMENU hMenu) {
  if (!DataOf(hMenu)) return nullptr;
  if (auto it = TheMenus().attached.find(Key(hMenu)); it != TheMenus().attached.end()) return it->second;
  auto& temp = TheMenus().temporary[Key(hMenu)];
  if (!temp) {
    temp = std::make_unique<CMenu>();
    temp->m_hMenu = hMenu;
  }
  return temp.get();
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  MenuData* data = DataOf(m_hMenu);
  if (!data) return FALSE;
  return InsertMenu(static_cast<UINT>(data->items.size()), nFlags | MF_BYPOSITION, nIDNewItem, lpszNewItem);
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  MenuData* data = DataOf(m_hMenu);
  if (!data) return FALSE;
  MenuItem item;
  // MF_BYPOSITION only tells how to read nPosition and is no property of the item.
  item.flags = nFlags & ~MF_BYPOSITION;
  if (nFlags & MF_POPUP) {
    // For a popup the id parameter carries the handle of an existing menu, which from then on is
    // destroyed along with this one.
    item.sub = reinterpret_cast<HMENU>(nIDNewItem);
    if (!DataOf(item.sub)) return FALSE;
  } else {
    item.id = static_cast<UINT>(nIDNewItem);
  }
  // Owner-drawn items carry data, not text.
  if (lpszNewItem && !(nFlags & MF_OWNERDRAW)) item.text = lpszNewItem;
  size_t index = data->items.size();
  if (nFlags & MF_BYPOSITION) {
    // A position past the end appends: with three items, 1 inserts before the second and 9 goes to
    // index 3.
    if (nPosition < index) index = nPosition;
  } else {
    HMENU owner = nullptr;
    size_t at = 0;
    // The index counts only if the command sits directly in this menu, since an index within a
    // sub-menu means nothing here.
    if (Find(m_hMenu, nPosition, MF_BYCOMMAND, &owner, &at) && owner == m_hMenu) index = at;
  }
  data->items.insert(data->items.begin() + static_cast<std::ptrdiff_t>(index), item);
  return TRUE;
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  MenuItem* item = Find(m_hMenu, nPosition, nFlags);
  if (!item) return FALSE;
  // Flags are replaced, not merged, so a check mark or graying that is not passed again is lost.
  // The text, by contrast, stays when none is given.
  item->flags = nFlags & ~MF_BYPOSITION;
  if (nFlags & MF_POPUP)
    item->sub = reinterpret_cast<HMENU>(nIDNewItem);
  else
    item->id = static_cast<UINT>(nIDNewItem);
  if (lpszNewItem && !(nFlags & MF_OWNERDRAW)) item->text = lpszNewItem;
  return TRUE;
}

// Only takes the item out; a sub-menu stays alive under its handle, unlike in DeleteMenu.
BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags) {
  HMENU owner = nullptr;
  size_t index = 0;
  if (!Find(m_hMenu, nPosition, nFlags, &owner, &index)) return FALSE;
  MenuData* data = DataOf(owner);
  data->items.erase(data->items.begin() + static_cast<std::ptrdiff_t>(index));
  return TRUE;
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) {
  HMENU owner = nullptr;
  size_t index = 0;
  MenuItem* item = Find(m_hMenu, nPosition, nFlags, &owner, &index);
  if (!item) return FALSE;
  // Read before the erase, after which the item pointer is no longer valid.
  HMENU sub = item->sub;
  MenuData* data = DataOf(owner);
  data->items.erase(data->items.begin() + static_cast<std::ptrdiff_t>(index));
  if (sub) Destroy(sub);
  return TRUE;
}

// nCheck carries both the new state and the way to look the item up. Returns the former check bit,
// or -1 when there is no such item.
UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
  MenuItem* item = Find(m_hMenu, nIDCheckItem, nCheck & MF_BYPOSITION);
  if (!item) return static_cast<UINT>(-1);
  const UINT old = item->flags & MF_CHECKED;
  item->flags = (item->flags & ~MF_CHECKED) | (nCheck & MF_CHECKED);
  return old;
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
  MenuItem* item = Find(m_hMenu, nIDEnableItem, nEnable & MF_BYPOSITION);
  if (!item) return static_cast<UINT>(-1);
  const UINT old = item->flags & (MF_GRAYED | MF_DISABLED);
  item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (nEnable & (MF_GRAYED | MF_DISABLED));
  return old;
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const {
  MenuItem* item = Find(m_hMenu, nID, nFlags);
  if (!item) return static_cast<UINT>(-1);
  if (item->sub) {
    MenuData* sub = DataOf(item->sub);
    // A popup reports its flags in the low byte and its item count above it: three items with only
    // MF_POPUP (0x10) set give 0x310.
    return (item->flags & 0xFF) | MF_POPUP | (static_cast<UINT>(sub ? sub->items.size() : 0) << 8);
  }
  return item->flags;
}

int CMenu::GetMenuItemCount() const {
  MenuData* data = DataOf(m_hMenu);
  return data ? static_cast<int>(data->items.size()) : -1;
}

// Popups and bad positions give -1, separators 0.
UINT CMenu::GetMenuItemID(int nPos) const {
  MenuItem* item = nPos < 0 ? nullptr : Find(m_hMenu, static_cast<UINT>(nPos), MF_BYPOSITION);
  if (!item || item->sub) return static_cast<UINT>(-1);
  return (item->flags & MF_SEPARATOR) ? 0 : item->id;
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
  rString.Empty();
  MenuItem* item = Find(m_hMenu, nIDItem, nFlags);
  if (!item) return 0;
  rString = item->text;
  return rString.GetLength();
}

CMenu* CMenu::GetSubMenu(int nPos) const {
  MenuItem* item = nPos < 0 ? nullptr : Find(m_hMenu, static_cast<UINT>(nPos), MF_BYPOSITION);
  return item && item->sub ? FromHandle(item->sub) : nullptr;
}

// Without an owner window the structure keeps the zeros it came with, and the item takes no room
// in the strip.
void CMenu::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
  if (m_pOwner) m_pOwner->OnMeasureItem(0, lpMeasureItemStruct);
}

void CMenu::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  if (m_pOwner) m_pOwner->OnDrawItem(0, lpDrawItemStruct);
}

// Works in two passes: the first measures the owner-drawn items, the second draws them one below
// the other into one bitmap. Cells of 80 by 20 and 120 by 30 give a strip of 120 by 50, the second
// starting at y = 20. Returns an empty size when there is nothing to draw.
CSize CMenu::DrawOwnerDrawnItems(CBitmap& bitmap, CWnd* pOwner) {
  MenuData* data = DataOf(m_hMenu);
  if (!data) return CSize(0, 0);
  m_pOwner = pOwner;
  std::vector<std::pair<MenuItem, MEASUREITEMSTRUCT>> drawn;
  int width = 0, height = 0;
  for (const MenuItem& item : data->items) {
    if (!(item.flags & MF_OWNERDRAW) || item.sub) continue;
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, item.id, 0, 0, 0};
    MeasureItem(&mis);
    width = std::max(width, static_cast<int>(mis.itemWidth));
    height += static_cast<int>(mis.itemHeight);
    drawn.emplace_back(item, mis);
  }
  if (drawn.empty() || width <= 0 || height <= 0) return CSize(0, 0);
  bitmap.DeleteObject();
  bitmap.CreateBitmap(width, height);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap* old = dc.SelectObject(&bitmap);
  dc.FillSolidRect(0, 0, width, height, RGB(255, 255, 255));
  int y = 0;
  for (auto& [item, mis] : drawn) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_MENU;
    dis.itemID = item.id;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = (item.flags & (MF_GRAYED | MF_DISABLED)) ? ODS_GRAYED : 0;
    dis.hDC = dc.GetSafeHdc();
    dis.rcItem = RECT{0, y, width, y + static_cast<LONG>(mis.itemHeight)};
    DrawItem(&dis);
    y += static_cast<int>(mis.itemHeight);
  }
  // Takes the strip out of the device context before the caller reads it.
  dc.SelectObject(old);
  return CSize(width, height);
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT) {
  if (!DataOf(m_hMenu)) return FALSE;
  AfxEnsureUiApplication();
  m_pOwner = pWnd;
  // Done before the choice, so that the responder and the visible menu meet the same states.
  UpdateItems(m_hMenu, pWnd);
  UINT chosen = 0;
  if (CTestResponder* responder = CTestResponder::Current()) {
    std::vector<CString> texts;
    Texts(m_hMenu, texts);
    chosen = responder->RunMenu(*this, texts);
    // Nobody can choose an item that is not there or is grayed.
    if (chosen && !Enabled(m_hMenu, chosen)) chosen = 0;
  } else if (!AfxIsHeadless()) {
    QMenu menu(pWnd ? pWnd->GetQWidget() : nullptr);
    Fill(&menu, m_hMenu, this, pWnd);
    if (QAction* action = menu.exec(QPoint(x, y))) chosen = action->data().toUInt();
  }
  // With TPM_RETURNCMD the command number itself is returned and the window is not told.
  if (nFlags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen && pWnd && !(nFlags & TPM_NONOTIFY)) pWnd->OnCommand(chosen, 0);
  return chosen != 0;
}

// ------------------------------------------------------------------ accelerators

namespace {
struct AccelTables {
  std::map<ULONG_PTR, std::vector<ACCEL>> tables;
  // Remembers which table was made for a resource number; an entry may outlive its table.
  std::map<UINT, HACCEL> loaded;
  ULONG_PTR next = 1;
};
AccelTables& TheAccels() {
  static AccelTables tables;
  return tables;
}
}  // namespace

// Copies the entries, so the caller's array may go away afterwards.
HACCEL CreateAcceleratorTable(const ACCEL* paccel, int cAccel) {
  if (!paccel || cAccel <= 0) return nullptr;
  const ULONG_PTR serial = TheAccels().next++;
  TheAccels().tables[serial] = std::vector<ACCEL>(paccel, paccel + cAccel);
  return reinterpret_cast<HACCEL>(serial);
}

BOOL DestroyAcceleratorTable(HACCEL hAccel) {
  return TheAccels().tables.erase(reinterpret_cast<ULONG_PTR>(hAccel)) ? TRUE : FALSE;
}

HACCEL AfxLoadAccelerators(UINT nID) {
  // The same handle is returned as long as its table exists; after DestroyAcceleratorTable a new
  // one is built.
  if (auto it = TheAccels().loaded.find(nID); it != TheAccels().loaded.end() &&
                                              TheAccels().tables.count(reinterpret_cast<ULONG_PTR>(it->second)))
    return it->second;
  const std::vector<ZorvAccelTemplate>* tmpl = AfxFindAcceleratorTemplate(nID);
  if (!tmpl || tmpl->empty()) return nullptr;
  std::vector<ACCEL> keys;
  for (const ZorvAccelTemplate& t : *tmpl) keys.push_back(ACCEL{t.fVirt, t.key, t.cmd});
  HACCEL h = CreateAcceleratorTable(keys.data(), static_cast<int>(keys.size()));
  TheAccels().loaded[nID] = h;
  return h;
}

HACCEL LoadAccelerators(HINSTANCE, LPCTSTR lpTableName) {
  const ULONG_PTR id = reinterpret_cast<ULONG_PTR>(lpTableName);
  // A resource number passed as a pointer fits in 16 bits; anything larger is a real string.
  if (id >> 16) return nullptr;  // tables are named by number here
  return AfxLoadAccelerators(static_cast<UINT>(id));
}

WORD AfxFindAccelerator(HACCEL hAccel, UINT nVirtKey, bool bCtrl, bool bShift, bool bAlt) {
  auto it = TheAccels().tables.find(reinterpret_cast<ULONG_PTR>(hAccel));
  if (it == TheAccels().tables.end()) return 0;
  for (const ACCEL& a : it->second) {
    if (a.key != nVirtKey) continue;
    // Modifiers must match exactly: an entry for Ctrl+S does not fire on Ctrl+Shift+S. The first
    // matching entry wins.
    if (((a.fVirt & FCONTROL) != 0) != bCtrl || ((a.fVirt & FSHIFT) != 0) != bShift ||
        ((a.fVirt & FALT) != 0) != bAlt)
      continue;
    return a.cmd;
  }
  return 0;
}

int TranslateAccelerator(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg) {
  if (!lpMsg || (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN)) return 0;
  // GetKeyState returns a negative value while the key is down.
  const WORD cmd = AfxFindAccelerator(hAccTable, static_cast<UINT>(lpMsg->wParam), GetKeyState(VK_CONTROL) < 0,
                                      GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_MENU) < 0);
  CWnd* wnd = CWnd::FromHandle(hWnd);
  if (!cmd || !wnd) return 0;
  // The second argument is 1 for an accelerator, where the menu code passes 0. The key counts as
  // handled whatever OnCommand returns.
  wnd->OnCommand(cmd, 1);
  return 1;
}

// ------------------------------------------------------------------ cursors

namespace {
struct ZorvCursor {
  QCursor cursor;
};

// Keyed by resource number, with the system's cursors above 0x10000. Entries are not removed, so a
// cursor handle stays valid for the whole run.
std::map<UINT, std::unique_ptr<ZorvCursor>>& Cursors() {
  static std::map<UINT, std::unique_ptr<ZorvCursor>> cursors;
  return cursors;
}

HCURSOR& Current() {
  static HCURSOR current = nullptr;
  return current;
}

bool StandardShape(const std::string& name, Qt::CursorShape& shape) {
  static const std::map<std::string, Qt::CursorShape> shapes = {
      {"arrow", Qt::ArrowCursor},    {"cross", Qt::CrossCursor},      {"wait", Qt::WaitCursor},
      {"ibeam", Qt::IBeamCursor},    {"hand", Qt::PointingHandCursor}, {"sizeall", Qt::SizeAllCursor},
      {"no", Qt::ForbiddenCursor},   {"uparrow", Qt::UpArrowCursor},  {"sizewe", Qt::SizeHorCursor},
      {"sizens", Qt::SizeVerCursor}, {"drag", Qt::DragCopyCursor},    {"openhand", Qt::OpenHandCursor}};
  auto it = shapes.find(name);
  if (it == shapes.end()) return false;
  shape = it->second;
  return true;
}

HCURSOR Remember(UINT key, QCursor cursor) {
  auto& slot = Cursors()[key];
  // An existing entry is kept, so repeated loads return the same handle.
  if (!slot) slot = std::make_unique<ZorvCursor>(ZorvCursor{std::move(cursor)});
  return reinterpret_cast<HCURSOR>(slot.get());
}

// Compares addresses only, so an unknown handle yields null without being dereferenced.
const QCursor* CursorOf(HCURSOR h) {
  for (auto& [id, c] : Cursors())
    if (reinterpret_cast<HCURSOR>(c.get()) == h) return &c->cursor;
  return nullptr;
}
}  // namespace

HCURSOR AfxLoadCursor(UINT nIDResource) {
  // Only successful loads are cached; a failed one is tried again at the next call.
  if (auto it = Cursors().find(nIDResource); it != Cursors().end()) return reinterpret_cast<HCURSOR>(it->second.get());
  const ZorvCursorTemplate* tmpl = AfxFindCursorTemplate(nIDResource);
  if (!tmpl) return nullptr;
  // Qt needs its application object before pixmaps and cursors are made.
  AfxEnsureUiApplication();
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (!tmpl->standard.empty()) {
    if (!StandardShape(tmpl->standard, shape)) return nullptr;
    return Remember(nIDResource, QCursor(shape));
  }
  QPixmap pixmap(QString::fromStdString(tmpl->file));
  if (pixmap.isNull()) return nullptr;
  return Remember(nIDResource, QCursor(pixmap, tmpl->hotX, tmpl->hotY));
}

HCURSOR LoadCursor(HINSTANCE hInstance, LPCTSTR lpCursorName) {
  const ULONG_PTR id = reinterpret_cast<ULONG_PTR>(lpCursorName);
  if (id >> 16) return nullptr;
  if (hInstance) return AfxLoadCursor(static_cast<UINT>(id));
  // The system's cursors (kept under ids above the 16-bit resource range).
  static const std::map<ULONG_PTR, const char*> standard = {
      {32512, "arrow"}, {32513, "ibeam"}, {32514, "wait"},   {32515, "cross"},  {32516, "uparrow"},
      {32646, "sizeall"}, {32644, "sizewe"}, {32645, "sizens"}, {32648, "no"}, {32649, "hand"}};
  auto it = standard.find(id);
  // Numbers that are not system cursors are tried as resources, even without an instance.
  if (it == standard.end()) return AfxLoadCursor(static_cast<UINT>(id));
  Qt::CursorShape shape = Qt::ArrowCursor;
  StandardShape(it->second, shape);
  AfxEnsureUiApplication();
  // The offset keeps system cursors apart from resources of the same number: 32512 (0x7F00) is
  // stored under 0x17F00.
  return Remember(0x10000u + static_cast<UINT>(id), QCursor(shape));
}

HCURSOR SetCursor(HCURSOR hCursor) {
  HCURSOR old = Current();
  Current() = hCursor;
  // Before the Qt application exists, the handle is only remembered for GetCursor.
  if (!QGuiApplication::instance()) return old;
  const QCursor* cursor = CursorOf(hCursor);
  if (cursor) {
    // Qt stacks override cursors. Changing the top one keeps the stack from growing with each
    // call; a null or unknown handle empties it.
    if (QGuiApplication::overrideCursor())
      QGuiApplication::changeOverrideCursor(*cursor);
    else
      QGuiApplication::setOverrideCursor(*cursor);
  } else {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  }
  return old;
}

HCURSOR GetCursor() { return Current(); }

ULONG_PTR SetClassLongPtr(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  CWnd* wnd = CWnd::FromHandle(hWnd);
  if (!wnd || !wnd->GetQWidget() || nIndex != GCLP_HCURSOR) return 0;
  QWidget* w = wnd->GetQWidget();
  // A widget whose cursor was never set has no such property, which reads as 0.
  const ULONG_PTR old = w->property("zorvCursor").toULongLong();
  w->setProperty("zorvCursor", QVariant::fromValue<qulonglong>(static_cast<ULONG_PTR>(dwNewLong)));
  // The change applies to this one widget, not to a window class. An unknown or null handle makes
  // it fall back to its parent's cursor.
  if (const QCursor* cursor = CursorOf(reinterpret_cast<HCURSOR>(dwNewLong)))
    w->setCursor(*cursor);
  else
    w->unsetCursor();
  return old;
}

ULONG_PTR GetClassLongPtr(HWND hWnd, int nIndex) {
  CWnd* wnd = CWnd::FromHandle(hWnd);
  if (!wnd || !wnd->GetQWidget() || nIndex != GCLP_HCURSOR) return 0;
  return wnd->GetQWidget()->property("zorvCursor").toULongLong();
}
