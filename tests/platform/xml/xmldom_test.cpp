// The DOM over libxml2: loading from memory and files (plain and gzip), the
// parse error, node navigation, attributes by name and in order, CDATA,
// counted references that outlive the document, the stand-in DTD and the
// refusal of every other outside resource.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/xmldom.h"

namespace {

namespace fs = std::filesystem;

IXMLDOMDocument* Load(const std::string& text, VARIANT_BOOL* ok) {
  IXMLDOMDocument* document = nullptr;
  EXPECT_EQ(CreateXMLDOMDocument(&document), S_OK);
  document->loadXML(text.data(), text.size(), ok);
  return document;
}

std::string AttributeValue(IXMLDOMNode* element, const char* name) {
  IXMLDOMNamedNodeMap* map = nullptr;
  element->get_attributes(&map);
  std::string value;
  IXMLDOMNode* attribute = nullptr;
  if (map && map->getNamedItem(name, &attribute) == S_OK) {
    attribute->get_nodeValue(&value);
    attribute->Release();
  } else {
    value = "<absent>";
  }
  SafeRelease(map);
  return value;
}

// The map's attributes as VisitAttributes gives them ("name=value" each,
// the views checked to end at a NUL), stopped after `most` of them.
std::vector<std::string> VisitedAttributes(IXMLDOMNamedNodeMap* map, size_t most = SIZE_MAX) {
  std::vector<std::string> visited;
  EXPECT_EQ(ForEachAttribute(map,
                             [&](std::string_view name, std::string_view value) {
                               EXPECT_EQ(name.data()[name.size()], '\0');
                               EXPECT_EQ(value.data()[value.size()], '\0');
                               visited.push_back(std::string(name) + "=" + std::string(value));
                               return visited.size() < most;
                             }),
            S_OK);
  return visited;
}

// A map of another kind than the DOM's own, passing every call on to one
// of those: the free functions take their general way over it.
class CForwardingMap final : public IXMLDOMNamedNodeMap {
 public:
  explicit CForwardingMap(IXMLDOMNamedNodeMap* inner) : m_inner(inner) { m_inner->AddRef(); }
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_count; }
  ULONG Release() override {
    ULONG left = --m_count;
    if (left == 0) {
      m_inner->Release();
      delete this;
    }
    return left;
  }
  HRESULT get_length(long* length) override { return m_inner->get_length(length); }
  HRESULT get_item(long index, IXMLDOMNode** item) override { return m_inner->get_item(index, item); }
  HRESULT getNamedItem(const char* name, IXMLDOMNode** item) override { return m_inner->getNamedItem(name, item); }

 private:
  IXMLDOMNamedNodeMap* m_inner;
  ULONG m_count = 1;
};

// What FindAttributeValue gives is what GetNamedAttributeValue gives.
void ExpectSameNamedValue(IXMLDOMNamedNodeMap* map, const char* name) {
  std::string copied = "untouched";
  std::string_view view = "untouched";
  const HRESULT byCopy = GetNamedAttributeValue(map, name, &copied);
  EXPECT_EQ(FindAttributeValue(map, name, &view), byCopy) << name;
  EXPECT_EQ(std::string(view), copied) << name;
  if (byCopy == S_OK) {
    EXPECT_EQ(view.data()[view.size()], '\0') << name;
  }
}

class XmlDomFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zorv-dom-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const char* name, const std::string& text) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // The root element of a file loaded with a stand-in DTD (null when the
  // load fails).
  static IXMLDOMNode* LoadRoot(const std::string& file, const std::string& dtd) {
    IXMLDOMDocument* document = nullptr;
    CreateXMLDOMDocument(&document);
    document->put_standInDtd(dtd.c_str());
    VARIANT_BOOL ok = VARIANT_FALSE;
    document->load(file.c_str(), &ok);
    IXMLDOMNode* root = nullptr;
    if (ok == VARIANT_TRUE) document->get_documentElement(&root);
    document->Release();
    return root;
  }
  fs::path dir_;
};

