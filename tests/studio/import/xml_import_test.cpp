// The X3D XML import: attribute readers, file preparation, the root and its
// name, load failures, element dispatch with USE and DEF scopes, generic
// nodes typed by the catalogue, IS bindings, proto instances, metadata,
// WorldInfo, Layout, hostile input, the readers of H-Anim, environment,
// light, sensor, sound and route nodes, and the view fitting.
#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "platform/win/temp_files.h"
#include "studio/document/selection_services.h"
#include "studio/document/vrml_doc.h"
#include "studio/import/xml_parse.h"
#include "studio/scene/appearance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/studio_app.h"
#include "tests/studio/import/import_test_support.h"

namespace {

namespace fs = std::filesystem;

// The import's temporary files go to a private folder of this test program,
// so that other programs importing at the same time do not show in it.
const bool kOwnTemporaryFolder = [] {
  // The process id in the name keeps two runs of this program apart. The folder must exist before
  // TMPDIR names it, because temp_directory_path() reports an error for a path that is not a
  // directory.
  std::string base = "/tmp/zorv-xml-test-" + std::to_string(::getpid());
  fs::create_directories(base);
  ::setenv("TMPDIR", base.c_str(), 1);
  // atexit takes a plain function pointer, so the lambda can capture nothing and builds the path
  // again from the process id instead of using base. The two spellings must stay the same, or the
  // folder would be left behind.
  std::atexit([] { fs::remove_all("/tmp/zorv-xml-test-" + std::to_string(::getpid())); });
  // The value itself carries no information. The constant exists so that its initializer runs
  // during static initialization and TMPDIR is set by the time SetUp asks for the temporary
  // folder.
  return true;
}();

// Gives each test its own application object, new document, scratch folder and list of message box
// texts. Tests write a file with Write, run it through Import or ImportScene, and then look at the
// returned group, at messages_ and at TempFilesLeft.
class XmlImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ZORV_STAGE_DIR is a string literal, so it joins with the slash at compile time and the
    // install folder ends in a separator.
    app_.m_installDir = ZORV_STAGE_DIR "/";
    // temp_directory_path() follows TMPDIR, so this folder lies inside the private one set up
    // above, and both names carry the process id.
    dir_ = fs::temp_directory_path() / ("zorv-xml-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    document_.OnNewDocument();
    // Box texts are collected instead of shown, and IDOK is returned at once, so a failing import
    // cannot stop the run waiting for a click. The handler that was there before is kept for
    // TearDown.
    old_ = AfxSetMessageBoxHandler([this](LPCTSTR text, UINT, UINT) {
      messages_.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    // The handler captures this fixture, so it has to be replaced before the fixture goes away. A
    // later message box would otherwise write to a destroyed vector.
    AfxSetMessageBoxHandler(old_);
    fs::remove_all(dir_);
  }
  // Writes a file into the scratch folder and returns its full path. A second call with the same
  // name replaces the earlier file, which the loops over several cases rely on.
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = (dir_ / name).string();
    // Binary mode keeps byte order marks, gzip bytes and line ends exactly as the test gives them.
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // The caller owns the group that comes back and deletes it. A failed load gives null, which is
  // why tests assert on the root before they use it.
  CGroup* Import(const std::string& path, unsigned flags = kImportDetached) {
    return document_.ImportX3DXmlFile(path.c_str(), nullptr, nullptr, flags, nullptr);
  }
  CGroup* ImportScene(const std::string& scene, const char* name = "t.x3d") {
    return Import(Write(name, "<?xml version=\"1.0\"?>\n<X3D><Scene>" + scene + "</Scene></X3D>\n"));
  }
  static CNode__* Child(CGroup* group, int index) { return ImportedChild(group, index); }
  // Counts the import's own temporary files that are still on disk. Tests expect 0 after
  // successful and failed imports alike, so each way out of the import has to remove what it made.
  static int TempFilesLeft() {
    int count = 0;
    for (auto& entry : fs::directory_iterator(ZorvPrivateTempFolder()))
      if (entry.path().filename().string().rfind("tmp_z", 0) == 0) ++count;
    return count;
  }

  // Members are built in this order and destroyed in reverse, so the application object exists for
  // the whole life of the document declared after it.
  CStudioApp app_;
  CVrmlDoc document_;
  fs::path dir_;
  std::vector<std::string> messages_;
  AfxMessageBoxHandler old_;
};

// A DOM element made from a text, for the attribute readers.
struct Element {
  // These three pointers are owned references that the destructor releases. They start as null
  // because the constructor may leave the later ones unset.
  IXMLDOMDocument* document = nullptr;
  IXMLDOMNode* element = nullptr;
  IXMLDOMNamedNodeMap* map = nullptr;
  // A text that gives no document element leaves element and map null. The load result in ok is
  // not looked at here, so a test checks map before it reads attributes from it.
  explicit Element(const std::string& text) {
    CreateXMLDOMDocument(&document);
    VARIANT_BOOL ok = VARIANT_FALSE;
    // The length is passed along with the pointer, so the parser gets the exact extent of the
    // text.
    document->loadXML(text.data(), text.size(), &ok);
    document->get_documentElement(&element);
    if (element) element->get_attributes(&map);
  }
  ~Element() {
    // Released in the reverse of the order in which they were obtained: the map belongs to the
    // element, and the element to the document.
    SafeRelease(map);
    SafeRelease(element);
    SafeRelease(document);
  }
};

// Each attribute of the one element below is a separate case, named by a letter for its kind: t
// and f for booleans, c for number counts, and single letters for the rest. A fallback applies
// when the attribute is absent, not when its text is odd.
TEST(XmlAttributes, ReadersFollowTheirDefaultsAndSeparators) {
  Element e("<a t1=' t' t2='TRUE' f1='false' f2='1' f3='' v='1 2' c1='1, 2,,3' c2='1 , 2' "
            "big='1e999' i='99999999999' s='\"a b\" &apos;c&apos;' q='\"x\\\"y\"' u='plain text' "
            "e='\"say \\\"hi\\\"\" \"c:\\\\dir\\\\\" \"a\\\\\\\"\"' p='c:\\dir\\x'/>");
  ASSERT_NE(e.map, nullptr);
  // The value is a space followed by t, so leading blanks are skipped and a single letter is
  // enough. The next check shows that upper case is accepted too.
  EXPECT_TRUE(ReadAttributeBool(e.map, "t1", false));
  EXPECT_TRUE(ReadAttributeBool(e.map, "t2", false));
  // The fallback is true here, so a false result must come from the text: 'false', '1' and the
  // empty string each read as false. In particular the digit 1 does not mean true.
  for (const char* name : {"f1", "f2", "f3"}) EXPECT_FALSE(ReadAttributeBool(e.map, name, true)) << name;
  EXPECT_TRUE(ReadAttributeBool(e.map, "absent", true));
  // The sevens mark slots that nothing has written. The text '1 2' fills two of the three, the
  // call returns false because it came up short, and the third slot is still 7.
  double v[3] = {7, 7, 7};
  EXPECT_FALSE(ReadAttributeNumbers(e.map, "v", v, 3));
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], 7);
  EXPECT_FALSE(ReadAttributeNumbers(e.map, "absent", v, 3));
  int count = 0;
  // In '1, 2,,3' the doubled comma adds no empty entry, so the count is 3. In '1 , 2' the blanks
  // and the comma together make one separator, which gives 2. The array comes from new[] and the
  // caller frees it.
  delete[] ReadAttributeDoubleArray(e.map, "c1", count);
  EXPECT_EQ(count, 3);
  delete[] ReadAttributeDoubleArray(e.map, "c2", count);
  EXPECT_EQ(count, 2);
  // An absent attribute gives a null array and also resets count, which still held 2 from the call
  // before.
  EXPECT_EQ(ReadAttributeDoubleArray(e.map, "absent", count), nullptr);
  EXPECT_EQ(count, 0);
  // 1e999 overflows to infinity and reads as 0, not as the fallback 5, since the attribute is
  // present.
  EXPECT_EQ(ReadAttributeDouble(e.map, "big", 5), 0.0);
  // 99999999999 does not fit in an int and is held at the largest one, 2147483647, instead of
  // wrapping around.
  EXPECT_EQ(ReadAttributeInt(e.map, "i", 0), 2147483647);
  EXPECT_EQ(ReadAttributeDouble(e.map, "absent", 5), 5.0);
  CStringList list;
  // After the XML entities are decoded the value holds one item in double quotes and one in single
  // quotes. Both kinds delimit an item, and the blank inside "a b" does not split it.
  ASSERT_TRUE(ReadAttributeStrings(e.map, "s", list));
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetHead(), "a b");
  EXPECT_EQ(list.GetTail(), "c");
  // Inside quotes \" and \\ are the characters themselves: a value ending
  // in a backslash keeps its closing quote; an unquoted value is as it stands.
  ASSERT_TRUE(ReadAttributeStrings(e.map, "q", list));
  EXPECT_EQ(list.GetHead(), "x\"y");
  // Past the C++ and XML layers the last item stands in the attribute as a, two backslashes, a
  // backslash and a quote, then the closing quote. The pairs are read from the left, giving a, one
  // backslash and one quote.
  ASSERT_TRUE(ReadAttributeStrings(e.map, "e", list));
  std::vector<std::string> items;
  for (POSITION pos = list.GetHeadPosition(); pos;) items.push_back(list.GetNext(pos).GetString());
  EXPECT_EQ(items, (std::vector<std::string>{"say \"hi\"", "c:\\dir\\", "a\\\""}));
  // The value has no quotes, so its backslashes are ordinary characters and the path comes back
  // unchanged.
  ASSERT_TRUE(ReadAttributeStrings(e.map, "p", list));
  EXPECT_EQ(list.GetHead(), "c:\\dir\\x");
  // Without quotes the blank does not separate items either: the whole text is a single item.
  ASSERT_TRUE(ReadAttributeStrings(e.map, "u", list));
  EXPECT_EQ(list.GetHead(), "plain text");
  // An attribute that is present but empty gives no strings and reports false.
  EXPECT_FALSE(ReadAttributeStrings(e.map, "f3", list));
}

