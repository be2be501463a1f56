/*
 * Decides whether a text may be handed to the desktop's opener, and hands it on. A text passes as
 * a web address, a mail link or an existing local file; the narrower address check leaves out
 * files. Opening runs the full check first, then picks one outlet: the installed test responder,
 * the error stream in a headless run, or the desktop.
 */
#include "platform/ui/shell_open.h"

#include <strings.h>

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/mfc/wintypes.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"

namespace {

bool IsMailLink(const std::string& text) {
  // Seven is the length of "mailto:", compared without regard to case; the bare scheme is refused.
  if (text.size() <= 7 || strncasecmp(text.c_str(), "mailto:", 7) != 0) return false;
  // An address before any header part, without blanks or control characters.
  const std::string address = text.substr(7, text.find('?') == std::string::npos ? std::string::npos
                                                                                  : text.find('?') - 7);
  // In "mailto:?subject=x" the '?' stands at 7, so the address has length 0 and is refused.
  if (address.empty() || address.find('@') == std::string::npos) return false;
  for (unsigned char c : address)
    if (c <= ' ' || c == 0x7F) return false;
  // The whole text may hold blanks, as in "?subject=a b", but no control characters. Unsigned
  // bytes keep UTF-8 text from counting as negative.
  for (unsigned char c : text)
    if (c < ' ' || c == 0x7F) return false;
  return true;
}

bool IsLocalFile(const std::string& text) {
  // A text with "://" is never tried as a path.
  if (text.empty() || text.find("://") != std::string::npos) return false;
  QFileInfo info(QString::fromStdString(text));
  return info.exists() && info.isFile();
}

}  // namespace

bool IsOpenableAddress(const char* lpszPathOrAddress) {
  if (!lpszPathOrAddress) return false;
  const std::string text = lpszPathOrAddress;
  return AfxIsWebAddress(text) || IsMailLink(text) || IsLocalFile(text);
}

bool IsWebOrMailAddress(const char* lpszAddress) {
  if (!lpszAddress) return false;
  const std::string text = lpszAddress;
  return AfxIsWebAddress(text) || IsMailLink(text);
}

int ShellOpenFile(const char* lpszPathOrAddress, const char* /*lpszFolder*/) {
  // Runs before the responder is asked, so tests meet the same refusals; it also stops null before
  // the string is built.
  if (!IsOpenableAddress(lpszPathOrAddress)) return FALSE;
  const std::string text = lpszPathOrAddress;
  if (CTestResponder* responder = CTestResponder::Current()) {
    responder->RecordUrl(text);
    return TRUE;
  }
  AfxEnsureUiApplication();
  if (AfxIsHeadless()) {
    std::fprintf(stderr, "[open] %s\n", text.c_str());
    return TRUE;
  }
  // A path needs fromLocalFile: in "a#1.txt" a parsed URL would take "#1.txt" as a fragment.
  QUrl url = IsLocalFile(text) ? QUrl::fromLocalFile(QString::fromStdString(text))
                               : QUrl(QString::fromStdString(text), QUrl::TolerantMode);
  return QDesktopServices::openUrl(url) ? TRUE : FALSE;
}