TEST(XmlDom, NavigatesNodesAttributesAndCdataAndOutlivesTheDocument) {
  VARIANT_BOOL ok = VARIANT_FALSE;
  IXMLDOMDocument* document =
      Load("<r a='1' xml:lang='en' b='caf\xC3\xA9'><!--c--><s/>text<![CDATA[x<y]]></r>", &ok);
  ASSERT_EQ(ok, VARIANT_TRUE);
  IXMLDOMNode* root = nullptr;
  ASSERT_EQ(document->get_documentElement(&root), S_OK);
  // The node keeps the tree alive after the document is gone.
  document->Release();
  std::string name;
  root->get_nodeName(&name);
  EXPECT_EQ(name, "r");
  EXPECT_EQ(AttributeValue(root, "b"), "caf\xC3\xA9");
  EXPECT_EQ(AttributeValue(root, "xml:lang"), "en");
  EXPECT_EQ(AttributeValue(root, "c"), "<absent>");
  IXMLDOMNamedNodeMap* map = nullptr;
  root->get_attributes(&map);
  long length = 0;
  map->get_length(&length);
  ASSERT_EQ(length, 3);
  IXMLDOMNode* second = nullptr;
  map->get_item(1, &second);
  second->get_nodeName(&name);
  EXPECT_EQ(name, "xml:lang");
  second->Release();
  map->Release();

  std::vector<DOMNodeType> types;
  std::string cdata;
  IXMLDOMNode* child = nullptr;
  root->get_firstChild(&child);
  while (child) {
    DOMNodeType type = NODE_INVALID;
    child->get_nodeType(&type);
    types.push_back(type);
    if (type == NODE_CDATA_SECTION) child->get_nodeValue(&cdata);
    IXMLDOMNode* next = nullptr;
    child->get_nextSibling(&next);
    child->Release();
    child = next;
  }
  EXPECT_EQ(types, (std::vector<DOMNodeType>{NODE_COMMENT, NODE_ELEMENT, NODE_TEXT, NODE_CDATA_SECTION}));
  EXPECT_EQ(cdata, "x<y");
  std::string text;
  root->get_text(&text);
  EXPECT_EQ(text, "textx<y");
  root->Release();
}

// ForEachChild visits the children the sibling steps give, in order, over
// the document's nodes before the root and the records from the root on,
// whether the visit keeps the node it is handed or not: a kept node stays
// the node it was while the walk goes on.
TEST(XmlDom, ForEachChildVisitsWhatTheSiblingStepsGive) {
  VARIANT_BOOL ok = VARIANT_FALSE;
  IXMLDOMDocument* document =
      Load("<!--a--><?p d?><r>x<s n='1'/><!--c--><s n='2'><t/></s>y<![CDATA[z]]><s n='3'/></r><!--e-->", &ok);
  ASSERT_EQ(ok, VARIANT_TRUE);
  IXMLDOMNode* root = nullptr;
  ASSERT_EQ(document->get_documentElement(&root), S_OK);
  auto describe = [](IXMLDOMNode* node) {
    std::string name, value;
    node->get_nodeName(&name);
    node->get_nodeValue(&value);
    DOMNodeType type = NODE_INVALID;
    node->get_nodeType(&type);
    return std::to_string(type) + name + "=" + value + "/" + AttributeValue(node, "n");
  };
  for (IXMLDOMNode* parent : {static_cast<IXMLDOMNode*>(document), root}) {
    std::vector<std::string> stepped;
    IXMLDOMNode* child = nullptr;
    parent->get_firstChild(&child);
    while (child) {
      stepped.push_back(describe(child));
      IXMLDOMNode* next = nullptr;
      child->get_nextSibling(&next);
      child->Release();
      child = next;
    }
    for (size_t keepEvery : {1, 2, 1000}) {
      std::vector<std::string> visited;
      std::vector<IXMLDOMNode*> kept;
      ForEachChild(parent, [&](IXMLDOMNode* node, DOMNodeType) {
        visited.push_back(describe(node));
        if (visited.size() % keepEvery == 0) {
          node->AddRef();
          kept.push_back(node);
        }
        return true;
      });
      EXPECT_EQ(visited, stepped);
      for (size_t k = 0; k < kept.size(); ++k) {
        EXPECT_EQ(describe(kept[k]), stepped[(k + 1) * keepEvery - 1]);
        kept[k]->Release();
      }
    }
  }
  root->Release();
  document->Release();
}

