// The arena behind the DOM's trees: blocks come from it only where it is
// current, freeing them does nothing, growing them copies, every other block
// (on this thread outside it, on other threads always) is the heap's as
// before, and nothing of it is left once it is gone. Then documents of every
// kind loaded and released on several threads at once, beside other libxml2
// users.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/xml/xml_arena.h"
#include "platform/xml/xmldom.h"

namespace {

TEST(XmlArena, BlocksComeFromTheArenaOnlyWhereItIsCurrent) {
  ASSERT_TRUE(CXmlArena::Available());
  xmlInitParser();
  auto arena = std::make_unique<CXmlArena>();
  void* inside = nullptr;
  char* text = nullptr;
  void* grown = nullptr;
  void* big = nullptr;
  void* heap = xmlMalloc(40);
  {
    CXmlArena::Current current(arena.get());
    inside = xmlMalloc(24);
    std::memset(inside, 'a', 24);
    text = xmlMemStrdup("kept");
    grown = xmlRealloc(inside, 4000);  // copies: the block stays as it was
    // Blocks too big for the arena come from the heap and are counted.
    big = xmlMalloc(size_t(20) << 20);
    // A heap block grown here stays the heap's.
    heap = xmlRealloc(heap, 80);
    {
      CXmlArena::Current none(nullptr);
      void* outside = xmlMalloc(16);
      EXPECT_FALSE(CXmlArena::Owns(outside));
      xmlFree(outside);
    }
  }
  EXPECT_TRUE(CXmlArena::Owns(inside));
  EXPECT_TRUE(CXmlArena::Owns(text));
  EXPECT_TRUE(CXmlArena::Owns(grown));
  EXPECT_NE(grown, inside);
  EXPECT_EQ(std::string(static_cast<char*>(grown), 24), std::string(24, 'a'));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % 16, 0u);
  EXPECT_FALSE(CXmlArena::Owns(big));
  EXPECT_FALSE(CXmlArena::Owns(heap));
  EXPECT_EQ(arena->Spilled(), 1u);

  // Freeing an arena block leaves it readable; growing it outside the arena
  // gives a heap block with its text.
  xmlFree(text);
  EXPECT_STREQ(text, "kept");
  char* moved = static_cast<char*>(xmlRealloc(text, 64));
  EXPECT_FALSE(CXmlArena::Owns(moved));
  EXPECT_STREQ(moved, "kept");
  xmlFree(moved);
  xmlFree(big);
  xmlFree(heap);
  xmlFree(grown);

  // Other threads keep the heap while this one builds in the arena, and may
  // free the arena's blocks.
  void* mine = nullptr;
  void* theirs = nullptr;
  {
    CXmlArena::Current current(arena.get());
    mine = xmlMalloc(32);
    std::thread([&] {
      theirs = xmlMalloc(32);
      xmlFree(mine);
    }).join();
  }
  EXPECT_TRUE(CXmlArena::Owns(mine));
  EXPECT_FALSE(CXmlArena::Owns(theirs));
  xmlFree(theirs);

  arena.reset();
  EXPECT_FALSE(CXmlArena::Owns(inside));
  EXPECT_FALSE(CXmlArena::Owns(mine));
}

// Packed blocks lie in the arena at multiples of 8 bytes, each after the
// last without room between them, across the blocks they are cut from; a
// big one has a block of its own, and one too big for the arena is refused.
TEST(XmlArena, PackedBlocksLieCloseTogetherInTheArena) {
  auto arena = std::make_unique<CXmlArena>();
  std::vector<char*> blocks;
  for (size_t size : {size_t(1), size_t(40), size_t(13), size_t(8)})
    blocks.push_back(static_cast<char*>(arena->AllocatePacked(size)));
  EXPECT_EQ(blocks[1], blocks[0] + 8);
  EXPECT_EQ(blocks[2], blocks[1] + 40);
  EXPECT_EQ(blocks[3], blocks[2] + 16);
  // Enough small blocks to need more blocks to cut from, all writable.
  std::vector<char*> many;
  for (int i = 0; i < 20000; ++i) {
    auto* block = static_cast<char*>(arena->AllocatePacked(24));
    ASSERT_NE(block, nullptr);
    std::memset(block, i & 0xFF, 24);
    many.push_back(block);
  }
  void* big = arena->AllocatePacked(100000);
  ASSERT_NE(big, nullptr);
  std::memset(big, 1, 100000);
  for (size_t i = 0; i < many.size(); ++i) ASSERT_EQ(many[i][23], static_cast<char>(i & 0xFF));
  for (void* block : {static_cast<void*>(blocks[0]), static_cast<void*>(many.back()), big}) {
    EXPECT_TRUE(CXmlArena::Owns(block));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
  }
  EXPECT_EQ(arena->AllocatePacked(size_t(40) << 20), nullptr);
  EXPECT_EQ(arena->Spilled(), 0u);
}

