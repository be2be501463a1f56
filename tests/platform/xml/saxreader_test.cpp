/*
 * Runs documents from strings and files through the SAX reader and compares what its handlers
 * receive with expected lists. The fixture gives each test a new reader with a recorder and an
 * error log attached; a parse calls back into them, and the test then reads their fields. Those
 * fields keep growing from one parse to the next, so a test that parses repeatedly either clears
 * them or expects the sum. Tests with special needs attach a handler derived from the recorder
 * instead. Tests outside the fixture check the mapping of URLs to paths and the counting of
 * handler references.
 */
#include "platform/xml/saxreader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Callbacks pass text as a pointer and a length, so the copy goes by the length and does not look
// for a terminator.
std::string S(const char* text, int length) { return std::string(text, static_cast<size_t>(length)); }

// Writes every callback as one line of text, so that a whole parse can be
// compared with what it should have been.
class Recorder : public ISAXContentHandler {
 public:
  std::vector<std::string> events;
  // Kept apart from the events because a reader may deliver one run of text in several pieces;
  // joined, the result does not depend on where it was split.
  std::string text;  // all characters, joined
  // Zero-based index of the start tag that is answered with failCode. The default -1 matches none,
  // since elements counts up from 0.
  int failAtElement = -1;
  HRESULT failCode = E_ABORT;
  int elements = 0;
  // Only counted, never acted on: the handlers live on the stack or in the fixture, so Release
  // must not delete them.
  int references = 0;
  // Borrowed without taking a reference and not reset after a parse, so it is used only inside
  // callbacks.
  ISAXLocator* locator = nullptr;
  std::vector<int> elementLines;

  // Clears the result first, so that a refused interface leaves null behind, and adds a reference
  // only when it hands out a pointer.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_ISAXContentHandler) {
      *object = this;
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++references); }
  ULONG Release() override { return static_cast<ULONG>(--references); }

  HRESULT putDocumentLocator(ISAXLocator* l) override {
    locator = l;
    return S_OK;
  }
  HRESULT startDocument() override {
    events.push_back("startDocument");
    return S_OK;
  }
  HRESULT endDocument() override {
    events.push_back("endDocument");
    return S_OK;
  }
  // The default namespace has an empty prefix and shows up as "prefix =urn:d".
  HRESULT startPrefixMapping(const char* p, int pl, const char* u, int ul) override {
    events.push_back("prefix " + S(p, pl) + "=" + S(u, ul));
    return S_OK;
  }
  HRESULT endPrefixMapping(const char* p, int pl) override {
    events.push_back("endprefix " + S(p, pl));
    return S_OK;
  }
  // Builds one line with the namespace in braces, the local name, the qualified name and then each
  // attribute in the same form, for example "start {urn:p}c p:c". The line is stored before the
  // failure check, so the element that stops a parse is still on record.
  HRESULT startElement(const char* u, int ul, const char* l, int ll, const char* q, int ql,
                       ISAXAttributes* a) override {
    std::string e = "start {" + S(u, ul) + "}" + S(l, ll) + " " + S(q, ql);
    int n = 0;
    a->getLength(&n);
    for (int i = 0; i < n; ++i) {
      const char *au, *al, *aq, *av;
      int aul, all, aql, avl;
      a->getName(i, &au, &aul, &al, &all, &aq, &aql);
      a->getValue(i, &av, &avl);
      e += " [{" + S(au, aul) + "}" + S(al, all) + " " + S(aq, aql) + "=" + S(av, avl) + "]";
    }
    events.push_back(e);
    // Stays 0 when no locator was handed over, which cannot be mistaken for a real line, as those
    // count from 1.
    int line = 0;
    if (locator) locator->getLineNumber(&line);
    elementLines.push_back(line);
    // Compares before counting: with failAtElement 1 the first start tag compares 0 and passes,
    // the second compares 1 and fails, and elements ends at 2.
    if (elements++ == failAtElement) return failCode;
    return S_OK;
  }
  HRESULT endElement(const char* u, int ul, const char* l, int ll, const char* q, int ql) override {
    events.push_back("end {" + S(u, ul) + "}" + S(l, ll) + " " + S(q, ql));
    return S_OK;
  }
  HRESULT characters(const char* t, int l) override {
    text.append(t, static_cast<size_t>(l));
    return S_OK;
  }
  // Whitespace reported this way joins the other text, so tests need not care which of the two
  // callbacks delivered it.
  HRESULT ignorableWhitespace(const char* t, int l) override { return characters(t, l); }
  HRESULT processingInstruction(const char* t, int tl, const char* d, int dl) override {
    events.push_back("pi " + S(t, tl) + " " + S(d, dl));
    return S_OK;
  }
  HRESULT skippedEntity(const char* n, int l) override {
    events.push_back("skipped " + S(n, l));
    return S_OK;
  }
};