// Every number token reads as the C library's strtod reads it in the C
// locale (bit for bit, the sign of zero included), non-finite ones as 0.
TEST(XmlAttributes, NumbersReadAsStrtodReadsThem) {
  // The list covers signed zero, bare points, exponents cut short, hexadecimal, a subnormal,
  // overflow in both directions, words and digits beyond double precision.
  const char* tokens[] = {"0",      "-0",        "+1.5",       ".5",        "5.",         "-.25e+2",  "1e-320",
                          "1e400",  "-1e400",    "0x1p3",      "0X1A",      "inf",        "-Infinity", "nan",
                          "1.5abc", "abc",       "0.1",        "1e",        "1e+",        "00012",    "-",
                          "+",      ".",         "3.14159265358979323846264338327950288", "2.2250738585072011e-308",
                          "1,2",    "12345678901234567890123"};
  // A fixed C locale keeps the expected values independent of the process locale, where the
  // decimal sign could be a comma.
  locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  for (const char* token : tokens) {
    Element e(std::string("<a v='") + token + "'/>");
    ASSERT_NE(e.map, nullptr) << token;
    // The readers treat a comma as a separator, so for "1,2" the first number is just "1". The
    // expected value is taken from the part before the comma.
    std::string first(token, std::strcspn(token, ","));
    double expected = strtod_l(first.c_str(), nullptr, c);
    if (!std::isfinite(expected)) expected = 0;
    // Starting from 7 shows whether the reader wrote anything. "abc" has to turn into 0, not leave
    // the slot alone.
    double got = 7;
    ReadAttributeNumbers(e.map, "v", &got, 1);
    // Comparing the bytes tells -0 from 0, which == would treat as equal.
    EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << token << ": " << got << " for " << expected;
    int count = 0;
    std::unique_ptr<double[]> all(ReadAttributeDoubleArray(e.map, "v", count));
    // A token that is no number at all, such as "-" or "abc", still counts as an entry with the
    // value 0, so there is an element to compare.
    ASSERT_GE(count, 1) << token;
    EXPECT_EQ(std::memcmp(&expected, &all[0], sizeof expected), 0) << token;
  }
  freelocale(c);
}

// The numbers of a text read before are kept for it: reading them again, for
// another count, or after a shorter text under the same name gives what a
// first reading gives, and leaves the numbers past the text alone.
TEST(XmlAttributes, NumbersReadAgainFollowTheTextAndCount) {
  // Both elements use the attribute name v, so numbers remembered by name alone would mix up the
  // two texts.
  Element a("<a v='1 2 3 4'/>");
  Element b("<a v='5'/>");
  ASSERT_NE(a.map, nullptr);
  ASSERT_NE(b.map, nullptr);
  // One reading: the attribute map to read from, how many numbers to ask for, whether that many
  // are there, and the array of four afterwards, with 7 for untouched slots.
  struct Case {
    IXMLDOMNamedNodeMap* map;
    int n;
    bool whole;
    std::vector<double> expected;
  };
  // The order matters. The long text is read twice, then for fewer numbers, then the short text
  // comes in and the long one returns. Asking b for 3 gives false and {5, 7, 7, 7}; stale numbers
  // from a would show up as a 2 in the second slot.
  const Case cases[] = {{a.map, 4, true, {1, 2, 3, 4}}, {a.map, 4, true, {1, 2, 3, 4}}, {a.map, 3, true, {1, 2, 3, 7}},
                        {b.map, 3, false, {5, 7, 7, 7}}, {a.map, 2, true, {1, 2, 7, 7}}, {b.map, 1, true, {5, 7, 7, 7}},
                        {b.map, 3, false, {5, 7, 7, 7}}};
  for (const Case& c : cases) {
    double v[4] = {7, 7, 7, 7};
    EXPECT_EQ(ReadAttributeNumbers(c.map, "v", v, c.n), c.whole) << c.n;
    EXPECT_EQ(std::vector<double>(v, v + 4), c.expected) << c.n;
  }
}

TEST(XmlAttributes, PickUrlsTakesTheFirstWebAndLocalItems) {
  // Picking addresses needs no document, just the folder that relative names are joined to, so the
  // parser is made with null and the folder is set by hand.
  CXmlParse parse(nullptr, kImportDetached);
  parse.m_strSourceFolder = "/w";
  CStringList items;
  for (const char* item : {"http://x.org/a.png", "a.png", "b.png"}) items.AddTail(item);
  CString local, web;
  int flag = 0;
  // The web address goes to web and sets the flag to 1. Of the two relative names the first wins:
  // a.png joined to /w gives /w/a.png, and b.png is passed over.
  parse.PickUrls(items, local, flag, web);
  EXPECT_EQ(web, "http://x.org/a.png");
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(local, "/w/a.png");
  // A path that starts with a drive letter counts as absolute even with forward slashes, so the
  // source folder is not put in front of it.
  CStringList drive;
  drive.AddTail("c:/t/a.png");
  local.Empty();
  parse.PickUrls(drive, local, flag, web);
  EXPECT_EQ(local, "c:/t/a.png");
}

TEST_F(XmlImportTest, TheRootIsNamedAfterTheFileAndOddRootsGiveAnEmptyGroup) {
  // The root element is Other, so the Scene inside it is not read although it holds a Group. The
  // file is well formed, so this is no failure: the result is an empty group and no message.
  CGroup* root = Import(Write("my.scene.x3d", "<Other><Scene><Group/></Scene></Other>"));
  ASSERT_NE(root, nullptr);
  // Only the last extension is cut off: my.scene.x3d gives Import_my.scene.
  EXPECT_EQ(root->m_strDefName, "Import_my.scene");
  EXPECT_TRUE(root->m_Children.IsEmpty());
  delete root;
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(TempFilesLeft(), 0);
}

TEST_F(XmlImportTest, FailuresAreReportedAndLeaveTheDocumentAlone) {
  // Taken before the imports so that the later check can show that a failed file added no header
  // metadata.
  int metas = static_cast<int>(document_.m_HeaderMetadata.GetCount());
  EXPECT_EQ(Import((dir_ / "missing.x3d").string()), nullptr);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Error: Could not open File " + (dir_ / "missing.x3d").string());
  std::string bad = Write("bad.x3d", "<?xml version=\"1.0\"?>\n<X3D><head><meta name='a' content='b'/></head>\n<Scene>\n<Group></Grop>\n</Scene></X3D>\n");
  EXPECT_EQ(Import(bad), nullptr);
  ASSERT_EQ(messages_.size(), 2u);
  // Only the start of the message is fixed. The parser's own wording follows, and the line number
  // is looked for separately.
  EXPECT_EQ(messages_[1].rfind("Failed to load " + bad + "\n", 0), 0u) << messages_[1];
  EXPECT_NE(messages_[1].find("Line Number 4"), std::string::npos) << messages_[1];
  EXPECT_EQ(static_cast<int>(document_.m_HeaderMetadata.GetCount()), metas);
  // Quiet imports show no box.
  EXPECT_EQ(Import(bad, kImportDetached | kImportQuiet), nullptr);
  // Still 2: the quiet import returned null like the one before it, but added no message.
  EXPECT_EQ(messages_.size(), 2u);
  EXPECT_EQ(TempFilesLeft(), 0);
}

