#include "engine/loader/kvo_symbol_table.h"

#include <algorithm>
#include <cstring>

CKvoSymbol::CKvoSymbol(CKvoString* name) : m_name(name)
{
    if (m_name)
        m_name->Ref();
}

CKvoSymbol::CKvoSymbol(const char* name) : m_name(new CKvoString(name ? name : "")) {}

CKvoSymbol::~CKvoSymbol()
{
    if (m_name)
        m_name->UnRef();
}

const char* CKvoSymbol::GetText() const
{
    const char* text = m_name ? m_name->GetBuf() : nullptr;
    return text ? text : "";
}

CKvoSymbolTable::CKvoSymbolTable(int bucketCount)
    : m_bucketCount(bucketCount > 0 ? bucketCount : 1),
      m_buckets(static_cast<std::size_t>(m_bucketCount))
{
}

CKvoSymbolTable::~CKvoSymbolTable()
{
    for (EntryList& bucket : m_buckets)
        for (Entry& e : bucket)
            delete e.symbol;
}

std::uint32_t CKvoSymbolTable::Hash(const char* name)
{
    std::uint32_t h = 0;
    for (const char* p = name; p && *p; ++p)
        h = (h * 2u) ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p)));
    return h;
}

int CKvoSymbolTable::AddSymbol(CKvoSymbol* symbol)
{
    std::uint32_t h = Hash(symbol->GetText());
    m_buckets[h % static_cast<std::uint32_t>(m_bucketCount)].push_back({symbol, h});
    m_ordered.push_back(symbol);
    return GetCount();
}

CKvoSymbol* CKvoSymbolTable::LookupSymbol(const char* name) const
{
    if (!name)
        return nullptr;
    std::uint32_t h = Hash(name);
    for (const Entry& e : m_buckets[h % static_cast<std::uint32_t>(m_bucketCount)])
        if (e.hash == h && std::strcmp(e.symbol->GetText(), name) == 0)
            return e.symbol;
    return nullptr;
}

void CKvoSymbolTable::RemoveSymbol(CKvoSymbol* symbol)
{
    if (!symbol)
        return;
    std::uint32_t h = Hash(symbol->GetText());
    EntryList& bucket = m_buckets[h % static_cast<std::uint32_t>(m_bucketCount)];
    auto it = std::find_if(bucket.begin(), bucket.end(), [&](const Entry& e) { return e.symbol == symbol; });
    if (it != bucket.end())
        bucket.erase(it);
    auto o = std::find(m_ordered.begin(), m_ordered.end(), symbol);
    if (o != m_ordered.end())
        m_ordered.erase(o);
}