// Keeps each report with its kind, message, line and code. Errors and warnings answer S_OK, while
// a fatal error hands back the code it was given.
class ErrorLog : public ISAXErrorHandler {
 public:
  struct Entry {
    std::string kind, message;
    int line;
    HRESULT code;
  };
  std::vector<Entry> entries;
  int references = 0;

  // Refuses every interface, which makes this object the unsuitable one in the last lexical
  // handler check.
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++references); }
  ULONG Release() override { return static_cast<ULONG>(--references); }
  // Add returns nothing, so the comma operator runs it first and then yields the result code.
  HRESULT error(ISAXLocator* l, const char* m, HRESULT c) override { return Add("error", l, m, c), S_OK; }
  HRESULT fatalError(ISAXLocator* l, const char* m, HRESULT c) override { return Add("fatal", l, m, c), c; }
  HRESULT ignorableWarning(ISAXLocator* l, const char* m, HRESULT c) override {
    return Add("warning", l, m, c), S_OK;
  }
  void Add(const char* kind, ISAXLocator* l, const char* m, HRESULT c) {
    // Remains -1 if the locator does not fill it in, so an unset line differs from the 0 expected
    // for documents that cannot be opened.
    int line = -1;
    l->getLineNumber(&line);
    entries.push_back({kind, m, line, c});
  }
  // Returns the first fatal report, or null if there is none. The pointer leads into entries and
  // is invalid once that vector is cleared or grows.
  const Entry* Fatal() const {
    for (const Entry& e : entries)
      if (e.kind == "fatal") return &e;
    return nullptr;
  }
};

class SaxReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateSAXXMLReader(&reader), S_OK);
    reader->putContentHandler(&recorder);
    reader->putErrorHandler(&log);
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    dir = fs::temp_directory_path() / ("zorv_sax_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    // Releasing the reader makes it drop its handlers, so this has to happen while the attached
    // handlers still exist; recorder and log are members and outlive this call.
    reader->Release();
    fs::remove_all(dir);
  }
  HRESULT Parse(const std::string& xml) { return reader->parse(xml.data(), xml.size()); }
  // The temporary stream is destroyed at the end of its statement, so the file is flushed and
  // closed before its path is returned. Binary mode keeps the bytes as given.
  std::string Write(const std::string& name, const std::string& content) {
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

  ISAXXMLReader* reader = nullptr;
  Recorder recorder;
  ErrorLog log;
  fs::path dir;
};

TEST_F(SaxReaderTest, ReportsElementsNamesAttributesAndTextInOrder) {
  HRESULT hr = Parse(
      "<?xml version='1.0'?>\n"
      "<?app do this?>\n"
      "<r xmlns='urn:d' xmlns:p='urn:p' a='1' p:b='x&amp;y'>"
      "t&lt;1<![CDATA[<raw>]]>&#x41;"
      "<p:c/><e q=''/>"
      "</r>");
  ASSERT_EQ(hr, S_OK);
  // The XML declaration yields no event, and the xmlns attributes appear as prefix lines and not
  // among the attributes. The default namespace applies to the element r but not to its plain
  // attribute a, hence "{}a".
  std::vector<std::string> expected = {
      "startDocument",
      "pi app do this",
      "prefix =urn:d",
      "prefix p=urn:p",
      "start {urn:d}r r [{}a a=1] [{urn:p}b p:b=x&y]",
      "start {urn:p}c p:c",
      "end {urn:p}c p:c",
      "start {urn:d}e e [{}q q=]",
      "end {urn:d}e e",
      "end {urn:d}r r",
      "endprefix p",
      "endprefix ",
      "endDocument",
  };
  EXPECT_EQ(recorder.events, expected);
  // Four sources joined: "t", the decoded "<", "1", the CDATA text taken literally, and character
  // 0x41, which is "A".
  EXPECT_EQ(recorder.text, "t<1<raw>A");
  EXPECT_TRUE(log.entries.empty());
}

// Prefixes declared at several depths, by elements among others that
// declare none: each element's own prefixes end with it, the last declared
// first, and only there.
TEST_F(SaxReaderTest, PrefixMappingsEndWithTheElementThatDeclaredThem) {
  ASSERT_EQ(Parse("<r xmlns:a='urn:a'><s><t xmlns:b='urn:b' xmlns:c='urn:c'><u/></t><v xmlns:d='urn:d'/></s>"
                  "<w/></r>"),
            S_OK);
  std::vector<std::string> mappings;
  // A search with rfind that may only match at position 0 is a test for how the text starts; start
  // tags and document events are left out.
  for (const std::string& e : recorder.events)
    if (e.rfind("prefix", 0) == 0 || e.rfind("endprefix", 0) == 0 || e.rfind("end {", 0) == 0) mappings.push_back(e);
  // The element u declares nothing, so no prefix ends with it. After t ends, c goes before b,
  // although b was declared first.
  EXPECT_EQ(mappings, (std::vector<std::string>{"prefix a=urn:a", "prefix b=urn:b", "prefix c=urn:c", "end {}u u",
                                                "end {}t t", "endprefix c", "endprefix b", "prefix d=urn:d",
                                                "end {}v v", "endprefix d", "end {}s s", "end {}w w", "end {}r r",
                                                "endprefix a"}));
}