TEST_F(XmlImportTest, GzipAndTheRemoteDtdImportOffline) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE X3D PUBLIC \"ISO//Web3D//DTD X3D 3.0//EN\" \"http://www.web3d.org/specifications/x3d-3.0.dtd\">\n"
      "<X3D><head><meta name='author' content='me'/><meta name='ExportTime' content='x'/></head>"
      "<Scene><Transform DEF='T' translation='1 2 3'/><TimeSensor/></Scene></X3D>\n";
  // The name ends in .x3d although the content is gzip, so the import has to tell the compression
  // from the bytes and not from the extension.
  std::string path = (dir_ / "g.x3d").string();
  gzFile out = gzopen(path.c_str(), "wb");
  gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
  gzclose(out);
  CGroup* root = Import(path);
  ASSERT_NE(root, nullptr) << (messages_.empty() ? "" : messages_[0]);
  ASSERT_EQ(root->m_Children.GetCount(), 2);
  auto* transform = Child(root, 0)->AsGroup();
  ASSERT_NE(transform, nullptr);
  EXPECT_EQ(transform->m_strDefName, "T");
  EXPECT_EQ(transform->m_Translation[2], 3);
  // The DTD's defaults apply: the TimeSensor (now the studio's animation
  // node) had its cycle interval of 1 s.
  auto* sensor = dynamic_cast<CTProc*>(Child(root, 1));
  ASSERT_NE(sensor, nullptr);
  EXPECT_DOUBLE_EQ(sensor->m_dDuration, 1.0);
  // Header entries are copied to the document by name, except that ExportTime is left out.
  EXPECT_TRUE(document_.m_HeaderMetadata.Find("author"));
  EXPECT_FALSE(document_.m_HeaderMetadata.Find("ExportTime"));
  delete root;
  EXPECT_EQ(TempFilesLeft(), 0);
}

// The preparation puts the DOCTYPE line, or the installed DTD's name, into
// the text it read, in place, whatever comes before it; the DTD's defaults
// apply and load errors give the file's own line numbers.
TEST_F(XmlImportTest, ThePreparedTextNamesTheInstalledDtdWhateverItsProlog) {
  // Makes the DTD's address more than 300 characters long, so replacing it in place is tried with
  // a long name as well as with the usual short one.
  const std::string longRemote = "http://example.org/" + std::string(300, 'd') + "/x3d-3.0.dtd";
  const struct {
    const char* name;
    std::string prolog;
  } cases[] = {
      {"declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"},
      {"nothing", ""},
      {"byte order mark", "\xEF\xBB\xBF"},
      {"comment", "<!-- a comment before the root -->\n"},
      {"remote DTD", "<?xml version=\"1.0\"?>\n<!DOCTYPE X3D PUBLIC \"ISO//Web3D//DTD X3D 3.0//EN\" "
                     "\"http://www.web3d.org/specifications/x3d-3.0.dtd\">\n"},
      {"long remote DTD", "<!DOCTYPE X3D SYSTEM '" + longRemote + "'>\n"},
  };
  // Each prolog goes through two imports: a good body, which shows that the DTD's defaults took
  // effect, and a broken one, which shows that line numbers still match the file on disk.
  for (const auto& c : cases) {
    const std::string body = "<X3D><Scene><TimeSensor DEF='S'/></Scene></X3D>\n";
    CGroup* root = Import(Write("p.x3d", c.prolog + body));
    ASSERT_NE(root, nullptr) << c.name << (messages_.empty() ? "" : messages_.back());
    ASSERT_EQ(root->m_Children.GetCount(), 1) << c.name;
    auto* sensor = dynamic_cast<CTProc*>(Child(root, 0));
    ASSERT_NE(sensor, nullptr) << c.name;
    // The element gives no cycle interval, so the 1.0 shows that a default was supplied for this
    // prolog.
    EXPECT_DOUBLE_EQ(sensor->m_dDuration, 1.0) << c.name;
    delete root;
    // The error is on the file's third line of the body.
    const size_t before = messages_.size();
    EXPECT_EQ(Import(Write("q.x3d", c.prolog + "<X3D>\n<Scene>\n<Group></Grop>\n</Scene></X3D>\n")), nullptr) << c.name;
    ASSERT_EQ(messages_.size(), before + 1) << c.name;
    const long prologLines = static_cast<long>(std::count(c.prolog.begin(), c.prolog.end(), '\n'));
    EXPECT_NE(messages_.back().find("Line Number " + std::to_string(3 + prologLines)), std::string::npos)
        << c.name << ": " << messages_.back();
  }
  EXPECT_EQ(TempFilesLeft(), 0);
}

TEST_F(XmlImportTest, UseGivesReferencesAndScopesHideOuterNames) {
  // Children of the root by index: 0 is T, 1 the group with both references, 2 and 3 the two
  // definitions of D, 4 the use of D and 5 the declaration.
  CGroup* root = ImportScene(
      "<Transform DEF='T'/><Group><Transform USE='T'/><Transform USE='T' containerField='x'/></Group>"
      "<Group DEF='D'/><Group DEF='D'/><Group USE='D'/>"
      "<ProtoDeclare name='P'><ProtoBody><Group USE='T'/></ProtoBody></ProtoDeclare>");
  ASSERT_NE(root, nullptr);
  auto* group = Child(root, 1)->AsGroup();
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->m_Children.GetCount(), 2);
  auto* ref = dynamic_cast<CRef*>(Child(group, 0));
  ASSERT_NE(ref, nullptr);
  // References to a Transform point at the group "New" + its name that
  // now holds it.
  ASSERT_NE(ref->m_pTarget, nullptr);
  EXPECT_EQ(std::string(ref->m_pTarget->m_strDefName), "NewT");
  // The reference does not point at the Transform directly but at the NewT group around it.
  // ImportedObject steps through that group to the same object that Child gives for the
  // definition.
  EXPECT_EQ(ImportedObject(ref->m_pTarget), Child(root, 0));
  // The Group reads its children with wrappers allowed, so both are references.
  EXPECT_NE(dynamic_cast<CRef*>(Child(group, 1)), nullptr);
  auto* laterUse = dynamic_cast<CRef*>(Child(root, 4));
  ASSERT_NE(laterUse, nullptr);
  // D is defined twice, and the use after both takes the later one, at index 3.
  EXPECT_EQ(laterUse->m_pTarget, Child(root, 3));
  delete root;
}

TEST_F(XmlImportTest, AUseFindsTheLastDefinitionBeforeIt) {
  // A name looked up, defined again and looked up again.
  CGroup* root = ImportScene("<Group DEF='D'/><Group USE='D'/><Transform DEF='D'/><Group USE='D'/>");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->m_Children.GetCount(), 4);
  auto* first = dynamic_cast<CRef*>(Child(root, 1));
  auto* second = dynamic_cast<CRef*>(Child(root, 3));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->m_pTarget, Child(root, 0));
  // The second target is a Transform, so it is reached through the group that holds it. The first
  // target is a plain Group and is compared directly.
  EXPECT_EQ(ImportedObject(second->m_pTarget), Child(root, 2));
  delete root;
}

TEST_F(XmlImportTest, InnerGroupsAreNamedAfterTheirTransformAlsoBelowGenericNodes) {
  CGroup* root = ImportScene(
      "<Transform DEF='A'><Group/><Group DEF='own'/></Transform>"
      "<StaticGroup><Transform DEF='B'><Group/></Transform></StaticGroup>");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->m_Children.GetCount(), 2);
  // The inner group that holds a Transform's children is named after it;
  // the children stand in their carriers inside it.
  auto* a = Child(root, 0)->AsGroup();
  ASSERT_NE(a, nullptr);
  // The Transform's children do not hang below it directly. They sit in an inner group, reached
  // through m_pLinkedNode, whose name is the Transform's name with Group added.
  ASSERT_NE(a->m_pLinkedNode, nullptr);
  EXPECT_EQ(a->m_pLinkedNode->m_strDefName, "AGroup");
  CGroup* inner = a->m_pLinkedNode->AsGroup();
  ASSERT_EQ(inner->m_Children.GetCount(), 2);
  // An unnamed child stays unnamed and one with a DEF keeps it. The derived name goes to the inner
  // group alone.
  EXPECT_EQ(Child(inner, 0)->m_strDefName, "");
  EXPECT_EQ(Child(inner, 1)->m_strDefName, "own");
  // StaticGroup is read as a generic node, so its children are held as field values and have to be
  // collected instead of indexed.
  CGenericNode* holder = Child(root, 1)->AsGenericNode();
  ASSERT_NE(holder, nullptr);
  CObList transforms;
  holder->CollectChildren(transforms, true);
  ASSERT_EQ(transforms.GetCount(), 1);
  CGroup* b = static_cast<CNode__*>(transforms.GetHead())->AsGroup();
  ASSERT_NE(b, nullptr);
  // The inner group is the single child of the Transform, and m_pLinkedNode leads to its name
  // BGroup, just as for a Transform directly below the root.
  ASSERT_EQ(b->m_Children.GetCount(), 1);
  ASSERT_NE(b->m_pLinkedNode, nullptr);
  EXPECT_EQ(b->m_pLinkedNode->m_strDefName, "BGroup");
  delete root;
}

