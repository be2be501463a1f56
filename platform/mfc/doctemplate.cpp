/*
 * Creates documents of one runtime class, has the framework shell give them frames and views, and
 * keeps the list of those that are open. Opening runs in a fixed order: create and list the
 * document, make its frame, fill its contents, then update the frame. The list and a document's
 * m_pDocTemplate pointer mirror each other and must change together. One string-table entry, split
 * into fields, supplies the default title and the extensions used to match a path.
 */
#include "platform/mfc/framework.h"

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass) {
  LoadTemplate();
}

CDocTemplate::~CDocTemplate() {
  // Documents still open when their template goes are deleted with it.
  while (!m_docList.IsEmpty()) {
    // The document is unlinked on both sides before the delete, so its destructor does not call
    // back into the template being destroyed. One without m_bAutoDelete is only detached and stays
    // with its owner.
    CDocument* pDoc = static_cast<CDocument*>(m_docList.RemoveHead());
    pDoc->m_pDocTemplate = nullptr;
    if (pDoc->m_bAutoDelete) delete pDoc;
  }
}

void CDocTemplate::LoadTemplate() {
  if (m_strDocStrings.IsEmpty()) m_strDocStrings.LoadString(m_nIDResource);
}

// Skips index newlines, then takes the text up to the next one. With "a\nb\nc" and index 1, start
// becomes 2, the next newline is at 3, and the result is "b". A field that is present but empty
// still returns TRUE, so callers test for emptiness as well.
BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const {
  // The fields are separated by '\n'; a missing field is empty.
  int start = 0;
  for (int i = 0; i < static_cast<int>(index); ++i) {
    int nl = m_strDocStrings.Find('\n', start);
    if (nl < 0) {
      rString.Empty();
      return FALSE;
    }
    start = nl + 1;
  }
  int nl = m_strDocStrings.Find('\n', start);
  rString = nl < 0 ? m_strDocStrings.Mid(start) : m_strDocStrings.Mid(start, nl - start);
  return TRUE;
}

void CDocTemplate::AddDocument(CDocument* pDoc) {
  if (!pDoc) return;
  m_docList.AddTail(pDoc);
  pDoc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* pDoc) {
  if (!pDoc) return;
  POSITION pos = m_docList.Find(pDoc);
  if (pos) m_docList.RemoveAt(pos);
  pDoc->m_pDocTemplate = nullptr;
}

CDocument* CDocTemplate::CreateNewDocument() {
  if (!m_pDocClass) return nullptr;
  CObject* pObject = m_pDocClass->CreateObject();
  // The class is checked before the cast because m_pDocClass may name any dynamically creatable
  // class; an object of another kind is deleted below.
  CDocument* pDoc = pObject && pObject->IsKindOf(RUNTIME_CLASS(CDocument)) ? static_cast<CDocument*>(pObject) : nullptr;
  if (!pDoc) {
    delete pObject;
    return nullptr;
  }
  AddDocument(pDoc);
  return pDoc;
}

CDocument* CDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible) {
  CDocument* pDoc = CreateNewDocument();
  if (!pDoc) {
    AfxMessageBox(AfxFrameworkString(AFX_IDP_FAILED_TO_CREATE_DOC));
    return nullptr;
  }
  if (IFrameworkShell* shell = AfxGetFrameworkShell()) {
    BOOL bAutoDelete = pDoc->m_bAutoDelete;
    pDoc->m_bAutoDelete = FALSE;  // a failing frame must not delete the document
    IDocumentViews* views = shell->CreateDocumentFrame(this, pDoc);
    pDoc->m_bAutoDelete = bAutoDelete;
    if (!views) {
      AfxMessageBox(AfxFrameworkString(AFX_IDP_FAILED_TO_CREATE_DOC));
      // The destructor takes the document off the list. This delete relies on m_bAutoDelete having
      // been off while the frame was made.
      delete pDoc;
      return nullptr;
    }
    pDoc->SetViews(views);
  }
  if (!lpszPathName) {
    SetDefaultTitle(pDoc);
    if (!bMakeVisible) pDoc->m_bEmbedded = TRUE;
    if (!pDoc->OnNewDocument()) {
      // OnCloseDocument closes the views and may delete the document, so pDoc must not be used
      // afterwards.
      pDoc->OnCloseDocument();
      return nullptr;
    }
    // Counted only after success, so a new document that fails does not use up a number.
    ++m_nUntitledCount;
  } else {
    if (!pDoc->OnOpenDocument(lpszPathName)) {
      pDoc->OnCloseDocument();
      return nullptr;
    }
    pDoc->SetPathName(lpszPathName);
  }
  if (IFrameworkShell* shell = AfxGetFrameworkShell()) shell->InitialUpdateFrame(this, pDoc, bMakeVisible);
  return pDoc;
}