// More element names than the reader keeps the lengths of, of every length
// from 1 to 150 and each used again after all the others: every start and
// end tag hands over its own name and length.
TEST_F(SaxReaderTest, ManyElementNamesKeepTheirLengths) {
  std::string document = "<r>";
  std::vector<std::string> expected = {"startDocument", "start {}r r"};
  for (int pass = 0; pass < 2; ++pass)
    for (int n = 1; n <= 150; ++n) {
      // The length n makes each name unique: n = 1 gives just "e", and n = 27 gives "e" followed
      // by 26 times "b", as 27 % 26 is 1. The second pass repeats all 150 names.
      const std::string name = "e" + std::string(static_cast<size_t>(n - 1), static_cast<char>('a' + n % 26));
      document += "<" + name + "></" + name + ">";
      expected.push_back("start {}" + name + " " + name);
      expected.push_back("end {}" + name + " " + name);
    }
  document += "</r>";
  expected.push_back("end {}r r");
  expected.push_back("endDocument");
  ASSERT_EQ(Parse(document), S_OK);
  EXPECT_EQ(recorder.events, expected);
}

// Attribute lookups as a handler makes them: by local name with an empty
// namespace, by qualified name, and misses.
class LookupRecorder : public Recorder {
 public:
  // Receives five entries per start tag, in the order of the lookups below.
  std::vector<std::string> found;
  HRESULT startElement(const char*, int, const char*, int, const char*, int, ISAXAttributes* a) override {
    const char* v;
    int l;
    // The empty namespace must find the plain id, even though x:id has the same local name and
    // comes first in the tag. The output values are read only after S_OK.
    found.push_back(a->getValueFromName("", 0, "id", 2, &v, &l) == S_OK ? S(v, l) : "<none>");
    found.push_back(a->getValueFromQName("x:id", 4, &v, &l) == S_OK ? S(v, l) : "<none>");
    found.push_back(a->getValueFromName("urn:x", 5, "id", 2, &v, &l) == S_OK ? S(v, l) : "<none>");
    int index = -1;
    found.push_back(a->getIndexFromName("", 0, "nope", 4, &index) == E_INVALIDARG ? "miss" : "hit");
    found.push_back(a->getValue(99, &v, &l) == E_INVALIDARG ? "bad index" : "ok");
    return S_OK;
  }
};

TEST_F(SaxReaderTest, FindsAttributesByNameAndQualifiedName) {
  LookupRecorder lookup;
  reader->putContentHandler(&lookup);
  ASSERT_EQ(Parse("<r xmlns:x='urn:x' x:id='qualified' id='plain'/>"), S_OK);
  EXPECT_EQ(lookup.found, (std::vector<std::string>{"plain", "qualified", "qualified", "miss", "bad index"}));
  // The reader still holds a reference and would release it in TearDown, after this local handler
  // is gone, so the handler is detached here.
  reader->putContentHandler(nullptr);
}

// The attribute list against the calls per index: same names (at the same
// addresses), namespace, and values with references decoded.
class ListRecorder : public Recorder {
 public:
  std::vector<std::string> seen;
  HRESULT startElement(const char*, int, const char* l, int ll, const char*, int, ISAXAttributes* a) override {
    // The two counts start at different values, so a call that failed to write its result would
    // show up in the comparison.
    int count = -1, length = 0;
    const SaxAttribute* list = a->List(&count);
    a->getLength(&length);
    EXPECT_EQ(count, length);
    // An element without attributes gives a null list, and only such an element does.
    EXPECT_EQ(list == nullptr, count == 0);
    std::string line = S(l, ll) + ":";
    for (int i = 0; i < count; ++i) {
      const char *local, *uri, *value;
      int localLength, uriLength, valueLength;
      a->getLocalName(i, &local, &localLength);
      a->getURI(i, &uri, &uriLength);
      a->getValue(i, &value, &valueLength);
      // Both sides are plain character pointers, so this compares addresses and not text; the
      // values below are compared by content.
      EXPECT_EQ(list[i].localName, local);
      EXPECT_EQ(list[i].hasUri, uriLength > 0);
      EXPECT_EQ(S(list[i].value, list[i].valueLength), S(value, valueLength));
      line += " " + S(local, localLength) + (list[i].hasUri ? "{ns}" : "") + "=" +
              S(list[i].value, list[i].valueLength);
    }
    seen.push_back(line);
    return S_OK;
  }
};