TEST_F(XmlImportTest, AUseOutsideChildrenMakesANewNodeWithItsTarget) {
  // The parser is used without a file: AddDef fills the table of names by hand, and ReadElement is
  // called with its last argument false, so no reference wrapper is allowed as the result.
  CXmlParse parse(&document_, kImportDetached);
  auto* defined = new CGroup;
  defined->m_nSubtype = 3;
  parse.AddDef("T", defined);
  Element e("<Transform USE='T' containerField='x'/>");
  CNode__* node = parse.ReadElement(e.element, nullptr, false);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->AsGroup(), nullptr);
  EXPECT_TRUE(node->IsTransformGroup());
  // Without a wrapper, USE makes a fresh group of the same kind that only remembers its target.
  // Deleting the new node leaves the target alone, which the test deletes at the end.
  EXPECT_EQ(node->m_pUseTarget, defined);
  delete node;
  auto* box = new CBox;
  parse.AddDef("B", box);
  Element g("<Box USE='B'/>");
  CNode__* geometry = parse.ReadElement(g.element, nullptr, false);
  ASSERT_NE(dynamic_cast<CGeoRef*>(geometry), nullptr);
  EXPECT_EQ(geometry->m_pUseTarget, box);
  delete geometry;
  auto* material = new CMaterial;
  parse.AddDef("M", material);
  // Inside an appearance a used material is shared, not wrapped: the call returns the very object
  // that was defined. It is therefore deleted once, as material.
  parse.m_bInAppearance = 1;
  Element m("<Material USE='M'/>");
  EXPECT_EQ(parse.ReadElement(m.element, nullptr, false), material);
  delete material;
  delete box;
  delete defined;
}

TEST_F(XmlImportTest, ChildValueArraysGroupTheirTuplesAndCopyUsedRecords) {
  CXmlParse parse(&document_, kImportDetached);
  Element e("<IndexedFaceSet><Coordinate DEF='P' containerField='coord' point='1 2 3, 4 5 6'/></IndexedFaceSet>");
  CGenericNode holder("Coordinate");
  int count = 0;
  // The last argument is the tuple size, and count comes back in tuples: six numbers in threes
  // make 2 points, while the array holds all six values. The caller frees the array.
  double* values = parse.ReadChildValueArray(e.element, "coord", "point", count, &holder, 3);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(values[5], 6);
  delete[] values;
  // The child's DEF passes to the holder given in the call, and the name is entered in the table
  // for it, so a later USE finds the holder.
  EXPECT_EQ(holder.m_strDefName, "P");
  EXPECT_EQ(parse.FindDef("P"), &holder);

  CFaces faces;
  // The two points are kept by the face set. The record below has no point field of its own and
  // leads to them through its parent.
  faces.m_points = new double[6]{7, 8, 9, 10, 11, 12};
  faces.m_pointCount = 2;
  CGenericNode record("Coordinate");
  record.m_nGenericFlags |= 8;
  record.SetParent(&faces);
  parse.AddDef("C", &record);
  Element used("<IndexedFaceSet><Coordinate containerField='coord' USE='C'/></IndexedFaceSet>");
  CGenericNode second("Coordinate");
  count = 0;
  values = parse.ReadChildValueArray(used.element, "coord", "point", count, &second, 3);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(count, 2);
  // The 7 is the first number in the face set's array, so the values came through the used
  // record's parent. The new array is separate and is freed here without touching the face set.
  EXPECT_EQ(values[0], 7);
  EXPECT_EQ(second.m_pUseTarget, &record);
  delete[] values;
  // A USE of a record that no face set holds only records its target.
  CGenericNode loose("Coordinate");
  parse.AddDef("L", &loose);
  Element other("<IndexedFaceSet><Coordinate containerField='coord' USE='L'/></IndexedFaceSet>");
  CGenericNode third("Coordinate");
  // Null here is not an error: the name was found and its target recorded, but there were no
  // values to copy.
  EXPECT_EQ(parse.ReadChildValueArray(other.element, "coord", "point", count, &third, 3), nullptr);
  EXPECT_EQ(third.m_pUseTarget, &loose);
}

TEST_F(XmlImportTest, GenericNodesAreTypedByTheCatalogue) {
  // LoadSensor is known to the catalogue and Foo is not, so the two elements show typed and
  // untyped reading side by side.
  CGroup* root = ImportScene("<LoadSensor timeOut='2' xml:lang='en'/><Foo a='1'/>");
  ASSERT_NE(root, nullptr);
  CGenericNode* sensor = Child(root, 0)->AsGenericNode();
  ASSERT_NE(sensor, nullptr);
  EXPECT_EQ(sensor->m_strNodeType, "LoadSensor");
  ASSERT_FALSE(sensor->m_Fields.IsEmpty());
  auto* first = static_cast<CField*>(sensor->m_Fields.GetHead());
  EXPECT_EQ(first->m_strName, "timeOut");
  EXPECT_EQ(first->m_strType, "SFTime");
  // The element did not give enabled. It is there because missing fields of a known type are
  // filled in.
  EXPECT_NE(sensor->FindField("enabled"), nullptr);
  for (POSITION pos = sensor->m_Fields.GetHeadPosition(); pos;)
    EXPECT_NE(static_cast<CField*>(sensor->m_Fields.GetNext(pos))->m_strName.Left(4), "xml:");
  CGenericNode* foo = Child(root, 1)->AsGenericNode();
  ASSERT_NE(foo, nullptr);
  // An unknown type has no defaults to add, so Foo keeps the one field it was given, as an
  // SFString.
  ASSERT_EQ(foo->m_Fields.GetCount(), 1);
  auto* a = static_cast<CField*>(foo->m_Fields.GetHead());
  EXPECT_EQ(a->m_strName, "a");
  EXPECT_EQ(a->m_strType, "SFString");
  delete root;
}

// Fields whose text repeats from element to element are made once and
// copied: each node still holds a field of its own with the value of its own
// text, also after the text changed and came back.
TEST_F(XmlImportTest, RepeatedFieldTextsGiveEachNodeItsOwnField) {
  // Three equal texts in a row, a different one, then the first text again. The return to 2 would
  // show a copy made from the wrong original.
  const char* intervals[] = {"2", "2", "2", "5", "2", "2"};
  std::string scene;
  for (const char* interval : intervals) scene += std::string("<LoadSensor timeOut='") + interval + "'/>";
  CGroup* root = ImportScene(scene);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->m_Children.GetCount(), 6);
  std::vector<CField*> seen;
  for (int i = 0; i < 6; ++i) {
    CGenericNode* sensor = Child(root, i)->AsGenericNode();
    ASSERT_NE(sensor, nullptr);
    CField* interval = sensor->FindField("timeOut");
    CField* loop = sensor->FindField("enabled");
    ASSERT_NE(interval, nullptr);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(interval->m_strType, "SFTime");
    // Comparing one character is enough to tell 2 from 5 and leaves open how the rest of the
    // number is written.
    EXPECT_EQ(sensor->GetFieldValueText("timeOut").Left(1), intervals[i]) << i;
    EXPECT_EQ(loop->m_strType, "SFBool");
    EXPECT_EQ(sensor->GetFieldValueText("enabled"), Child(root, 0)->AsGenericNode()->GetFieldValueText("enabled"));
    // The copies must also agree with the first node in the changed mark, not just in type and
    // text.
    EXPECT_EQ(interval->m_bChanged, static_cast<CField*>(Child(root, 0)->AsGenericNode()->FindField("timeOut"))
                                        ->m_bChanged);
    seen.push_back(interval);
    seen.push_back(loop);
  }
  std::sort(seen.begin(), seen.end());
  // Twelve pointers were gathered, two from each of six nodes. After sorting, a field shared
  // between nodes would appear as two equal neighbours. Sharing would also mean deleting the same
  // field twice with the tree.
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  delete root;
}

TEST_F(XmlImportTest, IsBindingsAndProtoInstances) {
  // The scene has a declaration, an element named after the declared prototype, and a
  // ProtoInstance in the standard form with two children for the same field.
  CGroup* root = ImportScene(
      "<ProtoDeclare name='P'><ProtoInterface><field name='t' type='SFVec3f' accessType='inputOutput'/>"
      "</ProtoInterface><ProtoBody><Transform><IS><connect nodeField='translation' protoField='t'/>"
      "<connect nodeField='scale' protoField=''/></IS></Transform></ProtoBody></ProtoDeclare>"
      "<P t='1 2 3'/>"
      "<ProtoInstance name='P'><Group containerField='kids'/><Group containerField='kids'/></ProtoInstance>");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->m_Children.GetCount(), 3);
  CGenericNode* declaration = Child(root, 0)->AsGenericNode();
  ASSERT_NE(declaration, nullptr);
  CGenericNode* body = declaration->FindChildOfType("ProtoBody", false);
  ASSERT_NE(body, nullptr);
  CObList transforms;
  body->CollectChildren(transforms, true);
  ASSERT_EQ(transforms.GetCount(), 1);
  auto* transform = static_cast<CNode__*>(transforms.GetHead());
  ASSERT_NE(transform->m_pIsList, nullptr);
  // Two connects were written, but the one with an empty protoField names nothing to bind to and
  // is left out.
  ASSERT_EQ(transform->m_pIsList->GetCount(), 1);
  EXPECT_EQ(static_cast<CIsConnect*>(transform->m_pIsList->GetHead())->m_strProtoField, "t");

  // The element P is turned into a ProtoInstance: its own name becomes the name field, and its
  // attribute t becomes a fieldValue with the text 1 2 3.
  CGenericNode* instance = Child(root, 1)->AsGenericNode();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->m_strNodeType, "ProtoInstance");
  EXPECT_EQ(instance->GetFieldValueText("name"), "P");
  CGenericNode* value = instance->FindFieldValue("t");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetFieldValueText("value"), "1 2 3");

  CGenericNode* second = Child(root, 2)->AsGenericNode();
  ASSERT_NE(second, nullptr);
  CObList values;
  // The collected list serves only the failure message below, where its count tells how many
  // children the instance has.
  second->CollectChildren(values, true);
  // Children with the same containerField are gathered into a single fieldValue named after it,
  // whose value is a node list holding both groups.
  CGenericNode* kids = second->FindFieldValue("kids");
  ASSERT_NE(kids, nullptr) << values.GetCount();
  EXPECT_EQ(kids->GetFieldValueText("name"), "kids");
  auto* list = static_cast<CNodeArrayField*>(kids->FindField("value"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->m_Nodes.GetSize(), 2);
  delete root;
}

