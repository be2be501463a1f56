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