TEST_F(SaxReaderTest, TheAttributeListAnswersAsTheCallsPerIndex) {
  ListRecorder list;
  reader->putContentHandler(&list);
  // In the value of a, the entity e becomes "ent" and &amp; becomes "&", giving "1 ent & 2". The
  // empty c is still listed, the element s covers the null list, and x:b is the one marked with
  // "{ns}".
  ASSERT_EQ(Parse("<!DOCTYPE r [<!ENTITY e 'ent'>]><r xmlns:x='urn:x' a='1 &e; &amp; 2' x:b='q' c=''>"
                  "<s/><t d='&#65;'/></r>"),
            S_OK);
  EXPECT_EQ(list.seen, (std::vector<std::string>{"r: a=1 ent & 2 b{ns}=q c=", "s:", "t: d=A"}));
  reader->putContentHandler(nullptr);
}

// Values with and without references side by side, short ones and ones past
// the length where the search for '&' changes hands, a reference first and
// last: each is listed from its own text, decoded or as written.
TEST_F(SaxReaderTest, TheAttributeListDecodesOnlyTheValuesWithReferences) {
  ListRecorder list;
  reader->putContentHandler(&list);
  // The same 40 characters of longTail are used with a reference at the end, in d, and without
  // one, in g, so a decoded value must not leak into the plain one.
  const std::string longPlain(40, 'p');
  const std::string longTail(40, 't');
  ASSERT_EQ(Parse("<r a='x' b='&amp;' c='" + longPlain + "' d='" + longTail + "&lt;' e='' f='&#66;y'>"
                  "<s g='" + longTail + "' h='1&amp;2'/></r>"),
            S_OK);
  EXPECT_EQ(list.seen, (std::vector<std::string>{
                           "r: a=x b=& c=" + longPlain + " d=" + longTail + "< e= f=By",
                           "s: g=" + longTail + " h=1&2"}));
  reader->putContentHandler(nullptr);
}

// A reference at every place of values of every length up to past the
// longest one searched word by word (the last word overlaps the one before
// it): none is missed, and the same values without it stay as written.
TEST_F(SaxReaderTest, AReferenceIsFoundAtEveryPlaceOfAValue) {
  ListRecorder list;
  reader->putContentHandler(&list);
  std::string document = "<r>";
  std::vector<std::string> expected;
  // The element for length n carries the plain value p and n more attributes, one for each place
  // of the reference.
  for (size_t n = 1; n <= 72; ++n) {
    std::string plain;
    for (size_t i = 0; i < n; ++i) plain.push_back(static_cast<char>('a' + i % 26));
    document += "<v p='" + plain + "'";
    std::string line = "v: p=" + plain;
    for (size_t k = 0; k < n; ++k) {
      const std::string name = "k" + std::to_string(k);
      // Replaces the character at k by a reference: for n = 3 and k = 1 the document says
      // "a&amp;c" and the handler must see "a&c". The written value is four characters longer than
      // the decoded one.
      document += " " + name + "='" + plain.substr(0, k) + "&amp;" + plain.substr(k + 1) + "'";
      line += " " + name + "=" + plain.substr(0, k) + "&" + plain.substr(k + 1);
    }
    document += "/>";
    expected.push_back(line);
  }
  ASSERT_EQ(Parse(document + "</r>"), S_OK);
  // The extra entry is the root element, which the handler sees first and the comparison below
  // skips.
  ASSERT_EQ(list.seen.size(), expected.size() + 1);
  EXPECT_EQ(std::vector<std::string>(list.seen.begin() + 1, list.seen.end()), expected);
  reader->putContentHandler(nullptr);
}

// The local names of elements and attributes, by address.
class NameAddresses : public Recorder {
 public:
  // Pairs the address handed over with a copy of the text made during the callback, so the text
  // can be compared after the parse.
  std::vector<std::pair<const char*, std::string>> names;
  HRESULT startElement(const char*, int, const char* l, int ll, const char*, int, ISAXAttributes* a) override {
    names.emplace_back(l, S(l, ll));
    int n = 0;
    a->getLength(&n);
    for (int i = 0; i < n; ++i) {
      const char* al;
      int all;
      a->getLocalName(i, &al, &all);
      names.emplace_back(al, S(al, all));
    }
    return S_OK;
  }
  // End tags are recorded too, so they must use the same address as the start tags.
  HRESULT endElement(const char*, int, const char* l, int ll, const char*, int) override {
    names.emplace_back(l, S(l, ll));
    return S_OK;
  }
};

