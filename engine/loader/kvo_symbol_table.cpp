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

std::uint64_t CKvoSymbolTable::Key(const char* name)
{
    // FNV-1a over the bytes.
    std::uint64_t k = 1469598103934665603ull;
    for (const char* p = name; p && *p; ++p)
        k = (k ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    return k;
}

std::size_t CKvoSymbolTable::BucketOf(std::uint64_t key) const
{
    return static_cast<std::size_t>(key % static_cast<std::uint64_t>(m_bucketCount));
}

int CKvoSymbolTable::AddSymbol(CKvoSymbol* symbol)
{
    const char* text = symbol->GetText();
    std::uint64_t key = Key(text);
    m_buckets[BucketOf(key)].push_back({symbol, Hash(text), key});
    m_ordered.push_back(symbol);
    // Worlds with many thousands of DEF names keep their lookups short: the
    // buckets double once they hold two symbols each on average (every DEF
    // is looked up before it is added, and each bucket scanned is a cache
    // miss of its own in a big table).
    if (m_ordered.size() > 2 * static_cast<std::size_t>(m_bucketCount) && m_bucketCount < (1 << 20))
        Rehash(m_bucketCount * 2);
    return GetCount();
}

void CKvoSymbolTable::Rehash(int bucketCount)
{
    std::vector<EntryList, CKvoAllocator<EntryList>> buckets(static_cast<std::size_t>(bucketCount));
    // Entries of one name keep their order, so lookups still find the first.
    for (EntryList& bucket : m_buckets)
        for (const Entry& e : bucket)
            buckets[static_cast<std::size_t>(e.key % static_cast<std::uint64_t>(bucketCount))].push_back(e);
    m_buckets.swap(buckets);
    m_bucketCount = bucketCount;
}

CKvoSymbol* CKvoSymbolTable::LookupSymbol(const char* name) const
{
    if (!name)
        return nullptr;
    // The 64-bit key and the text decide.
    std::uint64_t key = Key(name);
    for (const Entry& e : m_buckets[BucketOf(key)])
        if (e.key == key && std::strcmp(e.symbol->GetText(), name) == 0)
            return e.symbol;
    return nullptr;
}

void CKvoSymbolTable::RemoveSymbol(CKvoSymbol* symbol)
{
    if (!symbol)
        return;
    EntryList& bucket = m_buckets[BucketOf(Key(symbol->GetText()))];
    auto it = std::find_if(bucket.begin(), bucket.end(), [&](const Entry& e) { return e.symbol == symbol; });
    if (it != bucket.end())
        bucket.erase(it);
    auto o = std::find(m_ordered.begin(), m_ordered.end(), symbol);
    if (o != m_ordered.end())
        m_ordered.erase(o);
}
