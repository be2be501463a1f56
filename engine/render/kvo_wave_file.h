// A reader of RIFF WAVE files: the format of the "fmt " chunk and the bytes
// of the "data" chunk, read in pieces from the current place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_export.h"
#include "platform/mfc/wintypes.h"

// WAVEFORMATEX: the 16 bytes of every format and the count of the extra
// bytes that follow it.
struct sKvoWaveFormat {
    WORD formatTag = 0;
    WORD channels = 0;
    DWORD samplesPerSec = 0;
    DWORD avgBytesPerSec = 0;
    WORD blockAlign = 0;
    WORD bitsPerSample = 0;
    WORD extraSize = 0;
};

class KVO_API CKvoWaveFile : public CKvoAllocated {
public:
    CKvoWaveFile() = default;
    ~CKvoWaveFile();
    CKvoWaveFile(const CKvoWaveFile&) = delete;
    CKvoWaveFile& operator=(const CKvoWaveFile&) = delete;

    // S_OK, or E_FAIL when the file cannot be opened or is no RIFF WAVE with
    // a "fmt " chunk of at least 16 bytes and a "data" chunk.
    HRESULT Open(const char* fileName);
    // At most count bytes of the data chunk from the current place.
    HRESULT Read(DWORD count, BYTE* buffer, DWORD* read);
    // Back to the start of the data chunk.
    HRESULT ResetFile();
    void Close();

    // Null before a successful Open.
    const sKvoWaveFormat* GetFormat() const { return m_hasFormat ? &m_format : nullptr; }
    const std::vector<BYTE>& GetExtraBytes() const { return m_extra; }
    // The size of the data chunk in bytes.
    DWORD GetSize() const { return m_dataSize; }

private:
    HRESULT ReadHeader();

    std::FILE* m_file = nullptr;
    sKvoWaveFormat m_format;
    bool m_hasFormat = false;
    std::vector<BYTE> m_extra;
    long m_riffData = 0;
    DWORD m_riffSize = 0;
    long m_dataStart = 0;
    DWORD m_dataSize = 0;
    DWORD m_dataLeft = 0;
};