TEST_F(SaxReaderTest, EqualNamesComeAtOneAddressForTheWholeParse) {
  NameAddresses names;
  reader->putContentHandler(&names);
  std::string xml = "<r xmlns:p='urn:p'>";
  // Each round adds one new attribute name and repeats the others, with a, b and c each used both
  // as an element and as an attribute, with and without a prefix.
  for (int i = 0; i < 300; ++i)
    xml += "<a b='1' c" + std::to_string(i) + "='2'><p:b a='3' p:c='4'/></a><c b='5'>text</c>";
  ASSERT_EQ(Parse(xml + "</r>"), S_OK);
  std::map<std::string, const char*> first;
  std::map<const char*, std::string> named;
  for (const auto& [address, name] : names.names) {
    // Inserting a key that is already there returns the existing entry, so each later address is
    // compared with the first one seen for that name. The second map checks the reverse, that one
    // address never stands for two names.
    EXPECT_EQ(first.emplace(name, address).first->second, address) << name;
    EXPECT_EQ(named.emplace(address, name).first->second, name);
  }
  // The names r, a, b and c, plus c0 to c299. Prefixes do not count, because these are local
  // names.
  EXPECT_EQ(first.size(), 304u);
}

TEST_F(SaxReaderTest, MalformedDocumentsStopWithALineAndNoEndDocument) {
  struct Case {
    const char* xml;
    int line;
  } cases[] = {
      {"<a>\n<b>\n</a>", 3},               // mismatched end tag
      {"<a>\n<b/>\n", 3},                  // unclosed root
      {"", 1},                             // empty document
      {"<a/>\n<b/>", 2},                   // second root
      {"<a>\n&undefined;</a>", 2},         // undeclared entity
      {"<a x='1' x='2'/>", 1},             // attribute twice
      {"<a>\n\n\n<b c='<'/></a>", 4},      // '<' in an attribute value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    // The same reader serves all the cases, so the results of the case before must go; each case
    // also shows that the reader can parse again after a failure.
    recorder.events.clear();
    log.entries.clear();
    EXPECT_EQ(Parse(c.xml), SAX_E_NOTWELLFORMED);
    // Ends the test here if no fatal error was logged, since the checks below read through the
    // pointer.
    ASSERT_NE(log.Fatal(), nullptr);
    EXPECT_EQ(log.Fatal()->line, c.line);
    EXPECT_FALSE(log.Fatal()->message.empty());
    EXPECT_NE(log.Fatal()->message.back(), '\n');
    EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "endDocument"), 0);
  }
}

TEST_F(SaxReaderTest, AHandlerFailureStopsTheParseWithItsCode) {
  // The root is element 0 and b is element 1. The parse stops at b, so c and d are never reported
  // and b gets no end event. The error log stays empty because a handler's refusal is not an error
  // in the document.
  recorder.failAtElement = 1;
  recorder.failCode = E_ABORT;
  EXPECT_EQ(Parse("<a><b/><c/><d/></a>"), E_ABORT);
  EXPECT_EQ(recorder.elements, 2);
  EXPECT_EQ(recorder.events.back(), "start {}b b");
  EXPECT_TRUE(log.entries.empty());
}

TEST_F(SaxReaderTest, TheLocatorGivesTheLineOfEachElement) {
  ASSERT_EQ(Parse("<a>\n<b/>\n\n<c/></a>"), S_OK);
  EXPECT_EQ(recorder.elementLines, (std::vector<int>{1, 2, 4}));
}

TEST_F(SaxReaderTest, NeverLoadsExternalEntitiesOrDtds) {
  // Both files really exist, so text missing from the result means they were not read, not that
  // they could not be found.
  std::string secret = Write("secret.txt", "SECRET");
  std::string dtd = Write("ext.dtd", "<!ENTITY fromdtd 'DTDTEXT'>");
  // External content is offered in four ways: the DTD named by the doctype, a file entity, a
  // parameter entity and a network entity. Only the entity inner is declared with its own text.
  std::string xml = "<!DOCTYPE r SYSTEM '" + dtd +
                    "' [\n"
                    "<!ENTITY ext SYSTEM 'file://" +
                    secret +
                    "'>\n"
                    "<!ENTITY % pe SYSTEM 'file://" +
                    dtd +
                    "'>\n"
                    "%pe;\n"
                    "<!ENTITY net SYSTEM 'http://127.0.0.1:9/x'>\n"
                    "<!ENTITY inner 'in'>\n"
                    "]>\n"
                    "<r>&ext;&net;&inner;&fromdtd;</r>";
  // The parse succeeds although fromdtd has no declaration the reader has seen. With an external
  // DTD in play such a reference is skipped, whereas the undeclared entity in the malformed cases
  // above, without any doctype, is an error.
  ASSERT_EQ(Parse(xml), S_OK);
  EXPECT_EQ(recorder.text, "in");
  auto has = [&](const char* event) {
    // Requires exactly one such event, so an entity reported twice fails as well.
    return std::count(recorder.events.begin(), recorder.events.end(), event) == 1;
  };
  EXPECT_TRUE(has("skipped ext"));
  EXPECT_TRUE(has("skipped net"));
  EXPECT_TRUE(has("skipped fromdtd"));
  EXPECT_FALSE(has("skipped inner"));
}

