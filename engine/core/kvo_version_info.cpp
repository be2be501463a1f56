/*
 * Loads the version data of a file and answers parts of the file version from it. Read clears the
 * old contents, fetches the whole version block, copies the fixed record, picks one language and
 * code page pair, and looks up the twelve strings under that pair. Everything kept is a copy, so
 * the block is freed before Read returns. GetFileVersion works on m_fixed alone.
 */
#include "engine/core/kvo_version_info.h"

#include <cstdio>
#include <cstring>

#include "engine/core/kvo_error.h"

// The engine library's own version record, read by the update check.
ZORV_VERSION_RECORD("Zorv Player", "Zorv Player engine", "zorvcore", "libzorvcore.so");

namespace {

// The user's default language. The only version records on this platform are
// the ones built into the suite's own modules, which carry English (United
// States); the user's language is taken as that one.
constexpr std::uint16_t kUserDefaultLanguage = 0x0409;

} // namespace

CKvoVersionInfo::CKvoVersionInfo()
{
    Clear();
}

void CKvoVersionInfo::Clear()
{
    // Both the record and the strings are reset, so an object used for a second file keeps nothing
    // from the first where the second lacks an entry.
    std::memset(&m_fixed, 0, sizeof m_fixed);
    for (std::string* s : {&m_companyName, &m_fileDescription, &m_fileVersion, &m_internalName,
                           &m_legalCopyright, &m_originalFileName, &m_productName, &m_productVersion,
                           &m_comments, &m_legalTrademarks, &m_privateBuild, &m_specialBuild})
        s->clear();
}

int CKvoVersionInfo::ChooseTranslation(const std::uint16_t* pairs, int count, std::uint16_t userLanguage)
{
    // Read never gets this -1, which would be a bad index there: it calls only with at least one
    // pair.
    if (!pairs || count <= 0)
        return -1;
    auto find = [&](std::uint16_t language, bool byLowByte) {
        for (int i = 0; i < count; ++i) {
            std::uint16_t l = pairs[2 * i];
            if (byLowByte ? (l & 0xFF) == (language & 0xFF) : l == language)
                return i;
        }
        return -1;
    };
    // With the user's language 0x0409, languages {0x0809, 0x0409} give index 1 by the exact match;
    // {0x0407, 0x0809} give index 1 by the low byte 0x09.
    for (std::uint16_t language : {userLanguage, std::uint16_t(0), std::uint16_t(9)}) {
        int i = find(language, false);
        if (i < 0)
            i = find(language, true);
        if (i >= 0)
            return i;
    }
    return 0;
}

bool CKvoVersionInfo::Read(const char* path)
{
    Clear();
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0)
        return false;
    void* block = KvoAllocate(size);
    if (!GetFileVersionInfoA(path, handle, size, block)) {
        KvoFree(block);
        return false;
    }

    void* value = nullptr;
    UINT length = 0;
    // A missing record, or one of another size, leaves m_fixed zero; Read still goes on to the
    // strings and returns true.
    if (VerQueryValueA(block, "\\", &value, &length) && length == sizeof m_fixed)
        std::memcpy(&m_fixed, value, sizeof m_fixed);

    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
    if (VerQueryValueA(block, "\\VarFileInfo\\Translation", &value, &length) && length >= 4) {
        int count = static_cast<int>(length / 4);
        // The table may sit at any address inside the block: read a copy.
        auto* pairs = static_cast<std::uint16_t*>(KvoAllocate(static_cast<std::size_t>(count) * 4));
        std::memcpy(pairs, value, static_cast<std::size_t>(count) * 4);
        int chosen = ChooseTranslation(pairs, count, kUserDefaultLanguage);
        language = pairs[2 * chosen];
        codePage = pairs[2 * chosen + 1];
        KvoFree(pairs);
    }

    struct Entry {
        const char* name;
        std::string* target;
    };
    const Entry entries[] = {
        {"CompanyName", &m_companyName},         {"FileDescription", &m_fileDescription},
        {"FileVersion", &m_fileVersion},         {"InternalName", &m_internalName},
        {"LegalCopyright", &m_legalCopyright},   {"OriginalFileName", &m_originalFileName},
        {"ProductName", &m_productName},         {"ProductVersion", &m_productVersion},
        {"Comments", &m_comments},               {"LegalTrademarks", &m_legalTrademarks},
        {"PrivateBuild", &m_privateBuild},       {"SpecialBuild", &m_specialBuild},
    };
    char prefix[64];
    // Language 0x0409 with code page 0x04B0 gives \StringFileInfo\040904B0\, 25 characters.
    // Without a translation table both numbers are 0 and the key holds eight zeros.
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04X%04X\\", unsigned(language), unsigned(codePage));
    for (const Entry& e : entries) {
        std::string key = std::string(prefix) + e.name;
        if (VerQueryValueA(block, key.c_str(), &value, &length) && value && length > 0) {
            const char* text = static_cast<const char*>(value);
            const void* end = std::memchr(text, '\0', length);
            // The text ends at the first null within length, or at length if there is none: six
            // bytes holding "1.2.3" and its null give five characters.
            e.target->assign(text, end ? static_cast<const char*>(end) - text : length);
        }
    }

    KvoFree(block);
    return true;
}

std::uint16_t CKvoVersionInfo::GetFileVersion(int part) const
{
    switch (part) {
    case 0:
        return static_cast<std::uint16_t>(m_fixed.dwFileVersionLS & 0xFFFF);
    case 1:
        return static_cast<std::uint16_t>(m_fixed.dwFileVersionLS >> 16);
    case 2:
        return static_cast<std::uint16_t>(m_fixed.dwFileVersionMS & 0xFFFF);
    case 3:
        return static_cast<std::uint16_t>(m_fixed.dwFileVersionMS >> 16);
    default:
        return 0;
    }
}
