#include "engine/loader/kvo_symbol_table.h"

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

// The first entry block of a table starts with room for that many entries.
constexpr std::int32_t kFirstRoom = 4;
// A run of numbered names that share one aligned block of buckets.
constexpr unsigned kRunShift = 8;

template <class T>
T* AllocateArray(std::size_t n)
{
    return static_cast<T*>(KvoAllocate(n * sizeof(T)));
}

} // namespace

CKvoSymbolTable::CKvoSymbolTable(int bucketCount)
    : m_mask(static_cast<std::uint32_t>(BucketsFor(bucketCount)) - 1u),
      m_entryBlocks(m_firstEntryBlock),
      m_bucketBlocks(m_firstBucketBlock)
{
    const std::uint32_t buckets = m_mask + 1;
    const std::uint32_t blocks = BucketBlocksFor(buckets);
    if (blocks > 1)
        m_bucketBlocks = AllocateArray<Bucket*>(blocks);
    for (std::uint32_t i = 0; i < blocks; ++i)
        m_bucketBlocks[i] = nullptr;
    try {
        for (std::uint32_t i = 0; i < blocks; ++i) {
            const std::uint32_t n = buckets < kBlock ? buckets : kBlock;
            m_bucketBlocks[i] = AllocateArray<Bucket>(n);
            for (std::uint32_t j = 0; j < n; ++j)
                m_bucketBlocks[i][j] = Bucket{-1, 0, 0, 0};
        }
    } catch (...) {
        for (std::uint32_t i = 0; i < blocks; ++i)
            KvoFree(m_bucketBlocks[i]);
        if (m_bucketBlocks != m_firstBucketBlock)
            KvoFree(m_bucketBlocks);
        throw;
    }
}

CKvoSymbolTable::~CKvoSymbolTable()
{
    // Every symbol still filed is in exactly one bucket; the entries hold
    // them in the order they were added (removed ones are empty), so they
    // are deleted walking the blocks instead of bucket by bucket, which in a
    // big table is a cache miss for every symbol. Last added first: a
    // symbol may refer to the ones filed before it.
    for (std::int32_t i = m_used - 1; i >= 0; --i)
        delete EntryAt(i).symbol;
    const std::uint32_t entryBlocks = (static_cast<std::uint32_t>(m_room) + kBlock - 1) >> kBlockShift;
    for (std::uint32_t i = 0; i < entryBlocks; ++i)
        KvoFree(m_entryBlocks[i]);
    if (m_entryBlocks != m_firstEntryBlock)
        KvoFree(m_entryBlocks);
    const std::uint32_t buckets = m_mask + 1;
    const std::uint32_t bucketBlocks = BucketBlocksFor(buckets);
    for (std::uint32_t i = 0; i < bucketBlocks; ++i)
        KvoFree(m_bucketBlocks[i]);
    if (m_bucketBlocks != m_firstBucketBlock)
        KvoFree(m_bucketBlocks);
}

std::uint32_t CKvoSymbolTable::Hash(const char* name)
{
    std::uint32_t h = 0;
    for (const char* p = name; p && *p; ++p)
        h = (h * 2u) ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p)));
    return h;
}

std::uint32_t CKvoSymbolTable::Key(const char* name)
{
    // FNV-1a over the bytes; `stem` is its value before the last run of
    // digits, which is also read as a number.
    std::uint64_t all = 1469598103934665603ull;
    std::uint64_t stem = all;
    std::uint64_t value = 0;
    std::uint64_t digits = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        const unsigned c = *p;
        if (c - '0' < 10u) {
            if (!digits)
                stem = all;
            value = value * 10 + (c - '0');
            ++digits;
        } else {
            digits = 0;
            value = 0;
        }
        all = (all ^ c) * 1099511628211ull;
    }
    if (!digits)
        stem = all;
    // The run's place: the stem, the count of digits (so "T01" and "T1"
    // are apart) and the value without its lowest bits, mixed through every
    // bit (the finalizer of MurmurHash3).
    std::uint64_t x = stem ^ (digits * 0x9E3779B97F4A7C15ull) ^ ((value >> kRunShift) * 0xC2B2AE3D27D4EB4Full);
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    // The value's lowest bits then pick the bucket inside the run's block:
    // an exclusive or with the same bits keeps each aligned block of values
    // in one aligned block of buckets, four of them to a cache line.
    return static_cast<std::uint32_t>(x) ^ static_cast<std::uint32_t>(value & ((1u << kRunShift) - 1));
}

