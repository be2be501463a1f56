// Reads the version record of a program or library file: the fixed version
// information and the twelve version strings.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/kvo_export.h"
#include "platform/win/version.h"

class KVO_API CKvoVersionInfo {
public:
    // Fixed record all zero, strings empty.
    CKvoVersionInfo();

    // Fills the object from the file's version information; false (with the
    // object cleared) when the file has none or it cannot be read.
    bool Read(const char* path);

    // Index 0 the low half of the least significant file-version word, 1 its
    // high half, 2 the low half of the most significant word, 3 its high
    // half; any other part gives 0.
    std::uint16_t GetFileVersion(int part) const;

    // The index of the (language, code page) pair to read the strings under:
    // the first pair whose language is the user's exactly, then by its low
    // byte; then language 0, exactly and by low byte; then English (9),
    // exactly and by low byte; otherwise the first pair. pairs holds count
    // pairs of 16-bit numbers, language first.
    static int ChooseTranslation(const std::uint16_t* pairs, int count, std::uint16_t userLanguage);

    VS_FIXEDFILEINFO m_fixed;
    std::string m_companyName;
    std::string m_fileDescription;
    std::string m_fileVersion;
    std::string m_internalName;
    std::string m_legalCopyright;
    std::string m_originalFileName;
    std::string m_productName;
    std::string m_productVersion;
    std::string m_comments;
    std::string m_legalTrademarks;
    std::string m_privateBuild;
    std::string m_specialBuild;

private:
    void Clear();
};
