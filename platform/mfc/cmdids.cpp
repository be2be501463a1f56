/*
 * Looks up the framework's prompt texts, letting the program's string table override the built-in
 * English.
 */
#include "platform/mfc/cmdids.h"

CString AfxFrameworkString(UINT nID) {
  CString text;
  // The string table comes first, so a translated resource wins over the texts below.
  if (text.LoadString(nID)) return text;
  switch (nID) {
    case AFX_IDS_UNTITLED: return "Untitled";
    case AFX_IDS_SAVEFILE: return "Save As";
    case AFX_IDS_SAVEFILECOPY: return "Save As";
    case AFX_IDS_OPENFILE: return "Open";
    case AFX_IDP_INVALID_FILENAME: return "Invalid filename.";
    case AFX_IDP_FAILED_TO_OPEN_DOC: return "Failed to open document.";
    case AFX_IDP_FAILED_TO_SAVE_DOC: return "Failed to save document.";
    // The %1 is returned as it stands; putting in the file name is left to the caller.
    case AFX_IDP_ASK_TO_SAVE: return "Save changes to %1?";
    case AFX_IDP_FAILED_TO_CREATE_DOC: return "Failed to create empty document.";
    case AFX_IDP_FAILED_INVALID_FORMAT: return "Unexpected file format.";
    case AFX_IDP_FAILED_INVALID_PATH:
      return "%1\nCannot find this file.\nPlease verify that the correct path and file name are given.";
    case AFX_IDP_FAILED_DISK_FULL: return "Destination disk is full.";
    case AFX_IDP_FAILED_ACCESS_READ: return "Unable to read from %1, it is opened by someone else.";
    case AFX_IDP_FAILED_ACCESS_WRITE: return "Unable to write to %1, it is read-only or opened by someone else.";
    case AFX_IDP_FAILED_IO_ERROR_READ: return "An unexpected error occurred while reading %1.";
    case AFX_IDP_FAILED_IO_ERROR_WRITE: return "An unexpected error occurred while writing %1.";
    case AFX_IDP_FAILED_MEMORY_ALLOC: return "Out of memory.";
    // An id without built-in text, such as AFX_IDS_APP_TITLE, gives an empty string rather than an
    // error, so callers that need a text must check for it.
    default: return CString();
  }
}