// An attribute node shows its value as its value, its text and its one text
// child, as GetNamedAttributeValue and GetAttributeItem give it: short or
// long, empty, in a text too big for the tree's arena (given
// one), and in a document that declares entities, whose values are built
// otherwise.
TEST(XmlDom, AttributeNodesShowTheirValueAsTextChild) {
  struct Case {
    const char* element;
    const char* attribute;
    std::string value;
  };
  const std::string huge(std::size_t(17) << 20, 'h');
  const struct {
    std::string text;
    std::vector<Case> cases;
  } documents[] = {
      {"<r a='1' b=''><s c='a value longer than sixteen'/><h v='" + huge + "'/></r>",
       {{"r", "a", "1"}, {"r", "b", ""}, {"s", "c", "a value longer than sixteen"}, {"h", "v", huge}}},
      {"<!DOCTYPE r [<!ENTITY e 'E'>]><r a='1'><t d='&e;x'/></r>", {{"r", "a", "1"}, {"t", "d", "Ex"}}},
  };
  for (const auto& d : documents) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    IXMLDOMDocument* document = Load(d.text, &ok);
    ASSERT_EQ(ok, VARIANT_TRUE);
    IXMLDOMNode* root = nullptr;
    ASSERT_EQ(document->get_documentElement(&root), S_OK);
    document->Release();
    for (const Case& c : d.cases) {
      IXMLDOMNode* element = nullptr;
      if (std::string(c.element) == "r") {
        element = root;
        element->AddRef();
      } else {
        ForEachChild(root, [&](IXMLDOMNode* child, DOMNodeType) {
          std::string name;
          child->get_nodeName(&name);
          if (name != c.element) return true;
          element = child;
          element->AddRef();
          return false;
        });
      }
      ASSERT_NE(element, nullptr) << c.element;
      IXMLDOMNamedNodeMap* map = nullptr;
      element->get_attributes(&map);
      IXMLDOMNode* attribute = nullptr;
      ASSERT_EQ(map->getNamedItem(c.attribute, &attribute), S_OK) << c.attribute;
      std::string value, text, childName, childValue;
      EXPECT_EQ(attribute->get_nodeValue(&value), S_OK);
      attribute->get_text(&text);
      IXMLDOMNode* child = nullptr;
      ASSERT_EQ(attribute->get_firstChild(&child), S_OK) << c.attribute;
      DOMNodeType type = NODE_INVALID;
      child->get_nodeType(&type);
      child->get_nodeName(&childName);
      child->get_nodeValue(&childValue);
      IXMLDOMNode* more = nullptr;
      EXPECT_EQ(child->get_nextSibling(&more), S_FALSE);
      EXPECT_EQ(child->get_firstChild(&more), S_FALSE);
      EXPECT_TRUE(value == c.value && text == c.value && childValue == c.value) << c.attribute;
      std::string byName, itemName, itemValue;
      EXPECT_EQ(GetNamedAttributeValue(map, c.attribute, &byName), S_OK);
      EXPECT_TRUE(byName == c.value) << c.attribute;
      long length = 0;
      map->get_length(&length);
      for (long i = 0; i < length && itemName != c.attribute; ++i) GetAttributeItem(map, i, &itemName, &itemValue);
      EXPECT_EQ(itemName, c.attribute);
      EXPECT_TRUE(itemValue == c.value) << c.attribute;
      EXPECT_EQ(type, NODE_TEXT);
      EXPECT_EQ(childName, "#text");
      child->Release();
      attribute->Release();
      map->Release();
      element->Release();
    }
    // An attribute's next sibling is the element's next attribute.
    IXMLDOMNamedNodeMap* map = nullptr;
    root->get_attributes(&map);
    IXMLDOMNode* first = nullptr;
    ASSERT_EQ(map->get_item(0, &first), S_OK);
    std::vector<std::string> names;
    while (first) {
      std::string name;
      first->get_nodeName(&name);
      names.push_back(name);
      IXMLDOMNode* next = nullptr;
      first->get_nextSibling(&next);
      first->Release();
      first = next;
    }
    EXPECT_EQ(names.size(), d.cases.size() == 4 ? 2u : 1u);
    map->Release();
    root->Release();
  }
}

TEST(XmlDom, AFailedLoadReportsReasonAndLine) {
  VARIANT_BOOL ok = VARIANT_TRUE;
  IXMLDOMDocument* document = Load("<a>\n<b>\n</a>", &ok);
  EXPECT_EQ(ok, VARIANT_FALSE);
  IXMLDOMNode* root = nullptr;
  EXPECT_EQ(document->get_documentElement(&root), S_FALSE);
  EXPECT_EQ(root, nullptr);
  IXMLDOMParseError* error = nullptr;
  ASSERT_EQ(document->get_parseError(&error), S_OK);
  long line = 0, code = 0;
  std::string reason;
  error->get_line(&line);
  error->get_errorCode(&code);
  error->get_reason(&reason);
  EXPECT_EQ(line, 3);
  EXPECT_NE(code, 0);
  EXPECT_FALSE(reason.empty());
  error->Release();
  document->Release();
}

