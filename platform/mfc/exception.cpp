/*
 * Supplies the exception classes' message texts and the ways to read them. GetErrorMessage,
 * ReportError and what() all draw on the virtual GetMessageText, so a class with its own text
 * overrides only that.
 */
#include "platform/mfc/exception.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)

CString CException::GetMessageText() const { return CString(); }

BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  CString text = GetMessageText();
  if (lpszError && nMaxError > 0) {
    UINT n = static_cast<UINT>(text.GetLength());
    // Keeps one place for the terminator: with nMaxError 5, the 14 characters of "Out of memory."
    // are cut to 4 and the 0 goes to index 4. The test for nMaxError > 0 stops this subtraction
    // from wrapping.
    if (n > nMaxError - 1) n = nMaxError - 1;
    std::memcpy(lpszError, text.GetString(), n);
    lpszError[n] = 0;
  }
  return !text.IsEmpty();
}

int CException::ReportError(UINT nType, UINT nMessageID) const {
  CString text = GetMessageText();
  if (text.IsEmpty()) {
    if (nMessageID != 0) return AfxMessageBox(nMessageID, nType);
    text = "An unsupported operation was attempted.";
  }
  return AfxMessageBox(text, nType);
}

const char* CException::what() const noexcept {
  try {
    // Kept in a member because the returned pointer must outlive the temporary text; the next call
    // overwrites it.
    m_what = GetMessageText().str();
  } catch (...) {
    // A literal needs no allocation, and an exception leaving a noexcept function would end the
    // program.
    return "CException";
  }
  return m_what.c_str();
}

CString CMemoryException::GetMessageText() const { return "Out of memory."; }

CString CNotSupportedException::GetMessageText() const { return "An unsupported operation was attempted."; }

CString CInvalidArgException::GetMessageText() const { return "An invalid argument was encountered."; }

void AfxThrowMemoryException() { throw CMemoryException(); }
void AfxThrowNotSupportedException() { throw CNotSupportedException(); }
// CUserException inherits the empty text, so GetErrorMessage returns false for it.
void AfxThrowUserException() { throw CUserException(); }
void AfxThrowInvalidArgException() { throw CInvalidArgException(); }
