// The clipboard over QClipboard, and global memory blocks.
#include "platform/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/uiapp.h"

namespace {

// Provides global memory blocks and a Windows-style clipboard on top of QClipboard. A handle is
// the address of a Block and is looked up in a shared set before use. Emptying, setting and
// getting data work only between OpenClipboard and CloseClipboard. SetClipboardData copies a block
// into Qt's MIME data and frees it, while GetClipboardData makes a new block that lasts until the
// clipboard is closed or emptied. Formats other than text travel under a MIME type made from their
// registered name.
struct Block {
  std::vector<char> bytes;
  int locks = 0;
};

struct Memory {
  std::mutex mutex;
  std::set<Block*> blocks;
};

Memory& TheMemory() {
  static Memory memory;
  return memory;
}

// The address is only compared with the set, not followed, so an unknown or already freed handle
// gives null.
Block* BlockOf(HGLOBAL h) {
  std::lock_guard lock(TheMemory().mutex);
  auto* b = static_cast<Block*>(h);
  return TheMemory().blocks.count(b) ? b : nullptr;
}

// The largest block handed out; anything above is refused as Windows would.
constexpr SIZE_T kMaxBlock = SIZE_T(1) << 31;

struct Clipboard {
  bool open = false;
  std::map<UINT, std::string> registered;  // id -> name
  UINT nextFormat = 0xC000;
  std::vector<HGLOBAL> handedOut;          // blocks of GetClipboardData, freed at close
};

Clipboard& TheClipboard() {
  static Clipboard clipboard;
  return clipboard;
}

// A format registered as "My Format/1" becomes application/x-zorv-My_Format_1. An id that was not
// registered gives an empty string, which callers treat as failure.
QString MimeOf(UINT format) {
  auto it = TheClipboard().registered.find(format);
  if (it == TheClipboard().registered.end()) return QString();
  // Names become part of a MIME type: letters, digits and a few marks only.
  std::string name;
  for (char ch : it->second) {
    // isalnum is undefined for negative values, which a plain char can hold.
    const unsigned char u = static_cast<unsigned char>(ch);
    name += (std::isalnum(u) || ch == '-' || ch == '.' || ch == '_') ? ch : '_';
  }
  return QStringLiteral("application/x-zorv-") + QString::fromStdString(name);
}

void FreeHandedOut() {
  for (HGLOBAL h : TheClipboard().handedOut) GlobalFree(h);
  TheClipboard().handedOut.clear();
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  if (dwBytes > kMaxBlock) return nullptr;
  auto* block = new (std::nothrow) Block;
  if (!block) return nullptr;
  try {
    // A request for zero bytes gets one, so that GlobalLock has a real address to return;
    // GlobalSize then reports 1.
    block->bytes.assign(dwBytes ? dwBytes : 1, 0);
  } catch (const std::bad_alloc&) {
    delete block;
    return nullptr;
  }
  (void)uFlags;  // blocks are always zero-filled
  std::lock_guard lock(TheMemory().mutex);
  TheMemory().blocks.insert(block);
  return block;
}

// The address stays good until GlobalFree, since a block's bytes are not resized after allocation.
LPVOID GlobalLock(HGLOBAL hMem) {
  Block* b = BlockOf(hMem);
  if (!b) return nullptr;
  ++b->locks;
  return b->bytes.data();
}

// TRUE means that locks remain: after two GlobalLock calls the first unlock gives TRUE and the
// second FALSE. An unknown or unlocked block also gives FALSE.
BOOL GlobalUnlock(HGLOBAL hMem) {
  Block* b = BlockOf(hMem);
  if (!b || b->locks == 0) return FALSE;
  --b->locks;
  return b->locks > 0;
}

SIZE_T GlobalSize(HGLOBAL hMem) {
  Block* b = BlockOf(hMem);
  return b ? b->bytes.size() : 0;
}

// Null means success; a handle that is not in the set comes back unchanged, as on a second free.
// The lock count is not consulted, so a locked block is freed too.
HGLOBAL GlobalFree(HGLOBAL hMem) {
  if (!hMem) return nullptr;
  std::lock_guard lock(TheMemory().mutex);
  auto* b = static_cast<Block*>(hMem);
  if (!TheMemory().blocks.erase(b)) return hMem;
  delete b;
  return nullptr;
}

BOOL OpenClipboard(HWND) {
  AfxEnsureUiApplication();
  // The flag belongs to this process and does not nest: a second open fails until CloseClipboard.
  if (TheClipboard().open) return FALSE;
  TheClipboard().open = true;
  return TRUE;
}

BOOL CloseClipboard() {
  if (!TheClipboard().open) return FALSE;
  TheClipboard().open = false;
  FreeHandedOut();
  return TRUE;
}

BOOL EmptyClipboard() {
  if (!TheClipboard().open) return FALSE;
  // Blocks got from GetClipboardData earlier in this session become invalid here, not just at
  // close.
  FreeHandedOut();
  QGuiApplication::clipboard()->clear();
  return TRUE;
}

// On failure the caller still owns the block. On success it has been freed, so the returned handle
// only signals success and must not be locked or freed.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem) {
  if (!TheClipboard().open) return nullptr;
  Block* b = BlockOf(hMem);
  if (!b) return nullptr;
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Keep what is there already in other formats.
  auto* data = new QMimeData;
  // setMimeData replaces the whole content, so the other formats have to be carried over.
  if (const QMimeData* old = clipboard->mimeData())
    for (const QString& f : old->formats()) data->setData(f, old->data(f));
  if (uFormat == CF_TEXT) {
    // The text ends at its first zero byte.
    const size_t n = strnlen(b->bytes.data(), b->bytes.size());
    data->setText(QString::fromUtf8(b->bytes.data(), static_cast<qsizetype>(n)));
  } else {
    const QString mime = MimeOf(uFormat);
    if (mime.isEmpty()) {
      // Qt takes ownership only in setMimeData, so this early exit must delete the object itself.
      delete data;
      return nullptr;
    }
    data->setData(mime, QByteArray(b->bytes.data(), static_cast<qsizetype>(b->bytes.size())));
  }
  clipboard->setMimeData(data);
  // The block now belongs to the clipboard, which keeps a copy.
  GlobalFree(hMem);
  return hMem;
}

