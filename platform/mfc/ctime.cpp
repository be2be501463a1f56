/*
 * Turns times and time spans into text, calendar fields and archive data. A CTime holds only a
 * count of seconds, so its getters and Format members break it down afresh on each call. The CTime
 * Format paths meet in FormatTm, which keeps day and month names independent of the user's locale.
 * CTimeSpan has its own small formatter, since strftime knows dates but not durations.
 */
#include "platform/mfc/ctime.h"

#include <locale.h>

#include <cstdio>
#include <string>

#include "platform/mfc/carchive.h"

namespace {

locale_t CLocale() {
  // Made on the first call and kept from then on. A null from newlocale is kept too, and FormatTm
  // then falls back on plain strftime.
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

CString FormatTm(const struct tm* ptm, LPCTSTR pFormat) {
  if (!ptm || !pFormat || !*pFormat) return CString();
  // strftime gives 0 both for "too small" and for an empty result; grow the
  // buffer a few times before taking the result as empty.
  std::string buf(256, '\0');
  // Six tries cover buffers from 256 to 262144 characters, so the loop ends even when the result
  // is truly empty.
  for (int tries = 0; tries < 6; ++tries) {
    size_t n = CLocale() ? strftime_l(&buf[0], buf.size(), pFormat, ptm, CLocale())
                         : std::strftime(&buf[0], buf.size(), pFormat, ptm);
    if (n > 0) {
      buf.resize(n);
      return CString(std::move(buf));
    }
    buf.assign(buf.size() * 4, '\0');
  }
  return CString();
}

}  // namespace

// lDays is widened first so that the sum is formed in 64 bits. 1 day, 2 hours, 3 minutes and 4
// seconds give ((24 + 2) * 60 + 3) * 60 + 4 = 93784.
CTimeSpan::CTimeSpan(LONG lDays, int nHours, int nMins, int nSecs)
    : m_timeSpan(((static_cast<LONGLONG>(lDays) * 24 + nHours) * 60 + nMins) * 60 + nSecs) {}

CString CTimeSpan::Format(LPCTSTR pFormat) const {
  CString out;
  if (!pFormat) return out;
  for (const char* p = pFormat; *p; ++p) {
    // A lone % at the end is copied as text, which also keeps the ++p below from stepping onto the
    // terminator.
    if (*p != '%' || p[1] == 0) {
      out += *p;
      continue;
    }
    ++p;
    char buf[32];
    switch (*p) {
      case '%': out += '%'; break;
      case 'D': std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(GetDays())); out += buf; break;
      case 'H': std::snprintf(buf, sizeof buf, "%02ld", static_cast<long>(GetHours())); out += buf; break;
      case 'M': std::snprintf(buf, sizeof buf, "%02ld", static_cast<long>(GetMinutes())); out += buf; break;
      case 'S': std::snprintf(buf, sizeof buf, "%02ld", static_cast<long>(GetSeconds())); out += buf; break;
      default:
        out += '%';
        out += *p;
    }
  }
  return out;
}

CString CTimeSpan::Format(UINT nID) const {
  CString fmt;
  fmt.LoadString(nID);
  return Format(fmt.GetString());
}

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST) {
  struct tm t = {};
  t.tm_year = nYear - 1900;
  t.tm_mon = nMonth - 1;
  t.tm_mday = nDay;
  t.tm_hour = nHour;
  t.tm_min = nMin;
  t.tm_sec = nSec;
  t.tm_isdst = nDST;
  m_time = static_cast<LONGLONG>(std::mktime(&t));
}

CTime CTime::GetCurrentTime() { return CTime(std::time(nullptr)); }

struct tm* CTime::GetLocalTm(struct tm* ptm) const {
  if (!ptm) return nullptr;
  std::time_t t = GetTime();
  return localtime_r(&t, ptm);
}

struct tm* CTime::GetGmtTm(struct tm* ptm) const {
  if (!ptm) return nullptr;
  std::time_t t = GetTime();
  return gmtime_r(&t, ptm);
}

// The getters give 0 when the time cannot be broken down. That is no valid month or day, but for
// an hour it also means midnight.
#define ZORV_LOCAL_FIELD(expr) \
  struct tm t;                 \
  return GetLocalTm(&t) ? (expr) : 0

int CTime::GetYear() const { ZORV_LOCAL_FIELD(t.tm_year + 1900); }
int CTime::GetMonth() const { ZORV_LOCAL_FIELD(t.tm_mon + 1); }
int CTime::GetDay() const { ZORV_LOCAL_FIELD(t.tm_mday); }
int CTime::GetHour() const { ZORV_LOCAL_FIELD(t.tm_hour); }
int CTime::GetMinute() const { ZORV_LOCAL_FIELD(t.tm_min); }
int CTime::GetSecond() const { ZORV_LOCAL_FIELD(t.tm_sec); }
int CTime::GetDayOfWeek() const { ZORV_LOCAL_FIELD(t.tm_wday + 1); }
#undef ZORV_LOCAL_FIELD

CString CTime::Format(LPCTSTR pFormat) const {
  struct tm t;
  return FormatTm(GetLocalTm(&t), pFormat);
}

CString CTime::Format(UINT nFormatID) const {
  CString fmt;
  fmt.LoadString(nFormatID);
  return Format(fmt.GetString());
}

CString CTime::FormatGmt(LPCTSTR pFormat) const {
  struct tm t;
  return FormatTm(GetGmtTm(&t), pFormat);
}

CString CTime::FormatGmt(UINT nFormatID) const {
  CString fmt;
  fmt.LoadString(nFormatID);
  return FormatGmt(fmt.GetString());
}

CArchive& operator<<(CArchive& ar, CTime time) { return ar << static_cast<LONGLONG>(time.GetTime()); }

// rtime is assigned only after the read returns, so an exception from the archive leaves it as it
// was.
CArchive& operator>>(CArchive& ar, CTime& rtime) {
  LONGLONG t = 0;
  ar >> t;
  rtime = CTime(static_cast<std::time_t>(t));
  return ar;
}

CArchive& operator<<(CArchive& ar, CTimeSpan span) { return ar << span.GetTimeSpan(); }

CArchive& operator>>(CArchive& ar, CTimeSpan& rspan) {
  LONGLONG t = 0;
  ar >> t;
  rspan = CTimeSpan(t);
  return ar;
}
