// The symbol table's bucket rule and block storage: how names of different
// shapes spread over the buckets, numbered names kept side by side, and the
// lookup order, removal and ordered list against a plain model through
// growth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/loader/kvo_symbol_table.h"

namespace {

std::string RandomName(std::mt19937& random, std::size_t length)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    std::string s;
    for (std::size_t i = 0; i < length; ++i)
        s += kChars[random() % (sizeof kChars - 1)];
    return s;
}

struct Spread {
    const char* what;
    std::vector<std::string> names;
};

std::vector<Spread> SpreadCases()
{
    std::mt19937 random(7);
    std::vector<Spread> cases;
    Spread words{"random names", {}};
    std::set<std::string> seen;
    while (words.names.size() < 60000) {
        std::string name = RandomName(random, 3 + random() % 12);
        if (seen.insert(name).second)
            words.names.push_back(name);
    }
    cases.push_back(words);
    Spread interleaved{"numbered names of several prefixes, interleaved", {}};
    const char* prefixes[] = {"T", "S", "Shape_", "Mat", "Transform-", "x"};
    for (int i = 0; i < 10000; ++i)
        for (const char* p : prefixes)
            interleaved.names.push_back(p + std::to_string(i));
    cases.push_back(interleaved);
    Spread padded{"zero-padded numbers beside plain ones", {}};
    for (int i = 0; i < 20000; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "Obj%06d", i);
        padded.names.push_back(text);
        padded.names.push_back("Obj" + std::to_string(i));
    }
    cases.push_back(padded);
    Spread inner{"numbers inside and before names", {}};
    for (int i = 0; i < 20000; ++i) {
        inner.names.push_back("Part" + std::to_string(i) + "_geo");
        inner.names.push_back(std::to_string(i) + "_mat");
    }
    cases.push_back(inner);
    Spread sparse{"numbers far apart and long digit runs", {}};
    for (int i = 0; i < 20000; ++i) {
        sparse.names.push_back("N" + std::to_string(static_cast<std::uint64_t>(i) * 7919u * 256u));
        sparse.names.push_back("ID" + std::string(20, '0') + std::to_string(i) + "123456789012345");
    }
    cases.push_back(sparse);
    Spread bare{"plain numbers", {}};
    for (int i = 0; i < 50000; ++i)
        bare.names.push_back(std::to_string(i));
    cases.push_back(bare);
    return cases;
}

} // namespace

TEST(SymbolTableSpread, EveryShapeOfNameKeepsChainsShort)
{
    for (const Spread& c : SpreadCases()) {
        SCOPED_TRACE(c.what);
        std::set<std::string> distinct(c.names.begin(), c.names.end());
        ASSERT_EQ(distinct.size(), c.names.size());
        CKvoSymbolTable table(1);
        std::vector<CKvoSymbol*> symbols;
        for (const std::string& n : c.names) {
            symbols.push_back(new CKvoSymbol(n.c_str()));
            table.AddSymbol(symbols.back());
        }
        // As each lookup sees it: the mean length of the chain a name is in,
        // and the longest one.
        double sum = 0;
        int longest = 0;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            ASSERT_EQ(table.LookupSymbol(c.names[i].c_str()), symbols[i]) << c.names[i];
            const int length = table.GetChainLength(c.names[i].c_str());
            sum += length;
            longest = std::max(longest, length);
        }
        const double mean = sum / static_cast<double>(c.names.size());
        // Random keys give about 1 + the load (0.5 to 1 here) and a longest
        // chain below 10.
        EXPECT_LT(mean, 2.5);
        EXPECT_LE(longest, 12);
    }
}

TEST(SymbolTableSpread, NamesApartOnlyByLeadingZerosOrDigitCountSeldomShareABucket)
{
    CKvoSymbolTable table(4096);
    ASSERT_EQ(table.GetBucketCount(), 4096);
    int shared = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::string plain = "T" + std::to_string(i);
        for (const std::string& other : {"T0" + std::to_string(i), "T00" + std::to_string(i)})
            shared += table.GetBucketIndex(plain.c_str()) == table.GetBucketIndex(other.c_str());
    }
    // By chance about 4000 / 4096 pairs.
    EXPECT_LE(shared, 8);
    // Prefixes that differ in one byte, and the same digits after different
    // prefixes, land apart too.
    shared = 0;
    for (int i = 0; i < 2000; ++i)
        shared += table.GetBucketIndex(("A" + std::to_string(i)).c_str()) ==
                  table.GetBucketIndex(("B" + std::to_string(i)).c_str());
    EXPECT_LE(shared, 8);
}