TEST_F(XmlImportTest, MetadataWorldInfoAndLayout) {
  CGroup* root = ImportScene(
      "<WorldInfo title='W' info='\"a\" \"This Web3D World was created with Zorv Studio, a Web3D authoring tool\" "
      "\"http://www.ostrela.com/zorv\" \"b\"'/>"
      "<Group><MetadataSet name='s'><MetadataString containerField='value' value='\"x\"'/>"
      "<MetadataString containerField='value' value='\"y\"'/></MetadataSet></Group>"
      "<Group><MetadataString containerField='value' value='\"z\"'/></Group>"
      "<Layer2D><Layout size='2 3'/></Layer2D><Layer2D><Layout/></Layer2D>");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(document_.m_strWorldTitle, "W");
  // Of the four info strings, the two in the middle are the studio's own signature and do not
  // reach the document. The remaining ones, a and b, are joined with a line break.
  EXPECT_EQ(document_.m_strWorldInfo, "a\r\nb");
  auto* set = dynamic_cast<CMetadata*>(Child(root, 0)->m_pMetadata);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->m_Members.GetCount(), 2);
  // A value is a member of a MetadataSet. Directly below a Group there is no set to take it, so
  // the group gets no metadata.
  EXPECT_EQ(Child(root, 1)->m_pMetadata, nullptr);
  auto* sized = Child(root, 2)->AsGroup();
  auto* plain = Child(root, 3)->AsGroup();
  ASSERT_TRUE(sized && plain);
  // A Layout's size goes to the extra data of the layer group around it. '2 3' gives 3 as the
  // second number, and a Layout without a size gives 1 and 1.
  EXPECT_EQ(sized->GetExtra().m_Size[1], 3);
  EXPECT_EQ(plain->GetExtra().m_Size[0], 1);
  EXPECT_EQ(plain->GetExtra().m_Size[1], 1);
  delete root;
}

// Metadata is found on the node whose element holds it, whether the node's
// reader walked its children (groups, generic nodes, leaves) or not, and
// whether the metadata comes before or after the other children; nodes
// between them keep none.
TEST_F(XmlImportTest, MetadataBelongsToTheElementThatHoldsIt) {
  CGroup* root = ImportScene(
      "<Transform><Group><Shape><Appearance><Material><MetadataFloat name='m' value='1'/></Material>"
      "</Appearance></Shape></Group><MetadataString name='t' value='\"a\"'/></Transform>"
      "<Group><MetadataInteger name='g' value='2'/><Transform/></Group>"
      "<TimeSensor><MetadataDouble name='s' value='3'/></TimeSensor>");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->m_Children.GetCount(), 3);
  // Returns the name of a node's metadata, or "-" for a missing node and for one without metadata,
  // so the checks below can compare plain strings.
  auto name = [](CNode__* node) {
    auto* metadata = node ? dynamic_cast<CMetadata*>(node->m_pMetadata) : nullptr;
    return metadata ? std::string(metadata->m_strName.GetString()) : std::string("-");
  };
  CNode__* transform = Child(root, 0);
  EXPECT_EQ(name(transform), "t");
  auto* inner = transform->AsGroup() ? Child(transform->AsGroup(), 0) : nullptr;
  ASSERT_NE(inner, nullptr);
  // The group lies between the Transform with t and the Material with m, and must take neither
  // from outside nor from inside.
  EXPECT_EQ(name(inner), "-");
  CObList materials;
  // The Shape has no geometry and is therefore kept as a generic node, which is why its Material
  // can be found by type name.
  ASSERT_TRUE(FindGenericNodesBelow(inner, "Material", materials, true));
  EXPECT_EQ(name(static_cast<CNode__*>(materials.GetHead())), "m");
  CObList appearances;
  ASSERT_TRUE(FindGenericNodesBelow(inner, "Appearance", appearances, true));
  EXPECT_EQ(name(static_cast<CNode__*>(appearances.GetHead())), "-");
  CNode__* group = Child(root, 1);
  EXPECT_EQ(name(group), "g");
  ASSERT_TRUE(group->AsGroup());
  // This Transform comes after the metadata inside the same Group. The metadata read just before
  // it must not stick to the next sibling.
  EXPECT_EQ(name(Child(group->AsGroup(), 0)), "-");
  EXPECT_EQ(name(Child(root, 2)), "s");
  delete root;
}

// A field an element gives is not given again by the catalogue's defaults,
// also when the element's attributes come in another order than those of
// the element of its type before it.
TEST_F(XmlImportTest, GivenFieldsAreNotRepeatedByDefaults) {
  // The four elements give both fields, both in reverse order, one field and none, so the
  // catalogue has a different remainder to fill in each time.
  CGroup* root = ImportScene(
      "<LoadSensor enabled='true' timeOut='2'/><LoadSensor timeOut='3' enabled='true'/>"
      "<LoadSensor enabled='false'/><LoadSensor/>");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->m_Children.GetCount(), 4);
  std::vector<std::vector<std::string>> names;
  for (int i = 0; i < 4; ++i) {
    CGenericNode* sensor = Child(root, i)->AsGenericNode();
    ASSERT_NE(sensor, nullptr);
    std::vector<std::string> fields;
    for (POSITION pos = sensor->m_Fields.GetHeadPosition(); pos;)
      fields.push_back(static_cast<CField*>(sensor->m_Fields.GetNext(pos))->m_strName.GetString());
    // The names are sorted so that a repeated one stands next to its twin, and so that the four
    // nodes can be compared whatever order their fields came in.
    std::vector<std::string> sorted = fields;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << i;
    names.push_back(sorted);
  }
  // Fields that were given stand first, in the order they were written. The defaults follow them.
  EXPECT_EQ(static_cast<CField*>(Child(root, 0)->AsGenericNode()->m_Fields.GetHead())->m_strName, "enabled");
  EXPECT_EQ(static_cast<CField*>(Child(root, 1)->AsGenericNode()->m_Fields.GetHead())->m_strName, "timeOut");
  EXPECT_EQ(Child(root, 1)->AsGenericNode()->GetFieldValueText("timeOut").Left(1), "3");
  EXPECT_EQ(Child(root, 2)->AsGenericNode()->GetFieldValueText("enabled"), "FALSE");
  // Whatever was written, each node ends with the same set of names as the first.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(names[i], names[0]) << i;
  delete root;
}

// The gzip stream of a text, cut after half its bytes.
std::string GzipCutInHalf(const std::string& text) {
  z_stream stream{};
  // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
  // own format.
  deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives room for the worst case, so the single call with Z_FINISH below can
  // complete the stream.
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // total_out is the real compressed length, smaller than the buffer. Half of it keeps a valid
  // gzip header but ends in the middle of the data and has no trailer. The length is read before
  // deflateEnd gives up the stream.
  out.resize(stream.total_out / 2);
  deflateEnd(&stream);
  return out;
}

TEST_F(XmlImportTest, AHundredMegabyteAttributeImportsWhole) {
  // 100 shifted left by 20 is 104857600 bytes, far beyond the 10 million bytes to which libxml2,
  // for one, limits a text by default.
  const size_t length = size_t(100) << 20;
  std::string text = "<X3D><Scene><Foo a='";
  text.append(length, 'x');
  // The Transform after the huge attribute shows that reading went on past it, not just that the
  // attribute survived.
  text += "'/><Transform translation='1 2 3'/></Scene></X3D>";
  CGroup* root = Import(Write("huge.x3d", text));
  text.clear();
  ASSERT_NE(root, nullptr) << (messages_.empty() ? "" : messages_[0]);
  ASSERT_EQ(root->m_Children.GetCount(), 2);
  CGenericNode* foo = Child(root, 0)->AsGenericNode();
  ASSERT_NE(foo, nullptr);
  EXPECT_EQ(static_cast<size_t>(foo->GetFieldValueText("a").GetLength()), length);
  ASSERT_NE(Child(root, 1)->AsGroup(), nullptr);
  EXPECT_EQ(Child(root, 1)->AsGroup()->m_Translation[1], 2);
  delete root;
  EXPECT_EQ(TempFilesLeft(), 0);
}

