// The common dialogs over the desktop's file, colour and font dialogs.
#include "platform/ui/commdlg.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGridLayout>
#include <QLineEdit>

#include <cstring>

#include "platform/ui/qt_bridge.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"

// Runs the file, colour and font choices in one of two ways. With a test responder installed or no
// desktop, DoModal goes to CDialog::DoModal, where a script sets a pending choice and OnOK commits
// it; otherwise a Qt dialog is shown and its answer is written straight into the result fields.
// DoModal first seeds the pending choice from those fields, so they hold the starting values
// before the call and the answer after it. For files both ways meet in StoreResult, followed by
// OnFileNameOK, which can refuse the name and keep the dialog open.
IMPLEMENT_DYNAMIC(CFileDialog, CDialog)
IMPLEMENT_DYNAMIC(CColorDialog, CDialog)
IMPLEMENT_DYNAMIC(CFontDialog, CDialog)

namespace {

// Paths written the Windows way ("c:\a\b") use '/' inside the program.
CString Slashes(CString path) {
  path.Replace('\\', '/');
  return path;
}

// Cuts the text to size - 1 bytes and ends it with a zero, so a 300-byte path put into the
// 260-byte title buffer keeps 259 bytes. A null buffer or zero size is left untouched.
void CopyTo(char* buffer, size_t size, const CString& text) {
  if (!buffer || size == 0) return;
  size_t n = static_cast<size_t>(text.GetLength());
  if (n >= size) n = size - 1;
  std::memcpy(buffer, text.GetString(), n);
  buffer[n] = 0;
}

// Gives -1 when there is no slash, so callers can use Mid(slash + 1) and get the whole string for
// a bare name.
int LastSlash(const CString& path) { return path.ReverseFind('/'); }

bool ScriptedOrHeadless() { return CTestResponder::Current() != nullptr || AfxIsHeadless(); }

}  // namespace

// ------------------------------------------------------------------ CFileDialog

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd, DWORD, BOOL)
    : CDialog(0, pParentWnd), m_bOpenFileDialog(bOpenFileDialog) {
  m_bAllowEmptyTemplate = true;
  m_strFilter = lpszFilter ? lpszFilter : "";
  m_strDefExt = lpszDefExt ? lpszDefExt : "";
  m_ofn.lStructSize = sizeof(OPENFILENAME);
  m_ofn.Flags = dwFlags | OFN_EXPLORER;
  // Points into m_strFilter's own buffer, so it holds only while that string is left unchanged.
  // RunDesktopDialog reads the filters through this pointer.
  m_ofn.lpstrFilter = m_strFilter.IsEmpty() ? nullptr : m_strFilter.GetString();
  m_ofn.nFilterIndex = 1;
  // Exposes the member buffer that DoModal reads the initial name from and StoreResult writes the
  // answer into.
  m_ofn.lpstrFile = m_szFileName;
  m_ofn.nMaxFile = sizeof m_szFileName;
  m_ofn.lpstrFileTitle = m_szFileTitle;
  m_ofn.nMaxFileTitle = sizeof m_szFileTitle;
  m_ofn.lpstrDefExt = m_strDefExt.IsEmpty() ? nullptr : m_strDefExt.GetString();
  if (lpszFileName) CopyTo(m_szFileName, sizeof m_szFileName, CString(lpszFileName));
}

CFileDialog::~CFileDialog() = default;

// Splits at each bar and pairs the pieces. "Text (*.txt)|*.txt|All Files (*.*)|*.*||" gives five
// pieces, the last one empty, and so two pairs; a piece left without a partner is dropped.
std::vector<std::pair<CString, CString>> CFileDialog::ParseFilter(LPCTSTR lpszFilter) {
  std::vector<std::pair<CString, CString>> out;
  if (!lpszFilter) return out;
  std::vector<CString> parts;
  CString part;
  for (const char* p = lpszFilter; *p; ++p) {
    if (*p == '|') {
      parts.push_back(part);
      part.Empty();
    } else {
      part += *p;
    }
  }
  // Keeps the last piece of a string that does not end in a bar: "A|*.a" still gives one pair.
  if (!part.IsEmpty()) parts.push_back(part);
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].IsEmpty() && parts[i + 1].IsEmpty()) break;  // the "||" end
    out.emplace_back(parts[i], parts[i + 1]);
  }
  return out;
}

