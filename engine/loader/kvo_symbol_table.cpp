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

namespace {

int BucketsFor(int count)
{
    int n = 1;
    while (n < count && n < (1 << 30))
        n *= 2;
    return n;
}

} // namespace

CKvoSymbolTable::CKvoSymbolTable(int bucketCount)
    : m_bucketCount(BucketsFor(bucketCount)),
      m_buckets(static_cast<std::size_t>(m_bucketCount), Bucket{-1, -1, 0})
{
}

CKvoSymbolTable::~CKvoSymbolTable()
{
    // Every symbol still filed is in exactly one bucket; the entries array
    // holds them in the order they were added (removed ones are empty), so
    // they are deleted walking that array instead of bucket by bucket, which
    // in a big table is a cache miss for every symbol. Last added first: a
    // symbol may refer to the ones filed before it.
    for (auto e = m_entries.rbegin(); e != m_entries.rend(); ++e)
        delete e->symbol;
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
    // The high half folded in, so that the bucket depends on every byte's
    // whole mixing, not only on the key's lowest bits.
    return static_cast<std::size_t>((key ^ (key >> 32)) & static_cast<std::uint64_t>(m_bucketCount - 1));
}

void CKvoSymbolTable::Link(std::int32_t index)
{
    Entry& e = m_entries[static_cast<std::size_t>(index)];
    e.next = -1;
    Bucket& b = m_buckets[BucketOf(e.key)];
    if (b.tail < 0) {
        b.head = index;
        b.headKey = e.key;
    } else
        m_entries[static_cast<std::size_t>(b.tail)].next = index;
    b.tail = index;
}

int CKvoSymbolTable::AddSymbol(CKvoSymbol* symbol)
{
    return File(symbol, Key(symbol->GetText()));
}

CKvoSymbol* CKvoSymbolTable::ReplaceSymbol(CKvoSymbol* symbol)
{
    const char* text = symbol->GetText();
    const std::uint64_t key = Key(text);
    CKvoSymbol* old = m_ordered.empty() ? nullptr : Find(key, text);
    if (old)
        RemoveSymbol(old);
    File(symbol, key);
    return old;
}

int CKvoSymbolTable::File(CKvoSymbol* symbol, std::uint64_t key)
{
    m_entries.push_back({symbol, key, -1});
    Link(static_cast<std::int32_t>(m_entries.size() - 1));
    m_ordered.push_back(symbol);
    // Worlds with many thousands of DEF names keep their lookups short: the
    // buckets double once they hold one symbol each on average (every DEF
    // is looked up before it is added, and each entry visited is a cache
    // miss of its own in a big table).
    if (m_ordered.size() > static_cast<std::size_t>(m_bucketCount) && m_bucketCount < (1 << 20))
        Rehash(m_bucketCount * 2);
    return GetCount();
}

void CKvoSymbolTable::Rehash(int bucketCount)
{
    m_bucketCount = bucketCount;
    m_buckets.assign(static_cast<std::size_t>(bucketCount), Bucket{-1, -1, 0});
    // Relinked in the order they were added, so entries of one name keep
    // their order and lookups still find the first.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].symbol)
            Link(static_cast<std::int32_t>(i));
}

CKvoSymbol* CKvoSymbolTable::LookupSymbol(const char* name) const
{
    // A scope's own class table is most often empty (a world without PROTOs),
    // and every node's class name is looked up there before the enclosing
    // scope's: no key is computed for it.
    if (!name || m_ordered.empty())
        return nullptr;
    return Find(Key(name), name);
}

CKvoSymbol* CKvoSymbolTable::Find(std::uint64_t key, const char* name) const
{
    // The 64-bit key and the text decide.
    const Bucket& b = m_buckets[BucketOf(key)];
    if (b.head == b.tail && b.headKey != key)
        return nullptr;
    for (std::int32_t i = b.head; i >= 0;) {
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
    Bucket& b = m_buckets[BucketOf(Key(symbol->GetText()))];
    std::int32_t previous = -1;
    for (std::int32_t i = b.head; i >= 0;) {
        Entry& e = m_entries[static_cast<std::size_t>(i)];
        if (e.symbol == symbol) {
            if (previous < 0) {
                b.head = e.next;
                if (b.head >= 0)
                    b.headKey = m_entries[static_cast<std::size_t>(b.head)].key;
            } else
                m_entries[static_cast<std::size_t>(previous)].next = e.next;
            if (b.tail == i)
                b.tail = previous;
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