TEST_F(XmlImportTest, HostileInputFailsCleanly) {
  // Entity a is 10 characters long, and each further one is ten times the one before: b is 100, c
  // is 1000, and k, ten steps on, would be 100000000000. The file itself stays small, so the
  // danger lies in the expansion.
  std::string laughs = "<?xml version='1.0'?><!DOCTYPE X3D [<!ENTITY a 'aaaaaaaaaa'>";
  char previous = 'a';
  for (char c = 'b'; c <= 'k'; ++c) {
    laughs += std::string("<!ENTITY ") + c + " '";
    for (int i = 0; i < 10; ++i) laughs += std::string("&") + previous + ";";
    laughs += "'>";
    previous = c;
  }
  laughs += "]><X3D><Scene><Foo a='&k;'/></Scene></X3D>";
  std::string secret = Write("secret.txt", "SECRET");
  // The entity names a file on disk and is used both in an attribute and as element content. The
  // file holds a word that can be searched for in the result.
  std::string outside = "<?xml version='1.0'?><!DOCTYPE X3D [<!ENTITY s SYSTEM 'file://" + secret +
                        "'>]><X3D><Scene><Foo a='&s;'>&s;</Foo></Scene></X3D>";
  std::string deep = "<X3D><Scene>";
  // Ten thousand nested groups test the depth of recursion, both while reading and while deleting
  // the tree.
  for (int i = 0; i < 10000; ++i) deep += "<Group>";
  for (int i = 0; i < 10000; ++i) deep += "</Group>";
  deep += "</Scene></X3D>";
  // The short gzip case is built with an explicit length of 8, because its zero bytes would
  // otherwise end the string early. In the bad UTF-8 case, C3 opens a two byte character, but 28
  // cannot continue it.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {{"laughs", laughs}, {"outside", outside}, {"deep", deep},
               {"truncated", "<X3D><Scene><Group DEF='a"}, {"badutf8", "<X3D><Scene><Foo a='\xC3\x28\xFF'/></Scene></X3D>"},
               {"gzipcut", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8)},
               {"gziphalf", GzipCutInHalf("<X3D><Scene>" + std::string(20000, ' ') + "<Foo a='b'/></Scene></X3D>")}};
  for (const Case& c : cases) {
    // Emptied for each case, so that a count of 1 below means one message for this file.
    messages_.clear();
    CGroup* root = Import(Write(std::string(c.name) + ".x3d", c.text));
    // Either outcome is accepted: a usable tree or a reported failure. What is ruled out is a
    // crash, a silent failure, more than one message, or content of the outside file in the tree.
    if (root) {
      // An import that went through holds nothing of the outside file.
      CObList found;
      FindGenericNodesBelow(root, "Foo", found, true);
      for (POSITION pos = found.GetHeadPosition(); pos;) {
        auto* foo = static_cast<CGenericNode*>(found.GetNext(pos));
        EXPECT_EQ(foo->GetFieldValueText("a").Find("SECRET"), -1) << c.name;
      }
      delete root;
    } else {
      ASSERT_EQ(messages_.size(), 1u) << c.name;
      EXPECT_EQ(messages_[0].rfind("Failed to load ", 0), 0u) << c.name << ": " << messages_[0];
    }
  }
  EXPECT_EQ(TempFilesLeft(), 0);
}

}  // namespace

TEST_F(XmlImportTest, AViewpointsPlaceGoesToItsCarrierAndItsOwnFieldsToIt) {
  CGroup* root = ImportScene("<Viewpoint DEF='V' position='1 2 3' orientation='0 1 0 1.5' centerOfRotation='4 5 6' "
                             "fieldOfView='0.5' description='door' jump='false'/><Viewpoint/>");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->m_Children.GetCount(), 2);
  // The position, orientation and centre go to the group around the viewpoint as its translation,
  // rotation and centre. The viewpoint itself is linked inside that group and keeps the name and
  // its own fields.
  auto* carrier = Child(root, 0)->AsGroup();
  ASSERT_NE(carrier, nullptr);
  EXPECT_TRUE(carrier->IsTransformGroup());
  auto* viewpoint = dynamic_cast<CViewPoint*>(carrier->GetLinkedNode());
  ASSERT_NE(viewpoint, nullptr);
  EXPECT_EQ(std::string(viewpoint->m_strDefName), "V");
  EXPECT_EQ(std::string(viewpoint->m_strDescription), "door");
  EXPECT_EQ(viewpoint->m_bJump, 0);
  EXPECT_DOUBLE_EQ(viewpoint->m_dFieldOfView, 0.5);
  const double translation[3] = {1, 2, 3}, rotation[4] = {0, 1, 0, 1.5}, center[3] = {4, 5, 6};
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(carrier->m_Translation[i], translation[i]) << i;
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(carrier->m_Rotation[i], rotation[i]) << i;
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(carrier->m_Center[i], center[i]) << i;
  // Absent fields take X3D's defaults (the DTD's): position 0 0 10.
  auto* plain = dynamic_cast<CViewPoint*>(Child(root, 1)->GetLinkedNode());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->m_bJump, 1);
  // 0.785398 is a quarter of pi, which is 45 degrees. The tolerance allows for a default that is
  // written with fewer digits.
  EXPECT_NEAR(plain->m_dFieldOfView, 0.785398, 1e-4);
  EXPECT_DOUBLE_EQ(Child(root, 1)->AsGroup()->m_Translation[2], 10);
  delete root;
}

TEST_F(XmlImportTest, HAnimNodesReadTheirNamesPlacesAndLimits) {
  CGroup* root = ImportScene(
      "<HAnimHumanoid DEF='hanim_H' name='H' version='2.0' info='\"a\" \"b\"' translation='0 1 0'>"
      "<HAnimJoint DEF='hanim_knee' name='knee' containerField='skeleton' center='0 0.5 0' llimit='-1 -1 -1' "
      "stiffness='0.5 0.5 0.5'>"
      "<HAnimSegment DEF='hanim_shin' name='shin' mass='2' momentsOfInertia='1 2 3 4'>"
      "<HAnimSite DEF='hanim_toe' name='toe' translation='1 2 3'/></HAnimSegment></HAnimJoint>"
      "</HAnimHumanoid>"
      "<HAnimHumanoid name='plain'/>");
  ASSERT_NE(root, nullptr);
  auto* humanoid = dynamic_cast<CHAnimHumanoid*>(Child(root, 0));
  ASSERT_NE(humanoid, nullptr);
  EXPECT_EQ(std::string(humanoid->m_strHAnimName), "H");
  EXPECT_EQ(std::string(humanoid->m_strVersion), "2.0");
  // The quoted strings of info are joined with a line break, as WorldInfo's are.
  EXPECT_EQ(std::string(humanoid->m_strInfo), "a\r\nb");
  EXPECT_DOUBLE_EQ(humanoid->m_Translation[1], 1);
  // Children of every containerField are children of the group.
  auto* joint = dynamic_cast<CHAnimJoint*>(Child(humanoid, 0));
  ASSERT_NE(joint, nullptr);
  EXPECT_EQ(std::string(joint->m_strHAnimName), "knee");
  EXPECT_DOUBLE_EQ(joint->m_Center[1], 0.5);
  EXPECT_DOUBLE_EQ(joint->m_LLimit[2], -1);
  EXPECT_DOUBLE_EQ(joint->m_Stiffness[0], 0.5);
  auto* segment = dynamic_cast<CHAnimSegment*>(Child(joint, 0));
  ASSERT_NE(segment, nullptr);
  EXPECT_DOUBLE_EQ(segment->m_dMass, 2);
  // Four of nine moments set the first four.
  const double moments[9] = {1, 2, 3, 4, 0, 0, 0, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(segment->m_MomentsOfInertia[i], moments[i]) << i;
  auto* site = dynamic_cast<CHAnimSite*>(Child(segment, 0));
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(std::string(site->m_strHAnimName), "toe");
  EXPECT_DOUBLE_EQ(site->m_Translation[2], 3);
  EXPECT_EQ(std::string(site->m_strDefName), "hanim_toe");
  auto* plain = dynamic_cast<CHAnimHumanoid*>(Child(root, 1));
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->m_strInfo.IsEmpty());
  delete root;
}