TEST_F(SaxReaderTest, ExpandsInternalEntitiesInTextAndAttributes) {
  // The entity f holds two references to e, so it expands in two steps to "hihi"; the text is
  // "hi", "-" and "hihi".
  ASSERT_EQ(Parse("<!DOCTYPE r [<!ENTITY e 'hi'><!ENTITY f '&e;&e;'>]><r v='&f;'>&e;-&f;</r>"), S_OK);
  EXPECT_EQ(recorder.text, "hi-hihi");
  // Index 0 is startDocument, which makes the root's start tag index 1.
  EXPECT_EQ(recorder.events[1], "start {}r r [{}v v=hihi]");
}

// The expansion budget bounds the work: the document is refused long before
// the text it would expand to (10^12 bytes) is produced.
TEST_F(SaxReaderTest, RefusesExponentialEntityExpansion) {
  // Each level holds ten references to the level below: a1 is 10 copies of a0, a2 is 100, and a12
  // would be 10^12.
  std::string xml = "<!DOCTYPE r [<!ENTITY a0 'laugh'>";
  for (int i = 1; i <= 12; ++i)
    xml += "<!ENTITY a" + std::to_string(i) + " '" + [&] {
      std::string refs;
      for (int k = 0; k < 10; ++k) refs += "&a" + std::to_string(i - 1) + ";";
      return refs;
    }() + "'>";
  // The same expansion is tried once in element text and once in an attribute value, which reaches
  // the handler only as a whole.
  for (const char* body : {"]><r>&a12;</r>", "]><r v='&a12;'/>"}) {
    SCOPED_TRACE(body);
    log.entries.clear();
    EXPECT_EQ(Parse(xml + body), SAX_E_NOTWELLFORMED);
    ASSERT_NE(log.Fatal(), nullptr);
    // The text is not cleared between the two bodies, so the limit holds for both together.
    EXPECT_LT(recorder.text.size(), 100'000'000u);
  }
}

TEST_F(SaxReaderTest, ReadsTextNodesAndAttributesBeyondTenMegabytes) {
  std::string big(12'000'000, '7');
  class Sizes : public Recorder {
   public:
    // Holds just the length, and stays 0 if the lookup fails, which the comparison with the full
    // size would reveal. The element text is gathered by the inherited characters().
    size_t attribute = 0;
    HRESULT startElement(const char*, int, const char*, int, const char*, int, ISAXAttributes* a) override {
      const char* v;
      int l = 0;
      if (a->getValueFromName("", 0, "v", 1, &v, &l) == S_OK) attribute = static_cast<size_t>(l);
      return S_OK;
    }
  } sizes;
  reader->putContentHandler(&sizes);
  ASSERT_EQ(Parse("<r v='" + big + "'>" + big + "</r>"), S_OK);
  EXPECT_EQ(sizes.attribute, big.size());
  EXPECT_EQ(sizes.text.size(), big.size());
  reader->putContentHandler(nullptr);
}

TEST_F(SaxReaderTest, SurvivesVeryDeepNesting) {
  std::string xml;
  // Work that recursed once per level would need stack in proportion to this depth.
  const int depth = 200'000;
  for (int i = 0; i < depth; ++i) xml += "<a>";
  for (int i = 0; i < depth; ++i) xml += "</a>";
  class Counter : public Recorder {
   public:
    int count = 0;
    // Counts without calling the recorder, and endElement below does nothing, so 400,000 tags do
    // not build up as event lines.
    HRESULT startElement(const char*, int, const char*, int, const char*, int, ISAXAttributes*) override {
      ++count;
      return S_OK;
    }
    HRESULT endElement(const char*, int, const char*, int, const char*, int) override { return S_OK; }
  } counter;
  reader->putContentHandler(&counter);
  EXPECT_EQ(Parse(xml), S_OK);
  EXPECT_EQ(counter.count, depth);
  reader->putContentHandler(nullptr);
}

TEST_F(SaxReaderTest, ConvertsDeclaredEncodingsToUtf8) {
  // In ISO-8859-1 the bytes E9 and FC are the characters U+00E9 and U+00FC, which take two bytes
  // each in UTF-8: C3 A9 and C3 BC.
  std::string xml = "<?xml version='1.0' encoding='ISO-8859-1'?><r n='\xE9'>\xFC</r>";
  ASSERT_EQ(Parse(xml), S_OK);
  EXPECT_EQ(recorder.text, "\xC3\xBC");
  EXPECT_EQ(recorder.events[1], "start {}r r [{}n n=\xC3\xA9]");
}