void CKvoSymbolTable::AddEntryRoom()
{
    const std::uint32_t block = static_cast<std::uint32_t>(m_used) >> kBlockShift;
    if (m_room < static_cast<std::int32_t>(kBlock)) {
        // The first block doubles until it is whole.
        const std::int32_t room = m_room ? m_room * 2 : kFirstRoom;
        Entry* grown = AllocateArray<Entry>(static_cast<std::size_t>(room));
        if (m_room) {
            std::memcpy(grown, m_entryBlocks[0], static_cast<std::size_t>(m_used) * sizeof(Entry));
            KvoFree(m_entryBlocks[0]);
        }
        m_entryBlocks[0] = grown;
        m_room = room;
        return;
    }
    if (block >= m_entryBlockRoom) {
        const std::uint32_t room = m_entryBlockRoom * 2;
        Entry** list = AllocateArray<Entry*>(room);
        std::memcpy(list, m_entryBlocks, m_entryBlockRoom * sizeof(Entry*));
        if (m_entryBlocks != m_firstEntryBlock)
            KvoFree(m_entryBlocks);
        m_entryBlocks = list;
        m_entryBlockRoom = room;
    }
    m_entryBlocks[block] = AllocateArray<Entry>(kBlock);
    m_room += static_cast<std::int32_t>(kBlock);
}

int CKvoSymbolTable::AddSymbol(CKvoSymbol* symbol)
{
    return File(symbol, Key(symbol->GetText()));
}

CKvoSymbol* CKvoSymbolTable::ReplaceSymbol(CKvoSymbol* symbol)
{
    const char* text = symbol->GetText();
    const std::uint32_t key = Key(text);
    CKvoSymbol* old = nullptr;
    Bucket& b = BucketAt(key & m_mask);
    if (MayHold(b, key)) {
        std::int32_t previous = -1;
        const std::int32_t i = FindEntry(b, key, text, nullptr, &previous);
        if (i >= 0) {
            old = EntryAt(i).symbol;
            Unlink(b, i, previous);
        }
    }
    File(symbol, key);
    return old;
}

int CKvoSymbolTable::File(CKvoSymbol* symbol, std::uint32_t key)
{
    if (m_used == m_room)
        AddEntryRoom();
    const std::int32_t index = m_used++;
    Bucket& b = BucketAt(key & m_mask);
    EntryAt(index) = Entry{symbol, key, b.head};
    b.head = index;
    b.key1 = b.key0;
    b.key0 = key;
    ++b.count;
    ++m_count;
    // Worlds with many thousands of DEF names keep their lookups short: the
    // buckets double once they hold one symbol each on average (every DEF
    // is looked up before it is added).
    if (static_cast<std::uint32_t>(m_count) > m_mask + 1 && m_mask + 1 < (1u << 20))
        Grow();
    return m_count;
}