CString CFileDialog::WithDefaultExt(const CString& path) const {
  if (m_strDefExt.IsEmpty() || path.IsEmpty()) return path;
  const int slash = LastSlash(path);
  const int dot = path.ReverseFind('.');
  // The dot counts only in the name, not in a folder: "dir.d/file" has its dot at 3 and its slash
  // at 5, so it takes the extension. With neither, both are -1 and the extension is added too.
  if (dot > slash) return path;
  return path + "." + m_strDefExt;
}

// Must run before OnFileNameOK, so that an override sees the finished name through GetPathName.
// After a refusal the next attempt replaces these results. An empty list clears m_results but
// leaves the name buffer as it was.
void CFileDialog::StoreResult(const std::vector<CString>& paths) {
  m_results.clear();
  for (const CString& p : paths) m_results.push_back(WithDefaultExt(Slashes(p)));
  if (m_results.empty()) return;
  const CString& first = m_results.front();
  if ((m_ofn.Flags & OFN_ALLOWMULTISELECT) && m_results.size() > 1) {
    // The folder, then the names, each ended by a zero, as the desktop gives them.
    CString folder = first.Left(LastSlash(first));
    // A std::string is used because the list carries zeros inside it. "/d/a.txt" and "/d/b.txt"
    // become "/d", "a.txt", "b.txt", each with its zero; the folder is taken from the first path
    // alone, so the names are expected to share it.
    std::string buffer(folder.GetString());
    buffer.push_back('\0');
    for (const CString& p : m_results) {
      buffer += p.Mid(LastSlash(p) + 1).GetString();
      buffer.push_back('\0');
    }
    // At most 4095 bytes are copied, leaving room for the closing zero. When the whole list fits,
    // that zero follows the last name's own and makes the double zero that ends the list.
    const size_t n = buffer.size() < sizeof m_szFileName - 1 ? buffer.size() : sizeof m_szFileName - 1;
    std::memcpy(m_szFileName, buffer.data(), n);
    m_szFileName[n] = 0;
  } else {
    CopyTo(m_szFileName, sizeof m_szFileName, first);
  }
  const int slash = LastSlash(first);
  const int dot = first.ReverseFind('.');
  // Offsets into the first path: "/d/a.txt" gives 3 for the name and 5 for the extension. The name
  // offset also suits the multiple layout, where the folder's zero takes the place of the slash.
  // Without an extension the second offset is the path's length.
  m_ofn.nFileOffset = static_cast<WORD>(slash + 1);
  m_ofn.nFileExtension = static_cast<WORD>(dot > slash ? dot + 1 : first.GetLength());
  CopyTo(m_szFileTitle, sizeof m_szFileTitle, first.Mid(slash + 1));
}

CString CFileDialog::GetPathName() const {
  // The stored results win, as they hold full paths even when the buffer holds a folder and names.
  // Before there is a result, the initial name is returned.
  if (!m_results.empty()) return m_results.front();
  return CString(m_szFileName);
}

CString CFileDialog::GetFileName() const {
  CString path = GetPathName();
  return path.Mid(LastSlash(path) + 1);
}

CString CFileDialog::GetFileExt() const {
  CString name = GetFileName();
  // Only the last dot splits the name: "a.tar.gz" has the extension "gz" here and the title
  // "a.tar" in GetFileTitle.
  const int dot = name.ReverseFind('.');
  return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
  CString name = GetFileName();
  const int dot = name.ReverseFind('.');
  return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const {
  // Follows the current path first, so overrides of the notifications see the folder being browsed
  // and not the last stored result.
  CString path = m_current.IsEmpty() ? GetPathName() : m_current;
  const int slash = LastSlash(path);
  return slash < 0 ? CString() : path.Left(slash);
}

POSITION CFileDialog::GetStartPosition() const {
  // A POSITION here is the index plus one dressed as a pointer, which leaves null free to mean the
  // end.
  return m_results.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<INT_PTR>(1));
}