// The clipboard owns the returned block; a caller copies what it needs before closing.
HANDLE GetClipboardData(UINT uFormat) {
  if (!TheClipboard().open) return nullptr;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return nullptr;
  QByteArray bytes;
  if (uFormat == CF_TEXT) {
    if (!data->hasText()) return nullptr;
    bytes = data->text().toUtf8();
    // Callers read the text as a C string: "abc" yields a block of four bytes.
    bytes.append('\0');
  } else {
    const QString mime = MimeOf(uFormat);
    if (mime.isEmpty() || !data->hasFormat(mime)) return nullptr;
    bytes = data->data(mime);
  }
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes.size()));
  if (!h) return nullptr;
  std::memcpy(GlobalLock(h), bytes.constData(), static_cast<size_t>(bytes.size()));
  GlobalUnlock(h);
  TheClipboard().handedOut.push_back(h);
  return h;
}

// Needs no OpenClipboard, unlike reading the data.
BOOL IsClipboardFormatAvailable(UINT format) {
  AfxEnsureUiApplication();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return FALSE;
  if (format == CF_TEXT) return data->hasText();
  const QString mime = MimeOf(format);
  return !mime.isEmpty() && data->hasFormat(mime);
}

// The same name, compared exactly, gives the same id again; new names count up from 0xC000. Zero
// means a null or empty name.
UINT RegisterClipboardFormat(LPCTSTR lpszFormat) {
  if (!lpszFormat || !*lpszFormat) return 0;
  Clipboard& c = TheClipboard();
  for (auto& [id, name] : c.registered)
    if (name == lpszFormat) return id;
  const UINT id = c.nextFormat++;
  c.registered[id] = lpszFormat;
  return id;
}
