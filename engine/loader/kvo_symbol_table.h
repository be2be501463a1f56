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
    int GetCount() const { return m_count; }
    CKvoSymbol* GetSymbol(int index) const;

    // h = h * 2 xor c over the name's bytes, each sign-extended, in 32-bit
    // unsigned arithmetic.
    static std::uint32_t Hash(const char* name);

    // How many symbols share the bucket of the name (for tests of how
    // names spread over the buckets), and the bucket's number.
    int GetChainLength(const char* name) const;
    std::uint32_t GetBucketIndex(const char* name) const { return Key(name ? name : "") & m_mask; }
    int GetBucketCount() const { return static_cast<int>(m_mask + 1); }

private:
    // The bucket key of a name. A name that ends in a decimal number
    // ("T1" ... "T199999") is keyed by the bytes before the number, the
    // number's count of digits and its value: the values of one run of 256
    // take the 256 buckets of one aligned block (in an order of their own),
    // so the DEF names of a file numbered in sequence touch neighbouring
    // buckets instead of a new cache line and page each, while each run
    // lands at a spot of its own. Other names are spread by all their bytes.
    static std::uint32_t Key(const char* name);

    // The entries lie in blocks of 64 in the order they were added; each
    // bucket chains its own from the last added to the first, so filing one
    // writes only the new entry and its bucket. A removed entry stays in its
    // block, unlinked and empty. The blocks (and those of the buckets) are
    // pool blocks: a big table grows by adding blocks, never by moving what
    // it holds into fresh memory, and the blocks of an unloaded world serve
    // the next one.
    struct Entry {
        CKvoSymbol* symbol;
        std::uint32_t key;
        std::int32_t next;
    };
    // The chain of a bucket, its length and the keys of its first two
    // entries: a lookup of a name not filed (every new DEF) is answered from
    // the bucket alone when the chain holds two entries or fewer.
    struct Bucket {
        std::int32_t head;
        std::uint32_t count;
        std::uint32_t key0;
        std::uint32_t key1;
    };
    static constexpr unsigned kBlockShift = 6;
    static constexpr std::uint32_t kBlock = 1u << kBlockShift;

    Entry& EntryAt(std::int32_t index) const
    {
        return m_entryBlocks[static_cast<std::uint32_t>(index) >> kBlockShift]
                            [static_cast<std::uint32_t>(index) & (kBlock - 1)];
    }
    Bucket& BucketAt(std::uint32_t index) const { return m_bucketBlocks[index >> kBlockShift][index & (kBlock - 1)]; }
    // The blocks that hold that many buckets: a table smaller than a block
    // keeps its buckets in one block of their own size.
    static std::uint32_t BucketBlocksFor(std::uint32_t buckets) { return buckets > kBlock ? buckets >> kBlockShift : 1; }

    // False when the bucket's own keys tell that no entry of the key is in
    // its chain: a name not filed (every new DEF) is most often answered so.
    static bool MayHold(const Bucket& b, std::uint32_t key)
    {
        return b.count > 2 || (b.count != 0 && (b.key0 == key || (b.count == 2 && b.key1 == key)));
    }
    // Appends an entry for the symbol and links it into its bucket.
    int File(CKvoSymbol* symbol, std::uint32_t key);
    // The oldest entry of the bucket's chain whose symbol has that name (or,
    // for a null name, is that symbol), and the entry before it in the
    // chain (-1 for none); -1 when none matches.
    std::int32_t FindEntry(const Bucket& bucket, std::uint32_t key, const char* name, const CKvoSymbol* symbol,
                           std::int32_t* previous) const;
    // Takes the entry out of its bucket's chain and empties it.
    void Unlink(Bucket& bucket, std::int32_t index, std::int32_t previous);
    // Room for one more entry at the end.
    void AddEntryRoom();
    // Doubles the buckets, splitting each chain between a bucket and its
    // new partner.
    void Grow();

    std::uint32_t m_mask;
    // Filed symbols, and entries used (removed ones included).
    int m_count = 0;
    std::int32_t m_used = 0;
    // Room in the entry blocks; the first block starts small and doubles
    // up to a whole block, as most tables hold a few names only.
    std::int32_t m_room = 0;
    Entry** m_entryBlocks;
    std::uint32_t m_entryBlockRoom = 1;
    Bucket** m_bucketBlocks;
    // The block lists of a table of one block each.
    Entry* m_firstEntryBlock[1] = {nullptr};
    Bucket* m_firstBucketBlock[1] = {nullptr};
};