CString CFileDialog::GetNextPathName(POSITION& pos) const {
  // A null position wraps to a huge index, but the test below returns before it is used.
  const size_t index = static_cast<size_t>(reinterpret_cast<INT_PTR>(pos)) - 1;
  if (!pos || index >= m_results.size()) {
    pos = nullptr;
    return CString();
  }
  // With three results the positions run 1, 2, 3 and then null, which ends the caller's loop.
  pos = index + 1 < m_results.size() ? reinterpret_cast<POSITION>(static_cast<INT_PTR>(index + 2)) : nullptr;
  return m_results[index];
}

void CFileDialog::OnFileNameChange() {}
void CFileDialog::OnFolderChange() {}
void CFileDialog::OnTypeChange() {}
// FALSE accepts the name, so a dialog without an override closes at the first valid answer.
BOOL CFileDialog::OnFileNameOK() { return FALSE; }

void CFileDialog::SetChosenPath(LPCTSTR lpszPath) { SetChosenPaths({CString(lpszPath)}); }

void CFileDialog::SetChosenPaths(const std::vector<CString>& paths) {
  m_chosen.clear();
  for (const CString& p : paths) m_chosen.push_back(Slashes(p));
  // The old folder has to be read before m_current changes, or the comparison below could never
  // differ. Both notifications run with the new path in place, the folder's first. Of several
  // paths the first one becomes the current path.
  const CString folderBefore = GetFolderPath();
  m_current = m_chosen.empty() ? CString() : m_chosen.front();
  if (GetFolderPath() != folderBefore) OnFolderChange();
  OnFileNameChange();
}

void CFileDialog::SelectFilter(DWORD nIndex) {
  // Stored before the notification, so that OnTypeChange reads the new index.
  m_ofn.nFilterIndex = nIndex;
  OnTypeChange();
}

void CFileDialog::SetFileNameText(LPCTSTR lpszName) {
  const CString name = Slashes(CString(lpszName ? lpszName : ""));
  const int slash = LastSlash(m_current);
  // With "/d/a.txt" current, "b.bmp" gives "/d/b.bmp". An empty name leaves just the folder and no
  // chosen file, so OnOK then keeps the dialog open.
  m_current = (slash < 0 ? CString() : m_current.Left(slash + 1)) + name;
  m_chosen.clear();
  if (!name.IsEmpty()) m_chosen.push_back(m_current);
  // The pointer is set only while RunDesktopDialog loops over its box; in a scripted run this step
  // is skipped.
  if (auto* box = static_cast<QFileDialog*>(m_pDesktopBox)) box->selectFile(ToQ(name));
}

void CFileDialog::OnOK() {
  // The scripted answer: the chosen names, checked by OnFileNameOK.
  if (m_chosen.empty()) return;  // no name: the dialog stays open
  // The order matters: the result is stored for OnFileNameOK to judge, and the extra controls are
  // read only once the name is accepted. Either refusal returns without EndDialog.
  StoreResult(m_chosen);
  if (OnFileNameOK()) return;
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

INT_PTR CFileDialog::DoModal() {
  // Worked out on each run because callers fill m_ofn after construction, when the base was given
  // template 0. Only a template named by an integer id is taken.
  m_nIDTemplate = 0;
  if ((m_ofn.Flags & OFN_ENABLETEMPLATE) && m_ofn.lpTemplateName && IS_INTRESOURCE(m_ofn.lpTemplateName))
    m_nIDTemplate = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(m_ofn.lpTemplateName));
  m_current = Slashes(CString(m_szFileName));
  m_chosen.clear();
  // Results of an earlier run must go, since GetPathName would prefer them to the initial name.
  m_results.clear();
  if (ScriptedOrHeadless()) return CDialog::DoModal();
  return RunDesktopDialog();
}

