// Stands in for MFC's CTime and CTimeSpan: calendar time in seconds since
// 1970 (64-bit), broken down in local time, formatted in the C locale.
#pragma once

#include <ctime>

#include "platform/mfc/cstring.h"

class CArchive;

class CTimeSpan {
 public:
  CTimeSpan() = default;
  CTimeSpan(LONGLONG seconds) : m_timeSpan(seconds) {}
  CTimeSpan(LONG lDays, int nHours, int nMins, int nSecs);

  LONGLONG GetDays() const { return m_timeSpan / 86400; }
  LONGLONG GetTotalHours() const { return m_timeSpan / 3600; }
  LONG GetHours() const { return static_cast<LONG>(GetTotalHours() - GetDays() * 24); }
  LONGLONG GetTotalMinutes() const { return m_timeSpan / 60; }
  LONG GetMinutes() const { return static_cast<LONG>(GetTotalMinutes() - GetTotalHours() * 60); }
  LONGLONG GetTotalSeconds() const { return m_timeSpan; }
  LONG GetSeconds() const { return static_cast<LONG>(GetTotalSeconds() - GetTotalMinutes() * 60); }
  LONGLONG GetTimeSpan() const { return m_timeSpan; }

  // %D days, %H hours (00-23), %M minutes (00-59), %S seconds (00-59), %% a percent sign.
  CString Format(LPCTSTR pFormat) const;
  CString Format(UINT nID) const;

  CTimeSpan operator+(CTimeSpan span) const { return CTimeSpan(m_timeSpan + span.m_timeSpan); }
  CTimeSpan operator-(CTimeSpan span) const { return CTimeSpan(m_timeSpan - span.m_timeSpan); }
  CTimeSpan& operator+=(CTimeSpan span) { m_timeSpan += span.m_timeSpan; return *this; }
  CTimeSpan& operator-=(CTimeSpan span) { m_timeSpan -= span.m_timeSpan; return *this; }
  bool operator==(CTimeSpan span) const { return m_timeSpan == span.m_timeSpan; }
  bool operator!=(CTimeSpan span) const { return m_timeSpan != span.m_timeSpan; }
  bool operator<(CTimeSpan span) const { return m_timeSpan < span.m_timeSpan; }
  bool operator>(CTimeSpan span) const { return m_timeSpan > span.m_timeSpan; }
  bool operator<=(CTimeSpan span) const { return m_timeSpan <= span.m_timeSpan; }
  bool operator>=(CTimeSpan span) const { return m_timeSpan >= span.m_timeSpan; }

 private:
  LONGLONG m_timeSpan = 0;
};

class CTime {
 public:
  CTime() = default;
  CTime(std::time_t time) : m_time(static_cast<LONGLONG>(time)) {}
  // Local calendar time; nDST < 0 lets the C library decide daylight saving.
  // Out-of-range fields are normalised as mktime does.
  CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);

  static CTime GetCurrentTime();
  static BOOL IsValidFILETIME(const void*) { return FALSE; }

  std::time_t GetTime() const { return static_cast<std::time_t>(m_time); }
  // Broken-down time; null when the time cannot be broken down.
  struct tm* GetLocalTm(struct tm* ptm) const;
  struct tm* GetGmtTm(struct tm* ptm) const;

  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday .. 7 = Saturday

  // strftime formats, in the C locale; Format in local time, FormatGmt in UTC.
  CString Format(LPCTSTR pFormat) const;
  CString Format(UINT nFormatID) const;
  CString FormatGmt(LPCTSTR pFormat) const;
  CString FormatGmt(UINT nFormatID) const;

  CTime operator+(CTimeSpan span) const { return CTime(static_cast<std::time_t>(m_time + span.GetTimeSpan())); }
  CTime operator-(CTimeSpan span) const { return CTime(static_cast<std::time_t>(m_time - span.GetTimeSpan())); }
  CTimeSpan operator-(CTime time) const { return CTimeSpan(m_time - time.m_time); }
  CTime& operator+=(CTimeSpan span) { m_time += span.GetTimeSpan(); return *this; }
  CTime& operator-=(CTimeSpan span) { m_time -= span.GetTimeSpan(); return *this; }
  bool operator==(CTime t) const { return m_time == t.m_time; }
  bool operator!=(CTime t) const { return m_time != t.m_time; }
  bool operator<(CTime t) const { return m_time < t.m_time; }
  bool operator>(CTime t) const { return m_time > t.m_time; }
  bool operator<=(CTime t) const { return m_time <= t.m_time; }
  bool operator>=(CTime t) const { return m_time >= t.m_time; }

 private:
  LONGLONG m_time = 0;
};

// Archive forms: the seconds as 8 bytes.
CArchive& operator<<(CArchive& ar, CTime time);
CArchive& operator>>(CArchive& ar, CTime& rtime);
CArchive& operator<<(CArchive& ar, CTimeSpan span);
CArchive& operator>>(CArchive& ar, CTimeSpan& rspan);