TEST(XmlArena, TheLastErrorOutlivesTheArena) {
  // libxml2's own state is made before, outside the arena.
  xmlInitParser();
  auto arena = std::make_unique<CXmlArena>();
  {
    CXmlArena::Current current(arena.get());
    xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr) {});
    xmlDocPtr doc = xmlReadMemory("<a><b></a>", 10, "broken.xml", nullptr, 0);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    EXPECT_EQ(doc, nullptr);
  }
  const xmlError* error = xmlGetLastError();
  ASSERT_NE(error, nullptr);
  ASSERT_NE(error->message, nullptr);
  EXPECT_TRUE(CXmlArena::Owns(error->message));
  std::string message = error->message;
  CXmlArena::MoveLastErrorOut();
  EXPECT_FALSE(CXmlArena::Owns(error->message));
  EXPECT_FALSE(CXmlArena::Owns(error->file));
  arena.reset();
  EXPECT_EQ(message, error->message);
  EXPECT_STREQ(error->file, "broken.xml");
  xmlResetLastError();
}

std::string TextOfRoot(IXMLDOMDocument* document) {
  IXMLDOMNode* root = nullptr;
  std::string text;
  if (document->get_documentElement(&root) == S_OK) root->get_text(&text);
  SafeRelease(root);
  return text;
}

// Trees freed with their arena (nodes only from the parse), freed node by
// node (entity copies, a text too big for the arena) and refused documents,
// each loaded and released on its own thread, its nodes released on
// another, while a further thread uses libxml2 without the DOM.
TEST(XmlArena, DocumentsOfEveryKindLoadAndGoOnSeveralThreads) {
  struct Case {
    std::string text;
    bool loads;
    std::string rootText;
  };
  std::string huge(size_t(20) << 20, 'h');
  const std::vector<Case> cases = {
      {"<?p d?><!--c--><!DOCTYPE r [<!ATTLIST r a CDATA 'x'>]><r a='1'>t<s/><![CDATA[c]]>&amp;&#65;</r>", true,
       "tc&A"},
      {"<!DOCTYPE r [<!ENTITY e '<i>e</i>'>]><r xml:lang='en'>&e;&e;</r>", true, "ee"},
      {"<r>" + huge + "</r>", true, huge},
      {"<r><s></r>", false, ""},
  };
  std::vector<IXMLDOMNode*> roots(cases.size() * 4, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < roots.size(); ++i) {
    threads.emplace_back([&, i] {
      const Case& c = cases[i % cases.size()];
      IXMLDOMDocument* document = nullptr;
      CreateXMLDOMDocument(&document);
      VARIANT_BOOL ok = VARIANT_FALSE;
      document->loadXML(c.text.data(), c.text.size(), &ok);
      EXPECT_EQ(ok == VARIANT_TRUE, c.loads) << i;
      EXPECT_EQ(TextOfRoot(document), c.rootText) << i;
      document->get_documentElement(&roots[i]);
      document->Release();
    });
  }
  threads.emplace_back([] {
    for (int i = 0; i < 50; ++i) {
      xmlDocPtr doc = xmlReadMemory("<x><y z='1'/>text</x>", 21, nullptr, nullptr, 0);
      ASSERT_NE(doc, nullptr);
      xmlChar* dumped = nullptr;
      int size = 0;
      xmlDocDumpMemory(doc, &dumped, &size);
      EXPECT_GT(size, 0);
      xmlFree(dumped);
      xmlFreeDoc(doc);
    }
  });
  for (std::thread& thread : threads) thread.join();
  // The nodes keep their trees alive past the documents, released elsewhere.
  std::thread([&] {
    for (size_t i = 0; i < roots.size(); ++i) {
      if (!roots[i]) continue;
      std::string text;
      roots[i]->get_text(&text);
      EXPECT_EQ(text, cases[i % cases.size()].rootText) << i;
      SafeRelease(roots[i]);
    }
  }).join();
}

}  // namespace