INT_PTR CFileDialog::RunDesktopDialog() {
  QWidget* parent = m_pParentWndForDialog ? m_pParentWndForDialog->GetQWidget() : nullptr;
  QFileDialog box(parent);
  // Qt's own dialog is needed: the code below adds a row to its grid layout and looks up its name
  // box, which a native dialog does not offer.
  box.setOption(QFileDialog::DontUseNativeDialog, true);
  box.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  if (m_bOpenFileDialog)
    box.setFileMode((m_ofn.Flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  else
    box.setFileMode(QFileDialog::AnyFile);
  if (!(m_ofn.Flags & OFN_OVERWRITEPROMPT)) box.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (m_ofn.lpstrTitle) box.setWindowTitle(ToQ(m_ofn.lpstrTitle));
  // The filters, with their patterns shown as Qt expects them.
  QStringList filters;
  for (const auto& [description, patterns] : ParseFilter(m_ofn.lpstrFilter)) {
    // Qt separates patterns by spaces and reads them from the parentheses. "Images" with
    // "*.jpg;*.png" becomes "Images (*.jpg *.png)"; "Text (*.txt)" already shows its pattern and
    // stays as it is.
    QString pats = ToQ(patterns).replace(QLatin1Char(';'), QLatin1Char(' '));
    QString desc = ToQ(description).trimmed();
    if (!desc.endsWith(QLatin1Char(')'))) desc += QStringLiteral(" (") + pats + QLatin1Char(')');
    else if (!desc.contains(pats)) desc = desc + QStringLiteral(" (") + pats + QLatin1Char(')');
    filters << desc;
  }
  if (!filters.isEmpty()) {
    box.setNameFilters(filters);
    // The index is 1-based, so 0 becomes -1 and selects no filter.
    const int index = static_cast<int>(m_ofn.nFilterIndex) - 1;
    if (index >= 0 && index < filters.size()) box.selectNameFilter(filters[index]);
  }
  // The initial folder and name; a name with wildcards only names the folder.
  CString initial = m_current;
  // An explicit initial folder wins over the one in the name. Without it, "/d/a.txt" is split into
  // the folder "/d" and the name "a.txt".
  CString folder = m_ofn.lpstrInitialDir ? Slashes(CString(m_ofn.lpstrInitialDir)) : CString();
  const int slash = LastSlash(initial);
  if (slash >= 0) {
    if (folder.IsEmpty()) folder = initial.Left(slash);
    initial = initial.Mid(slash + 1);
  }
  if (!folder.IsEmpty()) box.setDirectory(ToQ(folder));
  if (!initial.IsEmpty() && initial.Find('*') < 0 && initial.Find('?') < 0) box.selectFile(ToQ(initial));
  if (!m_strDefExt.IsEmpty()) box.setDefaultSuffix(ToQ(m_strDefExt));

  // The extra controls stand below the file list.
  bool hasExtra = false;
  if (m_nIDTemplate && CreateFromTemplate(m_pParentWndForDialog, true)) {
    hasExtra = true;
    // The template's window has to become a plain child to stand in the grid. Changing the flags
    // hides a widget, hence the show() below.
    m_pWidget->setWindowFlags(Qt::Widget);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
      grid->addWidget(m_pWidget, grid->rowCount(), 0, 1, grid->columnCount());
    m_pWidget->show();
  }
  QObject::connect(&box, &QFileDialog::currentChanged, [this](const QString& path) {
    m_current = FromQ(path);
    OnFileNameChange();
  });
  QObject::connect(&box, &QFileDialog::directoryEntered, [this](const QString& folder) {
    // The current path moves into the folder entered, keeping its name.
    const int slash = LastSlash(m_current);
    CString name = slash < 0 ? m_current : m_current.Mid(slash + 1);
    m_current = FromQ(folder);
    // The root folder already ends in a slash; others need one before the name.
    if (m_current.Right(1) != "/") m_current += "/";
    m_current += name;
    OnFolderChange();
  });
  QObject::connect(&box, &QFileDialog::filterSelected, [this, &box, filters](const QString& filter) {
    // A filter that is not in the list gives -1 + 1 = 0, the value for no filter.
    m_ofn.nFilterIndex = static_cast<DWORD>(filters.indexOf(filter) + 1);
    // The name as typed is the current one.
    if (auto* edit = box.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      const QString typed = edit->text();
      // Quotes mark several typed names, which cannot be turned into one path, so the current path
      // is then kept.
      if (!typed.isEmpty() && !typed.contains(QLatin1Char('"')))
        m_current = FromQ(box.directory().absoluteFilePath(typed));
    }
    OnTypeChange();
    // OnTypeChange may have changed the default extension.
    box.setDefaultSuffix(ToQ(m_strDefExt));
  });
  INT_PTR result = IDCANCEL;
  m_pDesktopBox = &box;
  // A refused name goes round again with the same box, so its folder and selection remain. Leaving
  // the loop any other way than by an accepted answer keeps IDCANCEL.
  while (box.exec() == QDialog::Accepted) {
    std::vector<CString> paths;
    for (const QString& f : box.selectedFiles()) paths.push_back(FromQ(f));
    StoreResult(paths);
    if (OnFileNameOK()) continue;
    if (hasExtra && !UpdateData(TRUE)) continue;
    result = IDOK;
    break;
  }
  // Cleared while the box still exists, so that a later SetFileNameText cannot reach a destroyed
  // dialog.
  m_pDesktopBox = nullptr;
  EndDialog(static_cast<int>(result));
  if (hasExtra) {
    // The box owns the widget now; take it back so that it goes with us.
    m_pWidget->setParent(nullptr);
    DestroyModalWindow();
  }
  return result;
}

// ------------------------------------------------------------------ CColorDialog

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd) : CDialog(0, pParentWnd) {
  m_bAllowEmptyTemplate = true;
  m_cc.lStructSize = sizeof(CHOOSECOLOR);
  m_cc.rgbResult = clrInit;
  m_cc.lpCustColors = GetSavedCustomColors();
  // An initial colour of 0 does not set the flag, but DoModal then starts from 0 as well, so black
  // works either way.
  m_cc.Flags = dwFlags | (clrInit ? CC_RGBINIT : 0);
}

COLORREF* CColorDialog::GetSavedCustomColors() {
  // One array serves every dialog whose lpCustColors is left alone, so colours kept by one
  // accepted dialog appear in the next.
  static COLORREF colors[16] = {
      RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
      RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
      RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
      RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)};
  return colors;
}