TEST(SymbolTableSpread, NamesNumberedInSequenceTouchNeighbouringBuckets)
{
    // Four buckets fill a cache line: 4096 names in sequence touch about a
    // quarter as many lines, where names spread at random would touch one
    // line each (some 3,300 of the 4,096 lines).
    CKvoSymbolTable table(1 << 14);
    for (const char* prefix : {"T", "Shape", "node_"}) {
        std::set<std::uint32_t> lines;
        for (int i = 0; i < 4096; ++i)
            lines.insert(table.GetBucketIndex((prefix + std::to_string(i)).c_str()) / 4);
        EXPECT_LE(lines.size(), 1100u) << prefix;
    }
}

TEST(SymbolTableModel, LookupsRemovalsAndOrderMatchAPlainListThroughGrowth)
{
    // Names from a small set, so that many come more than once, mixed with
    // numbered ones; a table of one bucket grows many times on the way and
    // its chains are split with entries of one name, of neighbouring
    // numbers and of colliding keys.
    std::mt19937 random(11);
    std::vector<std::string> pool;
    for (int i = 0; i < 300; ++i)
        pool.push_back(RandomName(random, 1 + random() % 4));
    for (int i = 0; i < 3000; ++i)
        pool.push_back("T" + std::to_string(i));
    CKvoSymbolTable table(1);
    std::vector<CKvoSymbol*> model;   // live symbols in the order added
    std::vector<CKvoSymbol*> removed; // the caller's to delete
    auto firstOf = [&](const std::string& name) -> CKvoSymbol* {
        for (CKvoSymbol* s : model)
            if (name == s->GetText())
                return s;
        return nullptr;
    };
    auto check = [&]() {
        ASSERT_EQ(table.GetCount(), static_cast<int>(model.size()));
        for (std::size_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(table.GetSymbol(static_cast<int>(i)), model[i]) << i;
        for (const std::string& n : pool)
            ASSERT_EQ(table.LookupSymbol(n.c_str()), firstOf(n)) << n;
    };
    for (int step = 0; step < 12000; ++step) {
        const std::string& name = pool[random() % pool.size()];
        switch (random() % 8) {
        case 0:
        case 1:
        case 2: {
            auto* s = new CKvoSymbol(name.c_str());
            ASSERT_EQ(table.AddSymbol(s), static_cast<int>(model.size()) + 1);
            model.push_back(s);
            break;
        }
        case 3:
        case 4: {
            auto* s = new CKvoSymbol(name.c_str());
            CKvoSymbol* expected = firstOf(name);
            ASSERT_EQ(table.ReplaceSymbol(s), expected) << name;
            if (expected) {
                model.erase(std::find(model.begin(), model.end(), expected));
                removed.push_back(expected);
            }
            model.push_back(s);
            break;
        }
        case 5:
            if (!model.empty()) {
                // Any symbol, not only the first of its name.
                CKvoSymbol* s = model[random() % model.size()];
                table.RemoveSymbol(s);
                model.erase(std::find(model.begin(), model.end(), s));
                removed.push_back(s);
            }
            break;
        case 6: {
            // A symbol never filed changes nothing.
            CKvoSymbol stranger(name.c_str());
            table.RemoveSymbol(&stranger);
            break;
        }
        default:
            ASSERT_EQ(table.LookupSymbol(name.c_str()), firstOf(name)) << name;
        }
        if (step % 1500 == 0)
            check();
    }
    check();
    EXPECT_EQ(table.LookupSymbol(""), nullptr);
    EXPECT_EQ(table.LookupSymbol(nullptr), nullptr);
    for (CKvoSymbol* s : removed)
        delete s;
}
