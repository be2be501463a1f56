// The text form of the settings store's file (the stand-in for the Windows
// registry's hive), read and written by CSettingsStore.
//
// The file is a list of keys, each a line "[<full key path>]" followed by its
// values, one a line, in the style of a registry export:
//
//   [HKEY_CURRENT_USER\Software\Ostrela, Inc.\zorvstudio_2_0\Config]
//   "lastpath"="/home/ana/worlds"
//   "demo_mode"=dword:00000001
//   "blob"=hex:00,ff,10
//   "other"=hex(7):61,00,00
//   @="the key's unnamed value"
//
// Strings (value names and REG_SZ data) are written between double quotes; a
// backslash and a double quote are written as \\ and \", and every byte below
// 0x20, 0x7F and every byte of 0x80 and above as \xHH, so any byte sequence
// survives. In key lines the same bytes and '%' are written as %HH. A REG_SZ
// value is kept without its terminating zero. Lines that cannot be read
// (comments starting with ';' or '#' among them) are skipped.
#pragma once

#include "platform/mfc/wintypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace zorv::settings {

struct Value {
  std::string name;  // empty for the key's unnamed value
  DWORD type = 0;
  std::string data;  // the stored bytes (REG_SZ without its terminating zero)
};

struct Key {
  std::string path;  // full path, components joined by '\'
  std::vector<Value> values;
};

// Reads the keys of a settings file; never fails, bad lines are skipped.
std::vector<Key> ParseSettingsText(std::string_view text);

// Writes keys in the file form that ParseSettingsText reads back.
std::string FormatSettingsText(const std::vector<Key>& keys);

}  // namespace zorv::settings