TEST(XmlDom, EntitiesExpandWithinABudget) {
  VARIANT_BOOL ok = VARIANT_FALSE;
  IXMLDOMDocument* document = Load("<!DOCTYPE r [<!ENTITY e 'ok'>]><r a='&e;'>&e;</r>", &ok);
  ASSERT_EQ(ok, VARIANT_TRUE);
  IXMLDOMNode* root = nullptr;
  document->get_documentElement(&root);
  EXPECT_EQ(AttributeValue(root, "a"), "ok");
  root->Release();
  document->Release();

  std::string laughs = "<!DOCTYPE r [<!ENTITY a0 '0123456789'>";
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY a" + std::to_string(i) + " '";
    for (int j = 0; j < 10; ++j) laughs += "&a" + std::to_string(i - 1) + ";";
    laughs += "'>";
  }
  laughs += "]><r>&a9;</r>";
  document = Load(laughs, &ok);
  EXPECT_EQ(ok, VARIANT_FALSE);
  document->Release();
}

TEST_F(XmlDomFiles, OnlyTheStandInDtdIsEverRead) {
  std::string secret = Write("secret.txt", "SECRET");
  std::string dtd = Write("stand-in.dtd", "<!ATTLIST r d CDATA 'from-dtd'>");
  std::string named = Write("named.dtd", "<!ATTLIST r d CDATA 'named'>");
  std::string file = Write("a.xml", "<!DOCTYPE r SYSTEM '" + named + "' [<!ENTITY s SYSTEM '" + secret +
                                        "'><!ENTITY % p SYSTEM '" + secret + "'>%p;]><r>&s;</r>");
  for (bool resolve : {true, false}) {
    IXMLDOMDocument* document = nullptr;
    CreateXMLDOMDocument(&document);
    document->put_resolveExternals(resolve ? VARIANT_TRUE : VARIANT_FALSE);
    document->put_standInDtd(dtd.c_str());
    VARIANT_BOOL ok = VARIANT_FALSE;
    document->load(file.c_str(), &ok);
    IXMLDOMNode* root = nullptr;
    document->get_documentElement(&root);
    if (root) {
      EXPECT_EQ(AttributeValue(root, "d"), resolve ? "from-dtd" : "<absent>");
      std::string text;
      root->get_text(&text);
      EXPECT_EQ(text.find("SECRET"), std::string::npos);
      root->Release();
    }
    document->Release();
  }
}

// The names and values of an element's attributes in map order.
std::vector<std::string> AttributesInOrder(IXMLDOMNode* element) {
  std::vector<std::string> out;
  IXMLDOMNamedNodeMap* map = nullptr;
  element->get_attributes(&map);
  long length = 0;
  map->get_length(&length);
  for (long i = 0; i < length; ++i) {
    IXMLDOMNode* item = nullptr;
    EXPECT_EQ(map->get_item(i, &item), S_OK);
    if (!item) break;
    std::string name, value;
    DOMNodeType type = NODE_INVALID;
    item->get_nodeType(&type);
    EXPECT_EQ(type, NODE_ATTRIBUTE);
    item->get_nodeName(&name);
    item->get_nodeValue(&value);
    item->Release();
    out.push_back(name + "=" + value);
  }
  IXMLDOMNode* past = nullptr;
  EXPECT_EQ(map->get_item(length, &past), S_FALSE);
  map->Release();
  return out;
}