void CKvoSymbolTable::Grow()
{
    const std::uint32_t buckets = m_mask + 1;
    const std::uint32_t grown = buckets * 2;
    // Room for the new buckets: the first block while it is not whole (it
    // is moved into a bigger one), else blocks of their own.
    if (grown <= kBlock) {
        Bucket* block = AllocateArray<Bucket>(grown);
        std::memcpy(block, m_bucketBlocks[0], buckets * sizeof(Bucket));
        KvoFree(m_bucketBlocks[0]);
        m_bucketBlocks[0] = block;
    } else {
        const std::uint32_t had = BucketBlocksFor(buckets);
        const std::uint32_t blocks = grown >> kBlockShift;
        Bucket** list = AllocateArray<Bucket*>(blocks);
        std::memcpy(list, m_bucketBlocks, had * sizeof(Bucket*));
        for (std::uint32_t i = had; i < blocks; ++i)
            list[i] = nullptr;
        try {
            for (std::uint32_t i = had; i < blocks; ++i)
                list[i] = AllocateArray<Bucket>(kBlock);
        } catch (...) {
            for (std::uint32_t i = had; i < blocks; ++i)
                KvoFree(list[i]);
            KvoFree(list);
            throw;
        }
        if (m_bucketBlocks != m_firstBucketBlock)
            KvoFree(m_bucketBlocks);
        m_bucketBlocks = list;
    }
    m_mask = grown - 1;
    // Each chain keeps its order in both halves: the entries whose key has
    // the new bit go to the partner bucket. Chains of one entry, and of two
    // that stay together, move without a look at their entries.
    for (std::uint32_t i = 0; i < buckets; ++i) {
        Bucket& low = BucketAt(i);
        Bucket& high = BucketAt(i + buckets);
        high = Bucket{-1, 0, 0, 0};
        if (low.count == 0)
            continue;
        const bool up0 = (low.key0 & buckets) != 0;
        if (low.count == 1 || (low.count == 2 && up0 == ((low.key1 & buckets) != 0))) {
            if (up0) {
                high = low;
                low = Bucket{-1, 0, 0, 0};
            }
            continue;
        }
        Bucket* sides[2] = {&low, &high};
        std::int32_t tails[2] = {-1, -1};
        Bucket halves[2] = {{-1, 0, 0, 0}, {-1, 0, 0, 0}};
        for (std::int32_t e = low.head; e >= 0;) {
            Entry& entry = EntryAt(e);
            const std::int32_t next = entry.next;
            const int side = (entry.key & buckets) != 0;
            Bucket& half = halves[side];
            if (tails[side] < 0)
                half.head = e;
            else
                EntryAt(tails[side]).next = e;
            tails[side] = e;
            if (half.count == 0)
                half.key0 = entry.key;
            else if (half.count == 1)
                half.key1 = entry.key;
            ++half.count;
            e = next;
        }
        for (int side = 0; side < 2; ++side) {
            if (tails[side] >= 0)
                EntryAt(tails[side]).next = -1;
            *sides[side] = halves[side];
        }
    }
}

std::int32_t CKvoSymbolTable::FindEntry(const Bucket& b, std::uint32_t key, const char* name, const CKvoSymbol* symbol,
                                        std::int32_t* previous) const
{
    // The chain runs from the last added to the first: the match wanted is
    // the last one met.
    std::int32_t found = -1;
    std::int32_t before = -1;
    for (std::int32_t i = b.head, last = -1; i >= 0;) {
        const Entry& e = EntryAt(i);
        if (name ? e.key == key && std::strcmp(e.symbol->GetText(), name) == 0 : e.symbol == symbol) {
            found = i;
            before = last;
        }
        last = i;
        i = e.next;
    }
    if (previous)
        *previous = before;
    return found;
}

void CKvoSymbolTable::Unlink(Bucket& b, std::int32_t index, std::int32_t previous)
{
    Entry& e = EntryAt(index);
    if (previous < 0)
        b.head = e.next;
    else
        EntryAt(previous).next = e.next;
    e.symbol = nullptr;
    e.next = -1;
    --b.count;
    --m_count;
    if (b.count >= 1) {
        const Entry& first = EntryAt(b.head);
        b.key0 = first.key;
        if (b.count >= 2)
            b.key1 = EntryAt(first.next).key;
    }
}

CKvoSymbol* CKvoSymbolTable::LookupSymbol(const char* name) const
{
    // A scope's own class table is most often empty (a world without PROTOs),
    // and every node's class name is looked up there before the enclosing
    // scope's: no key is computed for it.
    if (!name || !m_count)
        return nullptr;
    const std::uint32_t key = Key(name);
    const Bucket& b = BucketAt(key & m_mask);
    if (!MayHold(b, key))
        return nullptr;
    const std::int32_t i = FindEntry(b, key, name, nullptr, nullptr);
    return i >= 0 ? EntryAt(i).symbol : nullptr;
}

void CKvoSymbolTable::RemoveSymbol(CKvoSymbol* symbol)
{
    if (!symbol || !m_count)
        return;
    Bucket& b = BucketAt(Key(symbol->GetText()) & m_mask);
    std::int32_t previous = -1;
    const std::int32_t i = FindEntry(b, 0, nullptr, symbol, &previous);
    if (i >= 0)
        Unlink(b, i, previous);
}

CKvoSymbol* CKvoSymbolTable::GetSymbol(int index) const
{
    // Without removals the entries are the ordered list itself; after some,
    // the empty ones are stepped over.
    if (m_count == m_used)
        return EntryAt(index).symbol;
    for (std::int32_t i = 0; i < m_used; ++i) {
        CKvoSymbol* s = EntryAt(i).symbol;
        if (s && index-- == 0)
            return s;
    }
    return nullptr;
}

int CKvoSymbolTable::GetChainLength(const char* name) const
{
    return static_cast<int>(BucketAt(Key(name ? name : "") & m_mask).count);
}