void CColorDialog::OnOK() {
  // Reached in scripted runs; the Qt path writes rgbResult itself.
  m_cc.rgbResult = m_current;
  EndDialog(IDOK);
}

INT_PTR CColorDialog::DoModal() {
  m_current = (m_cc.Flags & CC_RGBINIT) ? m_cc.rgbResult : 0;
  if (ScriptedOrHeadless()) return CDialog::DoModal();
  QWidget* parent = m_pParentWndForDialog ? m_pParentWndForDialog->GetQWidget() : nullptr;
  QColorDialog box(QColor(GetRValue(m_current), GetGValue(m_current), GetBValue(m_current)), parent);
  COLORREF* custom = m_cc.lpCustColors ? m_cc.lpCustColors : GetSavedCustomColors();
  // Qt keeps its custom colours for the whole program, so they are loaded from this dialog's array
  // before each showing.
  for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
    QColorDialog::setCustomColor(i, QColor(GetRValue(custom[i]), GetGValue(custom[i]), GetBValue(custom[i])));
  // Leaves before anything is copied back: the result and the custom array keep their old values.
  if (box.exec() != QDialog::Accepted) return IDCANCEL;
  for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i) {
    QColor c = QColorDialog::customColor(i);
    custom[i] = RGB(c.red(), c.green(), c.blue());
  }
  QColor c = box.selectedColor();
  m_cc.rgbResult = RGB(c.red(), c.green(), c.blue());
  return IDOK;
}

// ------------------------------------------------------------------ CFontDialog

