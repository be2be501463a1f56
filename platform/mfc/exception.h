// Stands in for MFC's exception classes CException, CMemoryException,
// CNotSupportedException, CInvalidArgException and CUserException.
// Exceptions are thrown and caught by value (catch (const CFileException& e)),
// so that nothing is left for the catcher to delete; every one is also a
// std::exception whose what() is its message.
#pragma once

#include <exception>
#include <string>

#include "platform/mfc/cobject.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/msgbox.h"


class CException : public CObject, public std::exception {
  DECLARE_DYNAMIC(CException)
 public:
  CException() = default;
  CException(const CException& other) : CObject(), std::exception(other) {}
  CException& operator=(const CException&) { return *this; }
  ~CException() override = default;

  // Copies the message (truncated, always terminated) into the buffer; false
  // when there is no message.
  virtual BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const;
  // The message as a text (empty when there is none).
  virtual CString GetMessageText() const;
  // Shows the message with AfxMessageBox (nMessageID's text when there is no
  // message) and returns the answer.
  virtual int ReportError(UINT nType = MB_OK, UINT nMessageID = 0) const;

  const char* what() const noexcept override;

 private:
  mutable std::string m_what;
};

class CMemoryException : public CException {
  DECLARE_DYNAMIC(CMemoryException)
 public:
  CString GetMessageText() const override;
};

class CNotSupportedException : public CException {
  DECLARE_DYNAMIC(CNotSupportedException)
 public:
  CString GetMessageText() const override;
};

class CInvalidArgException : public CException {
  DECLARE_DYNAMIC(CInvalidArgException)
 public:
  CString GetMessageText() const override;
};

// Thrown after the user has already been told what went wrong.
class CUserException : public CException {
  DECLARE_DYNAMIC(CUserException)
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowUserException();
[[noreturn]] void AfxThrowInvalidArgException();