TEST_F(XmlDomFiles, DtdDefaultsFollowTheWrittenAttributesInDeclarationOrder) {
  // The internal subset is read first, and the first declaration of an
  // attribute holds; a namespace declaration is no attribute; non-CDATA
  // defaults come with their blanks collapsed.
  std::string dtd = Write("defaults.dtd",
                          "<!ATTLIST r z CDATA 'dz' a CDATA 'da' m NMTOKENS '  x   y ' xml:lang CDATA 'en' "
                          "xmlns:q CDATA #FIXED 'urn:q' i CDATA #IMPLIED n CDATA 'outer'>"
                          "<!ATTLIST s a CDATA 'sa'>");
  std::string file = Write("d.xml", "<!DOCTYPE r SYSTEM 'x.dtd' [<!ATTLIST r n CDATA 'inner'>]>"
                                    "<r a='written' b='1'><s/><s a='own'/><t/></r>");
  IXMLDOMNode* root = LoadRoot(file, dtd);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(AttributesInOrder(root), (std::vector<std::string>{"a=written", "b=1", "n=inner", "z=dz", "m=x y",
                                                               "xml:lang=en"}));
  EXPECT_EQ(AttributeValue(root, "z"), "dz");
  EXPECT_EQ(AttributeValue(root, "a"), "written");
  EXPECT_EQ(AttributeValue(root, "i"), "<absent>");
  EXPECT_EQ(AttributeValue(root, "xmlns:q"), "<absent>");
  std::vector<std::vector<std::string>> children;
  ForEachChild(root, [&](IXMLDOMNode* child, DOMNodeType) {
    children.push_back(AttributesInOrder(child));
    return true;
  });
  root->Release();
  EXPECT_EQ(children, (std::vector<std::vector<std::string>>{{"a=sa"}, {"a=own"}, {}}));
}

// What the DTD still does to the written document: a namespace it declares
// by default binds the prefix for the element and its children, and written
// values of attributes that are no CDATA have their blanks collapsed, those
// of CDATA attributes (and of undeclared ones) not, on elements with and
// without defaults.
TEST_F(XmlDomFiles, DtdNamespaceDefaultsBindAndTypedValuesAreNormalized) {
  std::string dtd = Write("typed.dtd",
                          "<!ATTLIST r xmlns:q CDATA #FIXED 'urn:q' k NMTOKENS #IMPLIED c CDATA #IMPLIED d CDATA 'dr'>"
                          "<!ATTLIST s k NMTOKENS #IMPLIED e CDATA 'es'><!ATTLIST t k ID #IMPLIED>");
  std::string file = Write("t.xml", "<!DOCTYPE r SYSTEM 'x.dtd'><r q:a='1' k='  x   y ' c='  x   y '>"
                                    "<q:u q:b='2'/><s k=' p  q ' u=' p  q '/><t k=' i '/></r>");
  IXMLDOMNode* root = LoadRoot(file, dtd);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(AttributesInOrder(root), (std::vector<std::string>{"q:a=1", "k=x y", "c=  x   y ", "d=dr"}));
  EXPECT_EQ(AttributeValue(root, "q:a"), "1");
  std::vector<std::vector<std::string>> children;
  ForEachChild(root, [&](IXMLDOMNode* child, DOMNodeType) {
    std::string name;
    child->get_nodeName(&name);
    children.push_back(AttributesInOrder(child));
    children.back().insert(children.back().begin(), name);
    if (name == "q:u") {
      EXPECT_EQ(AttributeValue(child, "q:b"), "2");
    }
    return true;
  });
  root->Release();
  EXPECT_EQ(children, (std::vector<std::vector<std::string>>{
                          {"q:u", "q:b=2"}, {"s", "k=p q", "u= p  q ", "e=es"}, {"t", "k=i"}}));
}

