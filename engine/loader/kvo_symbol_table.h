// Named objects of the loader, the script engine and the other name-keyed
// users: CKvoSymbol holds a reference on its name; CKvoSymbolTable files
// symbols in hash buckets and keeps them in the order they were added.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_string.h"

class KVO_API CKvoSymbol : public CKvoAllocated {
public:
    // Takes one reference on the name.
    explicit CKvoSymbol(CKvoString* name);
    // Copies the text into a new name string.
    explicit CKvoSymbol(const char* name);
    virtual ~CKvoSymbol();

    CKvoSymbol(const CKvoSymbol&) = delete;
    CKvoSymbol& operator=(const CKvoSymbol&) = delete;

    CKvoString* GetName() const { return m_name; }
    const char* GetText() const;

private:
    CKvoString* m_name;
};

class KVO_API CKvoSymbolTable : public CKvoAllocated {
public:
    // The table starts with about that many buckets (the next power of
    // two) and grows them as it fills.
    explicit CKvoSymbolTable(int bucketCount);
    // Deletes every symbol still filed in a bucket.
    virtual ~CKvoSymbolTable();

    CKvoSymbolTable(const CKvoSymbolTable&) = delete;
    CKvoSymbolTable& operator=(const CKvoSymbolTable&) = delete;

    // Files the symbol under its own name and appends it to the ordered list;
    // answers the new count. An existing symbol of that name is not looked for.
    int AddSymbol(CKvoSymbol* symbol);
    // The first symbol of the name's bucket whose name equals the text
    // exactly (case-sensitive), or null.
    CKvoSymbol* LookupSymbol(const char* name) const;
    // Files the symbol as AddSymbol does, first taking out (without
    // deleting it) the one of that name already filed, which it answers, or
    // null. The name's key is computed once for both, where a lookup and an
    // add computed it twice.
    CKvoSymbol* ReplaceSymbol(CKvoSymbol* symbol);
    // Takes the symbol out of its bucket and the ordered list without deleting it.
    void RemoveSymbol(CKvoSymbol* symbol);

    // The symbols in the order they were added.
    int GetCount() const { return static_cast<int>(m_ordered.size()); }
    CKvoSymbol* GetSymbol(int index) const { return m_ordered[static_cast<std::size_t>(index)]; }

    // h = h * 2 xor c over the name's bytes, each sign-extended, in 32-bit
    // unsigned arithmetic.
    static std::uint32_t Hash(const char* name);

private:
    // The bucket key: a wider hash than Hash, whose values crowd together
    // for names that differ only in their digits ("T1" ... "T199999").
    static std::uint64_t Key(const char* name);
    std::size_t BucketOf(std::uint64_t key) const;
    void Rehash(int bucketCount);

    void Link(std::int32_t index);
    CKvoSymbol* Find(std::uint64_t key, const char* name) const;
    int File(CKvoSymbol* symbol, std::uint64_t key);

    // The entries lie in one array in the order they were added; each
    // bucket chains its own from first to last, so a lookup finds the first
    // symbol of a name. A removed entry stays in the array, unlinked and
    // empty. One array instead of one list per bucket keeps a big table
    // (many thousands of DEF names) to a few blocks, cheap to grow and free.
    struct Entry {
        CKvoSymbol* symbol;
        std::uint64_t key;
        std::int32_t next;
    };
    // First and last entry of a bucket, side by side: filing a symbol
    // reads and writes both, and in a big table each is a cache miss of its
    // own when they lie apart. -1 when the bucket is empty. The first
    // entry's key is kept with them, so that a lookup of a name not filed
    // (every new DEF) is answered from the bucket alone when it holds one.
    struct Bucket {
        std::int32_t head;
        std::int32_t tail;
        std::uint64_t headKey;
    };

    // A power of two.
    int m_bucketCount;
    std::vector<Entry, CKvoAllocator<Entry>> m_entries;
    std::vector<Bucket, CKvoAllocator<Bucket>> m_buckets;
    std::vector<CKvoSymbol*, CKvoAllocator<CKvoSymbol*>> m_ordered;
};