void CDocTemplate::SetDefaultTitle(CDocument* pDocument) {
  CString name;
  if (!GetDocString(name, docName) || name.IsEmpty()) name = AfxFrameworkString(AFX_IDS_UNTITLED);
  pDocument->SetTitle(name);
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* pDocument) {
  CString name;
  if (GetDocString(name, docName) && !name.IsEmpty()) {
    // The count rises only later, in OpenDocumentFile, hence the + 1: a name of "Sheet" with two
    // untitled documents so far gives "Sheet3".
    name.AppendFormat("%u", m_nUntitledCount + 1);
  } else {
    name = AfxFrameworkString(AFX_IDS_UNTITLED);
  }
  pDocument->SetTitle(name);
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCTSTR lpszPathName, CDocument*& rpDocMatch) {
  rpDocMatch = nullptr;
  // SetPathName stores paths in this same full form, so the two can be compared directly.
  CString path = CFile::FullPath(lpszPathName);
  POSITION pos = GetFirstDocPosition();
  while (pos) {
    CDocument* pDoc = GetNextDoc(pos);
    if (pDoc->GetPathName() == path) {
      rpDocMatch = pDoc;
      return yesAlreadyOpen;
    }
  }
  CString exts;
  if (GetDocString(exts, filterExt) && !exts.IsEmpty()) {
    // One or more extensions, separated by ';' (".zvw" or "*.zvw").
    int start = 0;
    while (start <= exts.GetLength()) {
      int semi = exts.Find(';', start);
      CString ext = semi < 0 ? exts.Mid(start) : exts.Mid(start, semi - start);
      ext.Trim();
      if (ext.Left(1) == "*") ext = ext.Mid(1);
      // An empty extension, as left by a trailing ';', is skipped because it would match every
      // path.
      if (!ext.IsEmpty() && path.GetLength() >= ext.GetLength() &&
          path.Right(ext.GetLength()).CompareNoCase(ext) == 0)
        return yesAttemptNative;
      if (semi < 0) break;
      start = semi + 1;
    }
  }
  return yesAttemptForeign;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
  while (!m_docList.IsEmpty()) {
    // The head is fetched anew each round, since closing may delete the document and its list
    // entry. Nothing here asks about unsaved changes; SaveAllModified does that and has to run
    // first.
    CDocument* pDoc = static_cast<CDocument*>(m_docList.GetHead());
    pDoc->OnCloseDocument();
    // A document that does not delete itself leaves the template's list.
    if (!m_docList.IsEmpty() && m_docList.GetHead() == pDoc) RemoveDocument(pDoc);
  }
}

BOOL CDocTemplate::SaveAllModified() {
  POSITION pos = GetFirstDocPosition();
  while (pos) {
    CDocument* pDoc = GetNextDoc(pos);
    // Stops at the first document whose save is cancelled or fails; those before it may already
    // have been saved.
    if (pDoc->IsModified() && !pDoc->SaveModified()) return FALSE;
  }
  return TRUE;
}
