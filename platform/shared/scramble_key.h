// The scramble key as both the studio and the engine's decoder read it: the
// setting kScrambleKeyValue of section kScrambleKeySection under
// kScrambleSettingsKey. A missing or empty value, or one of 400 bytes or
// more (the settings' read rule), stands for the installed default. The key
// is never written to a log.
#pragma once

#include <string>

#include "platform/shared/scramble_format.h"
#include "platform/win/registry.h"

namespace zorv_scramble {

inline std::string ReadScrambleKey()
{
    std::string path = std::string(kScrambleSettingsKey) + "\\" + kScrambleKeySection;
    std::string key = kScrambleDefaultKey;
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return key;
    char value[400] = {};
    DWORD size = 0, type = 0;
    if (RegQueryValueExA(hKey, kScrambleKeyValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size < sizeof value) {
        DWORD got = sizeof value;
        if (RegQueryValueExA(hKey, kScrambleKeyValue, nullptr, &type, reinterpret_cast<LPBYTE>(value), &got) ==
                ERROR_SUCCESS &&
            got > 0) {
            value[got < sizeof value ? got : sizeof value - 1] = 0;
            if (value[0])
                key = value;
        }
    }
    RegCloseKey(hKey);
    return key;
}

}  // namespace zorv_scramble