namespace {
// Screen fonts at 96 pixels per inch, as the desktop measures them.
int PixelHeightOf(int pointTenths) { return -((pointTenths * 96 + 360) / 720); }
// Takes either sign of height. The half divisor rounds to the nearest value in both directions,
// but whole pixels lose detail: 120 tenths give -16 and come back as 120, while 100 tenths give
// -13 and come back as 98.
int PointTenthsOf(LONG height) {
  const LONG h = height < 0 ? -height : height;
  return static_cast<int>((h * 720 + 48) / 96);
}
}  // namespace

CFontDialog::CFontDialog(LPLOGFONT lplfInitial, DWORD dwFlags, CDC*, CWnd* pParentWnd) : CDialog(0, pParentWnd) {
  m_bAllowEmptyTemplate = true;
  m_cf.lStructSize = sizeof(CHOOSEFONT);
  m_cf.lpLogFont = &m_lf;
  m_cf.Flags = dwFlags;
  if (lplfInitial) {
    // A copy is taken and the caller's structure is not written to; the answer is fetched with
    // GetCurrentFont.
    m_lf = *lplfInitial;
    m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
    // A height of 0 gives size 0, and DoModal then leaves Qt's default size in place.
    m_cf.iPointSize = PointTenthsOf(m_lf.lfHeight);
  }
}

void CFontDialog::SetCurrentFont(const LOGFONT& lf, int nPointSizeTenths) {
  m_currentLf = lf;
  m_currentSize = nPointSizeTenths;
}

void CFontDialog::OnOK() {
  m_lf = m_currentLf;
  m_cf.iPointSize = m_currentSize;
  // A script may give just the point size; the height is then derived from it. A height that is
  // already set is kept.
  if (m_lf.lfHeight == 0) m_lf.lfHeight = PixelHeightOf(m_currentSize);
  EndDialog(IDOK);
}

void CFontDialog::GetCurrentFont(LPLOGFONT lplf) const {
  // Gives the committed font, not one pending from SetCurrentFont.
  if (lplf) *lplf = m_lf;
}

INT_PTR CFontDialog::DoModal() {
  m_currentLf = m_lf;
  m_currentSize = m_cf.iPointSize;
  if (ScriptedOrHeadless()) return CDialog::DoModal();
  QWidget* parent = m_pParentWndForDialog ? m_pParentWndForDialog->GetQWidget() : nullptr;
  QFont initial;
  if (m_cf.Flags & CF_INITTOLOGFONTSTRUCT) {
    if (m_lf.lfFaceName[0]) initial.setFamily(QString::fromUtf8(m_lf.lfFaceName));
    if (m_cf.iPointSize > 0) initial.setPointSizeF(m_cf.iPointSize / 10.0);
    initial.setBold(m_lf.lfWeight >= 700);
    initial.setItalic(m_lf.lfItalic != 0);
  }
  QFontDialog box(initial, parent);
  QFontDialog::FontDialogOptions options = QFontDialog::DontUseNativeDialog;
  if (m_cf.Flags & CF_TTONLY) options |= QFontDialog::ScalableFonts;
  box.setOptions(options);
  if (box.exec() != QDialog::Accepted) return IDCANCEL;
  const QFont f = box.selectedFont();
  // Starts from zeros so that fields not set below do not keep values of the initial font.
  m_lf = LOGFONT{};
  CopyTo(m_lf.lfFaceName, sizeof m_lf.lfFaceName, FromQ(f.family()));
  // Rounded to the nearest tenth, and set first because the height is computed from it: 10.5
  // points give 105 and a height of -14.
  m_cf.iPointSize = static_cast<INT>(f.pointSizeF() * 10.0 + 0.5);
  m_lf.lfHeight = PixelHeightOf(m_cf.iPointSize);
  // Weights are reduced to two values that agree with the 700 limit in IsBold.
  m_lf.lfWeight = f.bold() ? 700 : 400;
  m_lf.lfItalic = f.italic() ? 1 : 0;
  m_lf.lfUnderline = f.underline() ? 1 : 0;
  m_lf.lfStrikeOut = f.strikeOut() ? 1 : 0;
  m_lf.lfCharSet = DEFAULT_CHARSET;
  return IDOK;
}