TEST_F(SaxReaderTest, ParsesFilesByPathAndFileUrl) {
  // The space in the name tells the two forms apart: a path uses it as it is, while a file URL
  // writes it as %20 and has to be decoded.
  std::string path = Write("a b.xml", "<r>file</r>");
  ASSERT_EQ(reader->parseURL(path.c_str()), S_OK);
  EXPECT_EQ(recorder.text, "file");
  std::string url = "file://" + (dir / "a%20b.xml").string();
  ASSERT_EQ(reader->parseURL(url.c_str()), S_OK);
  // The second parse adds its text to that of the first, as nothing was cleared in between.
  EXPECT_EQ(recorder.text, "filefile");
}

// Covers a missing file, a folder, a network URL and a file URL that names another host. The first
// two are failures to open; the last two are refused because of the URL itself.
TEST_F(SaxReaderTest, ReportsDocumentsThatCannotBeRead) {
  struct Case {
    std::string url;
    HRESULT code;
  } cases[] = {
      {(dir / "missing.xml").string(), SAX_E_CANNOTOPEN},
      {dir.string(), SAX_E_CANNOTOPEN},
      {"http://127.0.0.1:9/x.xml", SAX_E_UNSUPPORTEDURL},
      {"file://otherhost/x.xml", SAX_E_UNSUPPORTEDURL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    log.entries.clear();
    recorder.events.clear();
    EXPECT_EQ(reader->parseURL(c.url.c_str()), c.code);
    ASSERT_NE(log.Fatal(), nullptr);
    // No document text was reached, so the line is 0, and not even startDocument is reported.
    EXPECT_EQ(log.Fatal()->line, 0);
    EXPECT_EQ(log.Fatal()->code, c.code);
    EXPECT_TRUE(recorder.events.empty());
  }
}

// A file URL may name no host or localhost in any case, or have a drive letter where the host
// would be. Percent codes are decoded, backslashes become slashes, and a query or fragment is cut
// off. An encoded zero byte is refused, as it would end the path early for functions that take C
// strings.
TEST(SaxUrlToPath, MapsPathsAndFileUrls) {
  struct Case {
    const char* url;
    bool local;
    const char* path;
  } cases[] = {
      {"/a/b.dae", true, "/a/b.dae"},
      {"rel/b.dae", true, "rel/b.dae"},
      {"c:/models/b.dae", true, "c:/models/b.dae"},
      {"file:///a/b%20c.dae", true, "/a/b c.dae"},
      {"file://localhost/a.dae", true, "/a.dae"},
      {"file:/a.dae", true, "/a.dae"},
      {"FILE:///a.dae", true, "/a.dae"},
      {"file://host/a.dae", false, ""},
      {"file://LocalHost/a.dae", true, "/a.dae"},
      {"file://C:/models/b.dae", true, "C:/models/b.dae"},
      {"file://C|/models/b.dae", true, "C|/models/b.dae"},
      {"file:///a\\b.dae", true, "/a/b.dae"},
      {"file:///a.dae?x=1#v", true, "/a.dae"},
      {"file:rel/a.dae", true, "rel/a.dae"},
      {"file://", false, ""},
      {"http://example.com/a.dae", false, ""},
      {"https://example.com/a.dae", false, ""},
      {"file:///a%00b", false, ""},
  };
  for (const Case& c : cases) {
    std::string path;
    EXPECT_EQ(SaxUrlToPath(c.url, &path), c.local) << c.url;
    // The path is compared only for accepted URLs; nothing is required of it after a refusal.
    if (c.local) {
      EXPECT_EQ(path, c.path) << c.url;
    }
  }
}

TEST(SaxReaderRefs, HoldsOneReferenceToEachHandler) {
  ISAXXMLReader* reader = nullptr;
  ASSERT_EQ(CreateSAXXMLReader(&reader), S_OK);
  // Declared in this scope so that the counters can still be read after the reader is gone.
  Recorder first, second;
  ErrorLog errors;
  reader->putContentHandler(&first);
  reader->putErrorHandler(&errors);
  EXPECT_EQ(first.references, 1);
  reader->putContentHandler(&second);
  // Setting another handler gives back the reference to the one it replaces, so first drops from 1
  // to 0.
  EXPECT_EQ(first.references, 0);
  EXPECT_EQ(second.references, 1);
  void* unknown = nullptr;
  EXPECT_EQ(reader->QueryInterface(IID_ISAXContentHandler, &unknown), E_NOINTERFACE);
  EXPECT_EQ(unknown, nullptr);
  EXPECT_EQ(reader->QueryInterface(IID_ISAXXMLReader, &unknown), S_OK);
  EXPECT_EQ(unknown, reader);
  // Two releases are needed, one for the reference from creation and one for the successful
  // QueryInterface above; the refused query added none. The last release lets go of both handlers.
  reader->Release();
  reader->Release();
  EXPECT_EQ(second.references, 0);
  EXPECT_EQ(errors.references, 0);
}

// Records the lexical events into the recorder's event list, with the text
// the content handler received between startCDATA and endCDATA.
class LexicalLog : public ISAXLexicalHandler {
 public:
  // The recorder is not owned and must outlive this object. It must also be the content handler of
  // the same parse, as its text is read in endCDATA.
  explicit LexicalLog(Recorder* recorder) : m_recorder(recorder) {}
  int references = 0;
  // The answer given by startCDATA, which lets a test stop the parse there.
  HRESULT failCdata = S_OK;

  HRESULT QueryInterface(REFIID iid, void** object) override {
    *object = nullptr;
    if (iid == IID_ISAXLexicalHandler) {
      *object = static_cast<ISAXLexicalHandler*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++references); }
  ULONG Release() override { return static_cast<ULONG>(--references); }
  HRESULT startDTD(const char* n, int nl, const char* p, int pl, const char* s, int sl) override {
    m_recorder->events.push_back("dtd " + S(n, nl) + " [" + S(p, pl) + "] [" + S(s, sl) + "]");
    return S_OK;
  }
  HRESULT endDTD() override {
    m_recorder->events.push_back("enddtd");
    return S_OK;
  }
  HRESULT startCDATA() override {
    // Remembers how much text there was before the section; endCDATA takes everything after this
    // point, so an empty section gives "cdata []".
    m_mark = m_recorder->text.size();
    return failCdata;
  }
  HRESULT endCDATA() override {
    m_recorder->events.push_back("cdata [" + m_recorder->text.substr(m_mark) + "]");
    return S_OK;
  }
  HRESULT comment(const char* t, int l) override {
    m_recorder->events.push_back("comment [" + S(t, l) + "]");
    return S_OK;
  }

 private:
  Recorder* m_recorder;
  size_t m_mark = 0;
};

TEST_F(SaxReaderTest, TheLexicalHandlerSeesCdataCommentsAndTheDoctype) {
  LexicalLog lexical(&recorder);
  ASSERT_EQ(reader->putProperty(kSaxLexicalHandlerProperty, &lexical), S_OK);
  EXPECT_EQ(lexical.references, 1);
  const std::string xml =
      "<!DOCTYPE X3D PUBLIC \"ISO//Web3D//DTD X3D 3.0//EN\" \"http://www.web3d.org/x3d-3.0.dtd\" "
      "[<!ENTITY e 'v'>]>\n<X3D><!-- note --><S><![CDATA[a<b>&amp;\n]]>t<![CDATA[]]></S></X3D>";
  ASSERT_EQ(Parse(xml), S_OK);
  std::vector<std::string> lexicalEvents;
  // Keeps only the lines written by the lexical handler, which shares the event list with the
  // recorder.
  for (const std::string& e : recorder.events)
    if (e.rfind("dtd", 0) == 0 || e == "enddtd" || e.rfind("cdata", 0) == 0 || e.rfind("comment", 0) == 0)
      lexicalEvents.push_back(e);
  const std::vector<std::string> expected = {
      "dtd X3D [ISO//Web3D//DTD X3D 3.0//EN] [http://www.web3d.org/x3d-3.0.dtd]", "enddtd", "comment [ note ]",
      "cdata [a<b>&amp;\n]", "cdata []"};
  EXPECT_EQ(lexicalEvents, expected);
  // References are not decoded inside CDATA, so "&amp;" stays as five characters. The "t" between
  // the sections belongs to the text but to neither cdata line.
  EXPECT_EQ(recorder.text, "a<b>&amp;\nt");

  // A failure from the lexical handler stops the parse with its code.
  lexical.failCdata = E_ABORT;
  EXPECT_EQ(Parse("<a><![CDATA[x]]><b/></a>"), E_ABORT);

  // Without a lexical handler the section is plain text; other property
  // names and objects without the interface are refused.
  EXPECT_EQ(reader->putProperty(kSaxLexicalHandlerProperty, nullptr), S_OK);
  // Setting null removes the handler and gives its reference back, so the local object can go out
  // of scope before the reader does.
  EXPECT_EQ(lexical.references, 0);
  // Drops the text of the earlier parses, so the check below sees this document alone.
  recorder.text.clear();
  EXPECT_EQ(Parse("<a><![CDATA[x]]></a>"), S_OK);
  EXPECT_EQ(recorder.text, "x");
  // Here the object has the right interface but the name is unknown; in the next line the name is
  // right but the object refuses the interface. The two codes tell these cases apart.
  EXPECT_EQ(reader->putProperty("http://xml.org/sax/properties/declaration-handler", &lexical), E_INVALIDARG);
  EXPECT_EQ(reader->putProperty(kSaxLexicalHandlerProperty, &log), E_NOINTERFACE);
}

}  // namespace