TEST_F(XmlImportTest, EnvironmentNodesReadTheirFields) {
  CGroup* root = ImportScene(
      "<NavigationInfo DEF='N' type='\"EXAMINE\" \"ANY\" \"EXAMINE\"' speed='2' headlight='false' "
      "avatarSize='1 2 3' transitionType='\"TELEPORT\" \"LINEAR\"'/>"
      "<Fog fogType='EXPONENTIAL' color='1 0 0' visibilityRange='50'/><Fog/>"
      "<Background skyColor='0 0 1 1 1 1' skyAngle='1.2' groundColor='0 1 0 1 0 0' "
      "frontUrl='\"http://x.org/f.png\" \"f.png\"'/>"
      "<Inline DEF='I' url='\"w.x3d\"'/>");
  ASSERT_NE(root, nullptr);
  auto* navigation = dynamic_cast<CNavInfo*>(Child(root, 0));
  ASSERT_NE(navigation, nullptr);
  // The second EXAMINE is dropped as a repeat. What is left keeps its order and is joined with a
  // line break.
  EXPECT_EQ(std::string(navigation->m_strNavigationType), "EXAMINE\r\nANY");
  // Unlike the navigation type, the transition type keeps just its first entry, and LINEAR is
  // dropped.
  EXPECT_EQ(std::string(navigation->m_strTransitionType), "TELEPORT");
  EXPECT_DOUBLE_EQ(navigation->m_dSpeed, 2);
  EXPECT_EQ(navigation->m_bHeadlight, 0);
  EXPECT_DOUBLE_EQ(navigation->m_AvatarSize[2], 3);
  auto* fog = dynamic_cast<CFog*>(Child(root, 1));
  ASSERT_NE(fog, nullptr);
  EXPECT_EQ(fog->m_nFogType, 1);
  EXPECT_DOUBLE_EQ(fog->m_Color[0], 1);
  EXPECT_DOUBLE_EQ(fog->m_dVisibilityRange, 50);
  // A Fog without a fogType gets type 0, while EXPONENTIAL above gave 1.
  EXPECT_EQ(dynamic_cast<CFog*>(Child(root, 2))->m_nFogType, 0);
  auto* background = dynamic_cast<CBackG*>(Child(root, 3));
  ASSERT_NE(background, nullptr);
  // Two sky colours with one angle give two entries; two ground colours
  // without an angle give none.
  ASSERT_EQ(background->m_SkyColors.GetCount(), 2);
  // The first sky colour belongs to angle 0, which the file does not write. With n colours there
  // are n - 1 angles, so 1.2 goes with the second.
  EXPECT_DOUBLE_EQ(background->GetSkyAngle(0), 0);
  EXPECT_DOUBLE_EQ(background->GetSkyAngle(1), 1.2);
  EXPECT_EQ(background->GetSkyColor(0), RgbToColorRef(0, 0, 1));
  EXPECT_EQ(background->m_GroundColors.GetCount(), 0);
  // A list of addresses is split for each face: the web one goes into the edit text and sets the
  // flag to 1, and the local one goes into the face's address.
  EXPECT_EQ(background->m_FaceUseAdditionalUrl[0], 1);
  EXPECT_EQ(std::string(background->m_strFaceUrlEdits[0]), "http://x.org/f.png");
  EXPECT_NE(std::string(background->m_strFaceUrls[0]).find("f.png"), std::string::npos);
  auto* inlineNode = dynamic_cast<CInLine*>(Child(root, 4));
  ASSERT_NE(inlineNode, nullptr);
  EXPECT_NE(std::string(inlineNode->m_strUrl).find("w.x3d"), std::string::npos);
  // Its world is loaded on idle.
  EXPECT_TRUE(app_.m_protoResolveQueue.Find(inlineNode) != nullptr);
  // Deleting the tree must also take the inline node out of the queue, or the idle work would
  // later use a pointer to a deleted node.
  delete root;
  EXPECT_TRUE(app_.m_protoResolveQueue.IsEmpty());
}

TEST_F(XmlImportTest, LightsSensorsSoundsAndRoutesReadTheirFields) {
  CGroup* root = ImportScene(
      "<SpotLight DEF='L' color='1 0 0' location='1 2 3' intensity='0.5'/>"
      "<PointLight on='false' radius='7'/>"
      "<PlaneSensor DEF='P' minPosition='-1 -2' maxPosition='1 2' autoOffset='false' description='drag'/>"
      "<CylinderSensor minAngle='0.5' maxAngle='1'/><CylinderSensor/>"
      "<Sound DEF='S' location='0 1 0' intensity='0.8'>"
      "<AudioClip DEF='C' loop='true' pitch='2' url='\"http://x.org/a.wav\" \"a.wav\"'/></Sound>"
      "<ROUTE fromNode='P' fromField='translation_changed' toNode='Later' toField='set_translation'/>"
      "<ROUTE fromNode='C' fromField='duration_changed' toNode='L' toField='set_intensity'/>");
  ASSERT_NE(root, nullptr);
  // A light or sound with a place of its own stands in a carrier that
  // takes the place.
  auto* spot = dynamic_cast<CLight*>(Child(root, 0)->ResolveLinkedNode());
  ASSERT_NE(spot, nullptr);
  EXPECT_EQ(spot->m_bOn, 1);
  EXPECT_DOUBLE_EQ(spot->m_dIntensity, 0.5);
  EXPECT_DOUBLE_EQ(spot->m_Color[1], 0);
  ASSERT_NE(spot->GetParent(), root);
  EXPECT_DOUBLE_EQ(spot->GetParent()->AsGroup()->m_Translation[2], 3);
  // Absent fields take the X3D defaults.
  EXPECT_NEAR(spot->m_dBeamWidth, 0.785398, 1e-5);
  // This light gives no location and stands directly below the root, with no carrier to step
  // through.
  auto* point = dynamic_cast<CLight*>(Child(root, 1));
  EXPECT_EQ(point->m_bOn, 0);
  EXPECT_DOUBLE_EQ(point->m_dRadius, 7);
  auto* plane = dynamic_cast<CSensor*>(Child(root, 2));
  ASSERT_NE(plane, nullptr);
  // The minimum '-1 -2' and maximum '1 2' are split by axis: the first pair gives -1 and 1, the
  // second -2 and 2. The minimum lies below the maximum, so the limit is switched on.
  EXPECT_DOUBLE_EQ(plane->m_dFirstMin, -1);
  EXPECT_DOUBLE_EQ(plane->m_dSecondMin, -2);
  EXPECT_DOUBLE_EQ(plane->m_dSecondMax, 2);
  EXPECT_EQ(plane->m_bFirstLimit, 1);
  EXPECT_EQ(plane->m_bAutoOffset, 0);
  EXPECT_EQ(std::string(plane->m_strDescription), "drag");
  auto* cylinder = dynamic_cast<CSensor*>(Child(root, 3));
  EXPECT_DOUBLE_EQ(cylinder->m_dFirstMin, 0.5);
  EXPECT_EQ(cylinder->m_bFirstLimit, 1);
  // X3D's default limits (0 above -1) clamp nothing.
  EXPECT_EQ(dynamic_cast<CSensor*>(Child(root, 4))->m_bFirstLimit, 0);
  auto* sound = dynamic_cast<CSound*>(Child(root, 5)->ResolveLinkedNode());
  ASSERT_NE(sound, nullptr);
  EXPECT_DOUBLE_EQ(sound->GetParent()->AsGroup()->m_Translation[1], 1);
  EXPECT_DOUBLE_EQ(sound->m_dIntensity, 0.8);
  // The AudioClip is not a separate child: it is a node held inside the sound. Its DEF names that
  // inner node, while loop, pitch and the addresses are stored on the sound.
  EXPECT_EQ(std::string(sound->m_AudioClipNode.m_strDefName), "C");
  EXPECT_EQ(sound->m_bLoop, 1);
  EXPECT_DOUBLE_EQ(sound->m_dPitch, 2);
  EXPECT_EQ(sound->m_bUseAdditionalUrl, 1);
  EXPECT_EQ(std::string(sound->m_strUrlEdit), "http://x.org/a.wav");
  EXPECT_NE(std::string(sound->m_strUrl).find("a.wav"), std::string::npos);
  // A route before its target's DEF keeps the name; one after links the node.
  auto* early = dynamic_cast<CRoute*>(Child(root, 6));
  ASSERT_NE(early, nullptr);
  // P was defined before the route, so this end is linked at once. The name Later has no
  // definition, so that end stays null with its name kept.
  EXPECT_EQ(early->m_pFromNode, plane);
  EXPECT_EQ(early->m_pToNode, nullptr);
  EXPECT_EQ(std::string(early->m_strToNodeName), "Later");
  EXPECT_EQ(std::string(early->m_strFromField), "translation_changed");
  auto* clip = dynamic_cast<CRoute*>(Child(root, 7));
  ASSERT_NE(clip, nullptr);
  // A route from C leads to the clip node inside the sound and not to the sound itself, because
  // that is where the DEF went.
  EXPECT_EQ(clip->m_pFromNode, &sound->m_AudioClipNode);
  // The target is the light and not the carrier around it, although the carrier is what stands in
  // the root's list.
  EXPECT_EQ(clip->m_pToNode, spot);
  delete root;
}