// GetAttributeItem and GetNamedAttributeValue give what the map's nodes
// give: names and values in map order (asked for in order, backwards and
// again), and values by name, over written, prefixed and defaulted
// attributes, with more defaults than the map keeps in its mask.
TEST_F(XmlDomFiles, AttributeTextsWithoutNodesAreThoseOfTheNodes) {
  std::string declarations = "<!ATTLIST r";
  for (int i = 0; i < 70; ++i) declarations += " d" + std::to_string(i) + " CDATA 'v" + std::to_string(i) + "'";
  declarations += " q:p CDATA 'qp'>";
  std::string dtd = Write("many.dtd", declarations);
  std::string file = Write("m.xml", "<!DOCTYPE r SYSTEM 'x.dtd'><r xmlns:q='urn:q' d3='own' q:w='w&amp;1' d66='late'"
                                    " d0=''/>");
  IXMLDOMNode* root = LoadRoot(file, dtd);
  ASSERT_NE(root, nullptr);
  const std::vector<std::string> inOrder = AttributesInOrder(root);
  ASSERT_EQ(inOrder.size(), 72u);  // 4 written, 67 defaults not written, q:p
  IXMLDOMNamedNodeMap* map = nullptr;
  root->get_attributes(&map);
  std::string name, value;
  std::vector<long> order;
  for (long i = 0; i < 72; ++i) order.push_back(i);
  for (long i = 71; i >= 0; --i) order.push_back(i);
  for (long i : {2L, 0L, 69L, 3L, 71L, 1L}) order.push_back(i);
  for (long i : order) {
    ASSERT_EQ(GetAttributeItem(map, i, &name, &value), S_OK) << i;
    EXPECT_EQ(name + "=" + value, inOrder[static_cast<size_t>(i)]) << i;
  }
  EXPECT_TRUE(FAILED(GetAttributeItem(map, 72, &name, &value)));
  EXPECT_TRUE(FAILED(GetAttributeItem(map, -1, &name, &value)));
  // A visit gives them all in the same order, or stops where it is told.
  EXPECT_EQ(VisitedAttributes(map), inOrder);
  EXPECT_EQ(VisitedAttributes(map, 70), std::vector<std::string>(inOrder.begin(), inOrder.begin() + 70));
  for (const char* asked : {"d3", "d4", "d0", "d66", "d69", "q:w", "q:p", "w", "p", "d70", "nothing"}) {
    ExpectSameNamedValue(map, asked);
    value = "untouched";
    HRESULT found = GetNamedAttributeValue(map, asked, &value);
    EXPECT_EQ(found == S_OK ? value : found == S_FALSE ? "<absent>" : "<failed>", AttributeValue(root, asked)) << asked;
    if (found == S_FALSE) {
      EXPECT_EQ(value, "untouched") << asked;
    }
  }
  map->Release();
  root->Release();
}

// The parser reads a text in steps of a few kilobytes: values and
// characters that straddle the steps, a text in another encoding converted
// as it is read, and a text given with a path loading as that file does.
TEST_F(XmlDomFiles, LongTextsReadInStepsAsWholeFilesDo) {
  std::string latin = "<?xml version='1.0' encoding='ISO-8859-1'?>\n<r>";
  for (int i = 0; i < 3000; ++i) latin += "<e v='\xE9" + std::to_string(i) + "\xE0'/>";
  latin += "<last v='fin\xE9'>t\xEAte</last></r>";
  ASSERT_GT(latin.size(), 40000u);
  std::string dtd = Write("l.dtd", "<!ATTLIST last d CDATA 'dflt'>");
  std::string file = Write("l.xml", "<!DOCTYPE r SYSTEM 'l.dtd'>" + latin.substr(latin.find('\n') + 1));
  std::string whole = latin.substr(0, latin.find('\n') + 1) + "<!DOCTYPE r SYSTEM 'l.dtd'>" +
                      latin.substr(latin.find('\n') + 1);
  for (int way = 0; way < 3; ++way) {
    IXMLDOMDocument* document = nullptr;
    CreateXMLDOMDocument(&document);
    document->put_standInDtd(dtd.c_str());
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (way == 0) document->loadXML(latin.data(), latin.size(), &ok);
    if (way == 1) document->loadText(whole.data(), whole.size(), file.c_str(), &ok);
    if (way == 2) document->load(Write("w.xml", whole).c_str(), &ok);
    ASSERT_EQ(ok, VARIANT_TRUE) << way;
    IXMLDOMNode* root = nullptr;
    document->get_documentElement(&root);
    document->Release();
    ASSERT_NE(root, nullptr);
    IXMLDOMNode* child = nullptr;
    root->get_firstChild(&child);
    for (int i = 0; child; ++i) {
      std::string name;
      child->get_nodeName(&name);
      if (name == "last") {
        EXPECT_EQ(i, 3000) << way;
        EXPECT_EQ(AttributeValue(child, "v"), "fin\xC3\xA9") << way;
        EXPECT_EQ(AttributeValue(child, "d"), way == 0 ? "<absent>" : "dflt") << way;
        std::string text;
        child->get_text(&text);
        EXPECT_EQ(text, "t\xC3\xAAte") << way;
      } else if (i % 997 == 0) {
        EXPECT_EQ(AttributeValue(child, "v"), "\xC3\xA9" + std::to_string(i) + "\xC3\xA0") << way << " " << i;
      }
      IXMLDOMNode* next = nullptr;
      child->get_nextSibling(&next);
      child->Release();
      child = next;
    }
    root->Release();
  }
  // An empty text fails as loadXML fails on it.
  IXMLDOMDocument* document = nullptr;
  CreateXMLDOMDocument(&document);
  VARIANT_BOOL ok = VARIANT_TRUE;
  document->loadText("", 0, file.c_str(), &ok);
  EXPECT_EQ(ok, VARIANT_FALSE);
  ok = VARIANT_TRUE;
  document->loadXML("", 0, &ok);
  EXPECT_EQ(ok, VARIANT_FALSE);
  document->Release();
}

