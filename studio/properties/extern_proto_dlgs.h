// The file-open dialog that picks a PROTO of another world file as the url
// of an EXTERNPROTO declaration: below the file list a tree shows, for
// every world file of the folder being browsed that declares protos, a file
// item with one item per proto.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/treectrl.h"

class CVrmlDoc;
struct NMHDR;

class CExternProtoSelectDlg : public CFileDialog {
  DECLARE_DYNAMIC(CExternProtoSelectDlg)
 public:
  CExternProtoSelectDlg(CVrmlDoc* document, BOOL bOpen, LPCTSTR defaultExt, LPCTSTR fileName, DWORD flags,
                        LPCTSTR filter, CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;
  void OnFolderChange() override;
  void OnFileNameChange() override;
  void OnTreeSelChanged(NMHDR* pNMHDR, LRESULT* pResult);

  // The folder of the current path, "/" and the chosen reference (file, or
  // file "#" proto); empty when nothing is chosen.
  void GetExternProtoUrl(CString& url) const;
  // Lists the folder of the path into the tree (nothing when it is the path
  // listed last); with preselect the item the initial text names is chosen.
  void ListFolder(const CString& path, bool preselect);
  const CString& GetChosenReference() const { return m_strChosen; }

  DECLARE_MESSAGE_MAP()

 private:
  void ShowChosen();

  CVrmlDoc* m_pDoc;
  CImageList m_images;
  std::vector<std::unique_ptr<CString>> m_references;
  CString m_strChosen;
  CString m_strLastPath;
  CString m_strInitial;
  std::map<CString, void*> m_fileItems;
  bool m_bSelfSelect = false;
};

// The Proto Generation Wizard's file dialog: the protos of the folder's
// world files in a tree, from which the user collects the protos to bring
// into the scene (as full-path "file#proto" references).
class CProtoWizDlg : public CFileDialog {
  DECLARE_DYNAMIC(CProtoWizDlg)
 public:
  CProtoWizDlg(CVrmlDoc* document, BOOL bOpen, LPCTSTR defaultExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
               CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  BOOL OnNotify(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) override;
  void OnFolderChange() override;
  void OnFileNameChange() override;

  // Lists the folder of the path (nothing when it is the path listed last).
  void ListFolder(const CString& path);
  void OnTreeSelChanged();
  void OnTreeDoubleClick();
  void OnAddToList();
  void OnRemove();
  void OnWizardOK();
  void OnWizardCancel();

  const CString& GetCurrentEntry() const { return m_strCurrent; }
  const std::vector<CString>& GetCollected() const { return m_collected; }
  bool IsAccepted() const { return m_bAccepted; }

  // "Create All Field Values": set before the dialog opens, read after it.
  BOOL m_bCreateAllFieldValues = FALSE;

 private:
  void ShowEntry(const CString& entry, HTREEITEM item);
  bool IsCollected(const CString& entry) const;
  void RefillList();
  void SetMark(const CString& entry, bool marked);
  void UpdateAddButton();

  CVrmlDoc* m_pDoc;
  CImageList m_images;
  std::vector<std::unique_ptr<CString>> m_references;
  CString m_strCurrent;
  HTREEITEM m_currentItem = nullptr;
  CString m_strLastPath;
  CString m_strInitial;
  std::vector<CString> m_collected;
  std::map<CString, void*> m_items;
  bool m_bSelfSelect = false;
  bool m_bAccepted = false;
};
