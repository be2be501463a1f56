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
      m_heads(static_cast<std::size_t>(m_bucketCount), -1),
      m_tails(static_cast<std::size_t>(m_bucketCount), -1)
{
}

CKvoSymbolTable::~CKvoSymbolTable()
{
    for (std::int32_t head : m_heads)
        for (std::int32_t i = head; i >= 0; i = m_entries[static_cast<std::size_t>(i)].next)
            delete m_entries[static_cast<std::size_t>(i)].symbol;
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

void CKvoSymbolTable::Link(std::int32_t index)
{
    Entry& e = m_entries[static_cast<std::size_t>(index)];
    e.next = -1;
    std::size_t b = BucketOf(e.key);
    if (m_tails[b] < 0)
        m_heads[b] = index;
    else
        m_entries[static_cast<std::size_t>(m_tails[b])].next = index;
    m_tails[b] = index;
}

int CKvoSymbolTable::AddSymbol(CKvoSymbol* symbol)
{
    const char* text = symbol->GetText();
    m_entries.push_back({symbol, Key(text), -1});
    Link(static_cast<std::int32_t>(m_entries.size() - 1));
    m_ordered.push_back(symbol);
    // Worlds with many thousands of DEF names keep their lookups short: the
    // buckets double once they hold two symbols each on average (every DEF
    // is looked up before it is added, and each entry visited is a cache
    // miss of its own in a big table).
    if (m_ordered.size() > 2 * static_cast<std::size_t>(m_bucketCount) && m_bucketCount < (1 << 20))
        Rehash(m_bucketCount * 2);
    return GetCount();
}

void CKvoSymbolTable::Rehash(int bucketCount)
{
    m_bucketCount = bucketCount;
    m_heads.assign(static_cast<std::size_t>(bucketCount), -1);
    m_tails.assign(static_cast<std::size_t>(bucketCount), -1);
    // Relinked in the order they were added, so entries of one name keep
    // their order and lookups still find the first.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].symbol)
            Link(static_cast<std::int32_t>(i));
}

CKvoSymbol* CKvoSymbolTable::LookupSymbol(const char* name) const
{
    if (!name)
        return nullptr;
    // The 64-bit key and the text decide.
    std::uint64_t key = Key(name);
    for (std::int32_t i = m_heads[BucketOf(key)]; i >= 0;) {
        const Entry& e = m_entries[static_cast<std::size_t>(i)];
        if (e.key == key && std::strcmp(e.symbol->GetText(), name) == 0)
            return e.symbol;
        i = e.next;
    }
    return nullptr;
}

void CKvoSymbolTable::RemoveSymbol(CKvoSymbol* symbol)
{
    if (!symbol)
        return;
    std::size_t b = BucketOf(Key(symbol->GetText()));
    std::int32_t previous = -1;
    for (std::int32_t i = m_heads[b]; i >= 0;) {
        Entry& e = m_entries[static_cast<std::size_t>(i)];
        if (e.symbol == symbol) {
            if (previous < 0)
                m_heads[b] = e.next;
            else
                m_entries[static_cast<std::size_t>(previous)].next = e.next;
            if (m_tails[b] == i)
                m_tails[b] = previous;
            e.symbol = nullptr;
            e.next = -1;
            break;
        }
        previous = i;
        i = e.next;
    }
    auto o = std::find(m_ordered.begin(), m_ordered.end(), symbol);
    if (o != m_ordered.end())
        m_ordered.erase(o);
}