TEST_F(XmlDomFiles, GzipFilesLoadAndDamagedOnesFail) {
  std::string path = (dir_ / "a.xml.gz").string();
  gzFile out = gzopen(path.c_str(), "wb");
  gzputs(out, "<r a='1'/>");
  gzclose(out);
  IXMLDOMDocument* document = nullptr;
  CreateXMLDOMDocument(&document);
  VARIANT_BOOL ok = VARIANT_FALSE;
  document->load(path.c_str(), &ok);
  EXPECT_EQ(ok, VARIANT_TRUE);
  std::string whole;
  {
    std::ifstream in(path, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string cut = Write("cut.xml.gz", whole.substr(0, whole.size() - 6));
  document->load(cut.c_str(), &ok);
  EXPECT_EQ(ok, VARIANT_FALSE);
  document->load((dir_ / "missing.xml").c_str(), &ok);
  EXPECT_EQ(ok, VARIANT_FALSE);
  document->Release();
}

}  // namespace

// Everything the DOM tells of a node, of what lies below it and of its
// siblings after it: names, types, values and texts with their answers,
// attributes by index (as nodes with their text child and sibling, and as
// texts) and by name.
void Describe(IXMLDOMNode* first, std::string& out, int depth) {
  if (first) first->AddRef();
  for (IXMLDOMNode* node = first; node;) {
    std::string name, value, text;
    DOMNodeType type = NODE_INVALID;
    node->get_nodeType(&type);
    HRESULT named = node->get_nodeName(&name);
    HRESULT valued = node->get_nodeValue(&value);
    node->get_text(&text);
    out += std::string(2 * depth, ' ') + std::to_string(type) + " " + name + " " + std::to_string(named) + " [" +
           value + "] " + std::to_string(valued) + " {" + text + "}\n";
    IXMLDOMNamedNodeMap* map = nullptr;
    out += " attributes " + std::to_string(node->get_attributes(&map)) + "\n";
    if (map) {
      long length = 0;
      map->get_length(&length);
      std::vector<std::string> items;
      for (long i = 0; i < length; ++i) {
        std::string itemName, itemValue;
        if (GetAttributeItem(map, i, &itemName, &itemValue) == S_OK) items.push_back(itemName + "=" + itemValue);
      }
      EXPECT_EQ(VisitedAttributes(map), items);
      if (!items.empty()) {
        EXPECT_EQ(VisitedAttributes(map, 1).size(), 1u);
      }
      auto* forwarding = new CForwardingMap(map);
      EXPECT_EQ(VisitedAttributes(forwarding), items);
      for (long i = 0; i < length; ++i) {
        std::string itemName, itemValue;
        GetAttributeItem(map, i, &itemName, &itemValue);
        ExpectSameNamedValue(forwarding, itemName.c_str());
      }
      ExpectSameNamedValue(forwarding, "p:none");
      forwarding->Release();
      for (long i = 0; i <= length; ++i) {
        std::string itemName, itemValue, childName, childValue, nextName = "-", byName = "<none>";
        out += " @" + std::to_string(i) + " " + std::to_string(GetAttributeItem(map, i, &itemName, &itemValue)) +
               " " + itemName + "=" + itemValue;
        IXMLDOMNode* item = nullptr;
        if (map->get_item(i, &item) == S_OK) {
          IXMLDOMNode* child = nullptr;
          if (item->get_firstChild(&child) == S_OK) {
            child->get_nodeName(&childName);
            child->get_nodeValue(&childValue);
            child->Release();
          }
          IXMLDOMNode* next = nullptr;
          if (item->get_nextSibling(&next) == S_OK) {
            next->get_nodeName(&nextName);
            next->Release();
          }
          item->Release();
        }
        GetNamedAttributeValue(map, itemName.c_str(), &byName);
        ExpectSameNamedValue(map, itemName.c_str());
        out += " " + childName + ":" + childValue + " next " + nextName + " by name " + byName + "\n";
      }
      std::string missing = "untouched";
      out += " missing " + std::to_string(GetNamedAttributeValue(map, "p:none", &missing)) + missing + "\n";
      ExpectSameNamedValue(map, "p:none");
      map->Release();
    }
    IXMLDOMNode* child = nullptr;
    if (node->get_firstChild(&child) == S_OK) {
      Describe(child, out, depth + 1);
      child->Release();
    }
    IXMLDOMNode* next = nullptr;
    node->get_nextSibling(&next);
    node->Release();
    node = next;
  }
}

// A document the DOM builds records for, and the same document with an
// (unused) general entity declared, which the parser's own tree stands for:
// both answer every question alike, errors included.
TEST_F(XmlDomFiles, RecordsAnswerAsTheParsersTreeDoes) {
  std::string dtd = Write("same.dtd",
                          "<!ATTLIST r d CDATA 'dr' p:d CDATA 'pd' e CDATA 'er'><!ATTLIST s a CDATA 'sa'>"
                          "<!ATTLIST p:s a CDATA 'psa'><!ATTLIST r xmlns:q CDATA 'urn:q'>");
  const std::string big(300000, 'b');
  struct Case {
    const char* body;  // null for the long one
    bool loads;
  };
  const Case cases[] = {
      // Texts, CDATA sections joined where they touch, comments and
      // instructions inside and around the root, references of characters,
      // of predefined entities and of an entity nobody declared.
      {"<?before x?><!--c0--><r e='own' d='a&lt;&#66;'>t1 &amp; t2&#67;<![CDATA[c1]]><![CDATA[]]><![CDATA[c2]]>t3"
       "<s/> \n <s a='w'>in<!--c1-->side<?pi data?></s>&undeclared;after<![CDATA[]]></r><!--c2--><?after?>",
       true},
      // Namespaces: bound and unbound prefixes of elements and attributes,
      // a default namespace, xml:lang.
      {"<r xmlns:p='urn:p' xmlns='urn:d' p:d='bound' u:x='unbound' xml:lang='en'><p:s p:a='1' a='2'/>"
       "<u:s/><s xmlns:p='urn:other' p:a='again'/></r>",
       true},
      // A prefix the DTD binds on the root's name, used by the root, below
      // it, and by an element of the root's name below it.
      {"<r q:a='1'><s q:b='2'><r q:c='3'/></s><s xmlns:q='urn:other' q:d='4'><r q:e='5'/></s></r>", true},
      // Long texts and values, beyond the blocks records are cut from.
      {nullptr, true},
      // An error after the root began.
      {"<r>\n<s>\n</r>", false},
  };
  std::string longBody = "<r d='" + big + "'>" + big + "<s>" + big + "</s></r>";
  for (const Case& c : cases) {
    std::string text = c.body ? c.body : longBody;
    std::string described[2];
    for (int tree = 0; tree < 2; ++tree) {
      std::string subset = tree ? "<!ENTITY unused 'u'>" : "";
      std::string file = Write("same.xml", "<!DOCTYPE r SYSTEM 'x.dtd' [" + subset + "]>" + text);
      IXMLDOMDocument* document = nullptr;
      CreateXMLDOMDocument(&document);
      document->put_standInDtd(dtd.c_str());
      VARIANT_BOOL ok = VARIANT_FALSE;
      document->load(file.c_str(), &ok);
      std::string& out = described[tree];
      IXMLDOMParseError* error = nullptr;
      document->get_parseError(&error);
      long code = 0, line = 0;
      std::string reason;
      error->get_errorCode(&code);
      error->get_reason(&reason);
      error->get_line(&line);
      error->Release();
      out += std::to_string(ok) + " " + std::to_string(code) + " " + reason + " " + std::to_string(line) + "\n";
      IXMLDOMNode* root = nullptr;
      if (document->get_documentElement(&root) == S_OK) {
        std::string name;
        root->get_nodeName(&name);
        out += "root " + name + "\n";
        root->Release();
      }
      std::string all;
      document->get_text(&all);
      out += "text " + all + "\n";
      IXMLDOMNode* first = nullptr;
      // The document type's node comes first in both; its declarations differ.
      if (document->get_firstChild(&first) == S_OK) {
        IXMLDOMNode* next = nullptr;
        if (first->get_nextSibling(&next) == S_OK) {
          Describe(next, out, 0);
          next->Release();
        }
        first->Release();
      }
      document->Release();
    }
    EXPECT_EQ(described[0], described[1]) << text.substr(0, 200);
    EXPECT_EQ(described[0].rfind(c.loads ? "-1 0 " : "0 ", 0), 0u) << described[0].substr(0, 80);
  }
}