TEST_F(XmlImportTest, AnImportFitsTheViewsUnlessQuiet) {
  // Counts how often the document's views are zoomed and the grid is fitted from here on.
  ViewFitCounter fits(document_);
  std::string path = Write("fit.x3d", "<X3D><Scene><Group/></Scene></X3D>");
  CGroup* root = Import(path);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(fits.zooms, 1);
  EXPECT_EQ(fits.gridFits, 1);
  // The document is told to forget the node while the pointer is still valid, before the delete.
  document_.ForgetNode(root, nullptr);
  delete root;
  root = Import(path, kImportDetached | kImportQuiet);
  ASSERT_NE(root, nullptr);
  // The counters are running totals, so 1 means that the quiet import added nothing to the first
  // one's fit.
  EXPECT_EQ(fits.zooms, 1);
  EXPECT_EQ(fits.gridFits, 1);
  document_.ForgetNode(root, nullptr);
  delete root;
}

TEST_F(XmlImportTest, ShapesOfTheImportAreStudioShapes) {
  CGroup* root = ImportScene("<Shape DEF='S'><Appearance><Material/></Appearance><Box/></Shape>");
  ASSERT_NE(root, nullptr);
  auto* shape = dynamic_cast<CShape*>(Child(root, 0));
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(std::string(shape->m_strDefName), "S");
  // The children give no containerField here, and the box still ends up as the shape's geometry.
  auto* box = dynamic_cast<CBox*>(shape->m_pGeometry);
  ASSERT_NE(box, nullptr);
  // Without a size, X3D's 2 2 2.
  EXPECT_EQ(box->m_size[0], 2.0);
  EXPECT_EQ(box->m_size[1], 2.0);
  EXPECT_EQ(box->m_size[2], 2.0);
  delete root;
}

TEST_F(XmlImportTest, TypedShapesReadTheirAppearanceAndPrimitives) {
  // Working on a parser directly keeps its name table and material list within reach, so the test
  // can check them after the element has been read.
  CXmlParse parse(&document_, kImportDetached);
  Element e(
      "<Shape DEF='S'><Appearance containerField='appearance'>"
      "<Material DEF='M' containerField='material' diffuseColor='1 0 0' shininess='0.5'/>"
      "<ImageTexture containerField='texture' url='\"a.png\"'/>"
      "<ImageTexture containerField='texture' url='\"b.png\"' repeatS='false'/>"
      "<TextureTransform containerField='textureTransform' rotation='1.5708'/></Appearance>"
      "<Cylinder containerField='geometry' top='false' radius='2'/></Shape>");
  CNode__* node = parse.ReadElement(e.element, nullptr, true);
  auto* shape = dynamic_cast<CShape*>(node);
  ASSERT_NE(shape, nullptr);
  auto* cylinder = dynamic_cast<CCylinder*>(shape->m_pGeometry);
  ASSERT_NE(cylinder, nullptr);
  // The parts are a bit set. With top set to false, the side and the bottom remain.
  EXPECT_EQ(cylinder->m_parts, kGeoPartSide | kGeoPartBottom);
  EXPECT_DOUBLE_EQ(cylinder->m_radius, 2);
  EXPECT_EQ(cylinder->GetParent(), shape);
  CAppearance* appearance = shape->m_pAppearance;
  ASSERT_NE(appearance, nullptr);
  ASSERT_NE(appearance->m_pMaterial, nullptr);
  EXPECT_DOUBLE_EQ(appearance->m_pMaterial->m_DiffuseColor[0], 1);
  EXPECT_DOUBLE_EQ(appearance->m_pMaterial->m_dShininess, 0.5);
  // The new material waits in the import's list for the palette merge.
  EXPECT_EQ(parse.m_Materials.GetCount(), 1);
  EXPECT_EQ(parse.FindDef("M"), appearance->m_pMaterial);
  // Of two textures the second is kept, with a transform beside it.
  ASSERT_EQ(appearance->m_Textures.GetCount(), 1);
  auto* texture = static_cast<CImageTexture*>(appearance->m_Textures.GetHead());
  EXPECT_EQ(std::string(texture->m_strUrls[0]), "b.png");
  EXPECT_EQ(texture->m_nTextureFlags & kTextureRepeatS, 0);
  ASSERT_EQ(appearance->m_TextureTransforms.GetCount(), 1);
  auto* transform = static_cast<CTextureTransform*>(appearance->m_TextureTransforms.GetHead());
  // The rotation is about half of pi, so the first matrix entry, the cosine, is nearly 0. The text
  // is rounded to 1.5708, which leaves a few millionths.
  EXPECT_NEAR(transform->m_Matrix[0], 0, 1e-4);
  EXPECT_EQ(parse.FindDef("S"), shape);
  delete shape;

  // A MultiTexture gives the layers with their modes and sources; the
  // transforms are copies of the first.
  Element m(
      "<Shape><Appearance containerField='appearance'>"
      "<MultiTexture DEF='MT' containerField='texture' mode='\"MODULATE\" \"ADD\" \"OFF\"' "
      "source='\"DIFFUSE\" \"\" \"FACTOR\"'><ImageTexture url='\"1.png\"'/><ImageTexture url='\"2.png\"'/>"
      "<ImageTexture url='\"3.png\"'/></MultiTexture>"
      "<TextureTransform containerField='textureTransform' scale='2 2'/></Appearance>"
      "<Box containerField='geometry' size='1 2 3'/></Shape>");
  shape = dynamic_cast<CShape*>(parse.ReadElement(m.element, nullptr, true));
  ASSERT_NE(shape, nullptr);
  appearance = shape->m_pAppearance;
  ASSERT_EQ(appearance->m_Textures.GetCount(), 3);
  // The file has one TextureTransform for three layers. Each layer gets a transform of its own,
  // and the loop below checks the scale of 2 on each.
  ASSERT_EQ(appearance->m_TextureTransforms.GetCount(), 3);
  // The modes MODULATE, ADD and OFF become 0, 4 and 16. The sources DIFFUSE, empty and FACTOR
  // become 1, 0 and 3, so an empty string still takes up its layer's place in the list.
  const int modes[3] = {0, 4, 16}, sources[3] = {1, 0, 3};
  for (int i = 0; i < 3; ++i) {
    auto* layer = static_cast<CImageTexture*>(ListGetAtIndex(appearance->m_Textures, i));
    EXPECT_EQ(layer->m_nLayerMode, modes[i]) << i;
    EXPECT_EQ(layer->m_nLayerSource, sources[i]) << i;
    EXPECT_DOUBLE_EQ(static_cast<CTextureTransform*>(ListGetAtIndex(appearance->m_TextureTransforms, i))->m_Scale[0],
                     2)
        << i;
  }
  // The MultiTexture's name leads to a node held inside the appearance, not to one of the three
  // layers. A USE of MT therefore stays apart from a use of a single texture.
  EXPECT_EQ(parse.FindDef("MT"), &appearance->m_MultiTextureNode);
  EXPECT_DOUBLE_EQ(dynamic_cast<CBox*>(shape->m_pGeometry)->m_size[2], 3);
  // Without an appearance the shape gets its own, with a default texture.
  delete shape;
  Element plain("<Shape><Sphere containerField='geometry' radius='3'/></Shape>");
  shape = dynamic_cast<CShape*>(parse.ReadElement(plain.element, nullptr, true));
  ASSERT_NE(shape, nullptr);
  ASSERT_NE(shape->m_pAppearance, nullptr);
  // The appearance was not in the file, so its one texture was added by the reader.
  EXPECT_EQ(shape->m_pAppearance->m_Textures.GetCount(), 1);
  delete shape;
}

TEST_F(XmlImportTest, TypedShapesKeepWhatTheyCannotHoldAsGenericNodes) {
  // One parser reads the three texts in turn, so the check of its material list at the end covers
  // each of them together.
  CXmlParse parse(&document_, kImportDetached);
  // No geometry, geometry without a studio reader, and an appearance part
  // the studio has no place for: each Shape is kept whole.
  for (const char* text :
       {"<Shape><Appearance containerField='appearance'/></Shape>",
        "<Shape><IndexedLineSet containerField='geometry' coordIndex='0 1'/></Shape>",
        "<Shape><Appearance containerField='appearance'><Material DEF='Lost' containerField='material'/>"
        "<LineProperties containerField='lineProperties' linewidthScaleFactor='2'/></Appearance>"
        "<Box containerField='geometry'/></Shape>"}) {
    Element e(text);
    CNode__* node = parse.ReadElement(e.element, nullptr, true);
    ASSERT_NE(node, nullptr) << text;
    // AsGenericNode gives null for a typed shape, so this is where a Shape that lost part of its
    // content by being typed would show.
    CGenericNode* generic = node->AsGenericNode();
    ASSERT_NE(generic, nullptr) << text;
    EXPECT_EQ(std::string(generic->m_strNodeType), "Shape") << text;
    delete node;
  }
  // The refused appearance's material went with it.
  EXPECT_TRUE(parse.m_Materials.IsEmpty());
}
