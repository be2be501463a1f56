/*
 * Walks the chunks of a RIFF file with stdio and serves the sample bytes in pieces. Open runs
 * ReadHeader for the format and then ResetFile, which finds the data chunk and sets the file
 * position and m_dataLeft; Read moves both forward together. Both searches use FindChunk, which
 * needs the file to stand at a chunk header when it is called. A failed Open leaves the file
 * closed and no format.
 */
#include "engine/render/kvo_wave_file.h"

#include <algorithm>
#include <cstring>

namespace {

DWORD Le32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

WORD Le16(const BYTE* p)
{
    return static_cast<WORD>(p[0] | p[1] << 8);
}

// Leaves the file at its end, so callers seek before they read.
long FileSize(std::FILE* f)
{
    if (std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    return std::ftell(f);
}

// Finds the chunk with the id among the chunks from here up to end; leaves
// the file at its data and answers its size (cut to the file's end).
bool FindChunk(std::FILE* f, const char* id, long end, long fileSize, DWORD* size)
{
    BYTE header[8];
    for (;;) {
        const long at = std::ftell(f);
        if (at < 0 || at + 8 > end)
            return false;
        if (std::fread(header, 1, 8, f) != 8)
            return false;
        DWORD length = Le32(header + 4);
        const long data = at + 8;
        if (std::memcmp(header, id, 4) == 0) {
            // With data at 44, a length of 1000 and a file of 544 bytes, the size answered is 500.
            if (static_cast<long long>(data) + length > fileSize)
                length = static_cast<DWORD>(fileSize - data);
            *size = length;
            return true;
        }
        // Chunks are padded to an even size.
        const long long next = static_cast<long long>(data) + length + (length & 1);
        // A length of 5 with data at 20 gives 26. The sum is 64 bits wide because a length can
        // come near 4 GB while long may have 32 bits; the test against end therefore stands before
        // the cast.
        if (next > end || std::fseek(f, static_cast<long>(next), SEEK_SET) != 0)
            return false;
    }
}

} // namespace

CKvoWaveFile::~CKvoWaveFile()
{
    Close();
}

void CKvoWaveFile::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

HRESULT CKvoWaveFile::Open(const char* fileName)
{
    Close();
    m_hasFormat = false;
    m_extra.clear();
    m_dataSize = m_dataLeft = 0;
    if (!fileName || !(m_file = std::fopen(fileName, "rb")))
        return E_FAIL;
    HRESULT hr = ReadHeader();
    // ResetFile searches again from the first chunk, so the data chunk may also stand before the
    // format.
    if (FAILED(hr) || FAILED(hr = ResetFile())) {
        Close();
        m_hasFormat = false;
        return hr;
    }
    return S_OK;
}

HRESULT CKvoWaveFile::ReadHeader()
{
    const long fileSize = FileSize(m_file);
    if (fileSize < 12 || std::fseek(m_file, 0, SEEK_SET) != 0)
        return E_FAIL;
    BYTE riff[12];
    if (std::fread(riff, 1, 12, m_file) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return E_FAIL;
    m_riffData = 8;
    m_riffSize = Le32(riff + 4);
    // The RIFF size counts from offset 8 and includes the form type: a size of 36 ends the chunks
    // at 44.
    const long long riffEnd = std::min<long long>(static_cast<long long>(m_riffData) + m_riffSize, fileSize);
    DWORD fmtSize = 0;
    if (!FindChunk(m_file, "fmt ", static_cast<long>(riffEnd), fileSize, &fmtSize) || fmtSize < 16)
        return E_FAIL;
    BYTE pcm[16];
    if (std::fread(pcm, 1, 16, m_file) != 16)
        return E_FAIL;
    m_format.formatTag = Le16(pcm);
    m_format.channels = Le16(pcm + 2);
    m_format.samplesPerSec = Le32(pcm + 4);
    m_format.avgBytesPerSec = Le32(pcm + 8);
    m_format.blockAlign = Le16(pcm + 12);
    m_format.bitsPerSample = Le16(pcm + 14);
    m_format.extraSize = 0;
    // Tag 1 is PCM, which needs no extra bytes; a count in the file is left unread and extraSize
    // stays 0.
    if (m_format.formatTag != 1) {
        BYTE count[2];
        if (fmtSize < 18 || std::fread(count, 1, 2, m_file) != 2)
            return E_FAIL;
        m_format.extraSize = Le16(count);
        // 18 is the 16 fixed bytes plus the 2 of the count, so a chunk of 40 bytes allows at most
        // 22 extra ones.
        if (m_format.extraSize > fmtSize - 18)
            return E_FAIL;
        m_extra.resize(m_format.extraSize);
        if (m_format.extraSize && std::fread(m_extra.data(), 1, m_extra.size(), m_file) != m_extra.size())
            return E_FAIL;
    }
    m_hasFormat = true;
    return S_OK;
}

HRESULT CKvoWaveFile::ResetFile()
{
    if (!m_file)
        return E_FAIL;
    const long fileSize = FileSize(m_file);
    // Past the form type.
    if (fileSize < 0 || std::fseek(m_file, m_riffData + 4, SEEK_SET) != 0)
        return E_FAIL;
    const long long riffEnd = std::min<long long>(static_cast<long long>(m_riffData) + m_riffSize, fileSize);
    DWORD size = 0;
    if (!FindChunk(m_file, "data", static_cast<long>(riffEnd), fileSize, &size))
        return E_FAIL;
    m_dataStart = std::ftell(m_file);
    m_dataSize = m_dataLeft = size;
    return S_OK;
}

HRESULT CKvoWaveFile::Read(DWORD count, BYTE* buffer, DWORD* read)
{
    if (read)
        *read = 0;
    if (!m_file || !buffer)
        return E_FAIL;
    // Once the data is used up, count becomes 0 and the call answers S_OK with 0 bytes read, so
    // callers see the end by the byte count.
    if (count > m_dataLeft)
        count = m_dataLeft;
    const std::size_t got = std::fread(buffer, 1, count, m_file);
    m_dataLeft -= static_cast<DWORD>(got);
    if (read)
        *read = static_cast<DWORD>(got);
    // After a short read the bytes that did arrive are in the buffer and counted in *read, despite
    // E_FAIL.
    return got == count ? S_OK : E_FAIL;
}
