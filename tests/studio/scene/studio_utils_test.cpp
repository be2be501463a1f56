// Tests of the studio utilities and of the image record's own operations.
#include "studio/scene/rgb_image.h"
#include "studio/scene/studio_utils.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checks the studio helpers for paths, files, text and event names, and the pixel access of
// RGBImageRec. Most string helpers are driven by tables of inputs and expected results, which
// serve as the reference for their edge cases. Tests that touch the disk work inside a TempDir,
// whose destructor removes the folder even when an ASSERT leaves the test early, and use Write,
// Read and Exists to prepare and inspect files. The zip test also changes the current directory of
// the process, so it has to change it back.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/zorv-utils-test-XXXXXX";
    m_path = mkdtemp(pattern);
  }
  ~TempDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
  std::string Path(const std::string& name) const { return m_path + "/" + name; }
  const std::string& Root() const { return m_path; }

 private:
  std::string m_path;
};

void Write(const std::string& path, const std::string& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f) << path;
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

std::string Read(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  // A missing file reads as an empty string; use Exists where the difference matters.
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

TEST(StudioPaths, NamesAndAbsolutePaths) {
  // Both kinds of slash separate, and the last one of either kind counts.
  EXPECT_STREQ(GetFileNameOfPath("a/b\\c.wrl"), "c.wrl");
  EXPECT_STREQ(GetFileNameOfPath("plain"), "plain");

  struct Case {
    const char* path;
    BOOL absolute;
  };
  for (const Case& c : {Case{"urn:web3d:media", TRUE}, Case{"\\dir\\x", TRUE}, Case{"/home/x", TRUE},
                        Case{"C:\\a", TRUE}, Case{"http://h/x", TRUE}, Case{"dir/x.wrl", FALSE}, Case{"", FALSE}})
    EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << c.path;
  // The prefix is matched without regard to case, needs its colon and has to stand at the very
  // start.
  EXPECT_TRUE(IsUrn("URN:x"));
  EXPECT_FALSE(IsUrn("urn"));
  EXPECT_FALSE(IsUrn("a:urn:"));
}

TEST(StudioPaths, SplitAndRemoveFileName) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  // The path is cut at the last slash of either kind, which goes into neither part. A slash at
  // index 0 does not cut: "/file.wrl" gives an empty folder and a name that keeps its slash.
  for (const Case& c : {Case{"/file.wrl", "", "/file.wrl"}, Case{"a\\b/c.x", "a\\b", "c.x"},
                        Case{"a/b\\c.x", "a/b", "c.x"}, Case{"name", "", "name"}, Case{"x/y/", "x/y", ""}}) {
    // The junk values show that both outputs are overwritten, even when the result is empty.
    CString folder = "junk", name = "junk";
    SplitPath(c.path, folder, name);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    CString p = c.path;
    RemoveFileName(p);
    EXPECT_EQ(p, c.folder) << c.path;
  }
  // The output may be the input itself.
  CString p = "dir/file";
  // With one string in all three roles the name must be what remains, so the folder may not be
  // stored last.
  SplitPath(p, p, p);
  EXPECT_EQ(p, "file");
}

TEST(StudioPaths, Simplify) {
  struct Case {
    const char* in;
    const char* out;
    BOOL changed;
  };
  // A folder followed by ".." is dropped in a single pass that does not look back: "a/b/../../c"
  // loses "b/.." and stays "a/../c". The return value tells whether components were removed;
  // turning backslashes into slashes, as in "a\b\c", does not count as a change.
  for (const Case& c : {Case{"a/./b/../c", "a/c", TRUE}, Case{"a/b/../../c", "a/../c", TRUE},
                        Case{"b/../c", "c", TRUE}, Case{"x/../../y", "../y", TRUE}, Case{"../x/y", "../x/y", FALSE},
                        Case{"a\\b\\c", "a/b/c", FALSE}, Case{"a./../b", "a./../b", FALSE}}) {
    for (BOOL backslashes : {FALSE, TRUE}) {
      CString p = c.in;
      EXPECT_EQ(SimplifyPath(p, backslashes), c.changed) << c.in;
      EXPECT_EQ(p, c.out) << c.in;  // '/' inside the program either way
    }
  }
}

TEST(StudioPaths, RelativePathsKeepCase) {
  struct Case {
    const char* from;
    const char* to;
    const char* result;
  };
  // Folders are compared without regard to case or slash kind, but the result keeps the spelling
  // of the target. Each folder of the source beyond the common part gives one "..": from /home/u/w
  // to /home/u/t/x, the common part is /home/u and w is left over, so the result starts with
  // "../t/x".
  for (const Case& c : {Case{"c:/a/b/doc.zvw", "c:/a/c/tex.jpg", "../c/tex.jpg"},
                        Case{"C:\\A\\b\\doc.zvw", "c:/a/B/Tex.JPG", "Tex.JPG"},
                        Case{"/home/u/w/doc.zvw", "/home/u/t/x/Y.png", "../t/x/Y.png"},
                        Case{"/p/doc.zvw", "/q/tex.jpg", "../q/tex.jpg"}, Case{"doc.zvw", "Sub/T.png", "Sub/T.png"}})
    EXPECT_EQ(MakeRelativePath(c.from, c.to), c.result) << c.from << " -> " << c.to;
}

TEST(StudioPaths, UrlSlashesAndShortNames) {
  CString p = "C:\\dir\\f.wrl";
  ToUrlSlashes(p);
  EXPECT_EQ(p, "C|/dir/f.wrl");
  // The way back restores the colon but not the backslashes, so the pair is not an exact round
  // trip.
  FromUrlSlashes(p);
  EXPECT_EQ(p, "C:/dir/f.wrl");
  p = "http://host/a:b";
  ToUrlSlashes(p);
  // The colon of the scheme stays, while a later one becomes a bar. The next case shows that the
  // scheme is recognised in capitals too.
  EXPECT_EQ(p, "http://host/a|b");
  p = "FTP://x";
  ToUrlSlashes(p);
  EXPECT_EQ(p, "FTP://x");

  CString s;
  ShortenPathComponents("LongFileName.txt", s, FALSE);
  // A long name keeps its first six characters, gets "~1" and retains its extension; short names
  // such as "a.b" pass unchanged. The last argument chooses between URL form and backslashes.
  EXPECT_EQ(s, "LongFi~1.txt");
  ShortenPathComponents("C:\\Program Files\\a.b", s, FALSE);
  EXPECT_EQ(s, "C|/Progra~1/a.b");
  ShortenPathComponents("C:\\Program Files\\a.b", s, TRUE);
  EXPECT_EQ(s, "C:\\Progra~1\\a.b");
}

TEST(StudioPaths, FolderHelpersOnDisk) {
  TempDir dir;
  CString base = dir.Root().c_str();
  // The last component is taken as a file name, so just the folders a and a/b are created.
  EXPECT_TRUE(CreatePathFolders(base, "a\\b/c.txt"));
  struct stat st;
  EXPECT_EQ(::stat(dir.Path("a/b").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(CreatePathFolders(base, "a/b/d.txt"));  // existing folders are fine
  // Nothing is created outside the base folder.
  EXPECT_FALSE(CreatePathFolders(base, "x/../../escape/f.txt"));
  // The path climbs out of the base only at its second "..", yet x was not created either, so the
  // whole path is checked before the first folder is made.
  EXPECT_FALSE(Exists(dir.Path("x")));
  EXPECT_FALSE(CreatePathFolders(base, "/tmp/zorv-abs/f.txt"));

  Write(dir.Path("a/b/tex.png"), "x");
  CString path = "a\\b\\tex.png";  // a world written on Windows
  // The path is replaced by the full one if the file exists under the folder; otherwise it stays
  // as it was, as the missing.png case shows.
  ResolveAgainstFolder(path, base);
  EXPECT_EQ(path, (dir.Root() + "/a/b/tex.png").c_str());
  path = "a/b/missing.png";
  ResolveAgainstFolder(path, base);
  EXPECT_EQ(path, "a/b/missing.png");

  path = "/no/such/folder/f.png";
  // A path that leads nowhere is cut down to its file name, while one that exists once its slashes
  // are converted is kept in full.
  LocalizePath(path);
  EXPECT_EQ(path, "f.png");
  path = (dir.Root() + "/a\\b\\tex.png").c_str();
  LocalizePath(path);
  EXPECT_EQ(path, (dir.Root() + "/a/b/tex.png").c_str());
}

TEST(StudioFiles, GzipRoundTripAndFailures) {
  TempDir dir;
  std::string data;
  for (int i = 0; i < 40000; ++i) data += char('a' + (i * 7 + i / 13) % 26);
  Write(dir.Path("in.x3d"), data);
  EXPECT_TRUE(CompressFileToGzip(dir.Path("in.x3d").c_str(), dir.Path("out.gz").c_str(), TRUE));
  EXPECT_TRUE(ExpandGzipFile(dir.Path("out.gz").c_str(), dir.Path("back.x3d").c_str()));
  EXPECT_EQ(Read(dir.Path("back.x3d")), data);

  std::string gz = Read(dir.Path("out.gz"));
  // Half of the file holds a valid header but a deflate stream that breaks off, which must be
  // reported as a failure and not taken as a short file.
  Write(dir.Path("cut.gz"), gz.substr(0, gz.size() / 2));
  EXPECT_FALSE(ExpandGzipFile(dir.Path("cut.gz").c_str(), dir.Path("cut.x3d").c_str()));

  EXPECT_FALSE(ExpandGzipFile(dir.Path("missing.gz").c_str(), dir.Path("none.x3d").c_str()));
  // A missing input must not leave an empty output behind; the same holds for compression below.
  EXPECT_FALSE(Exists(dir.Path("none.x3d")));
  EXPECT_FALSE(CompressFileToGzip(dir.Path("missing").c_str(), dir.Path("none.gz").c_str(), TRUE));
  EXPECT_FALSE(Exists(dir.Path("none.gz")));
  EXPECT_FALSE(CompressFileToGzip(dir.Path("in.x3d").c_str(), dir.Path("no/such/x.gz").c_str(), FALSE));
}

TEST(StudioFiles, ZipEntriesAreStoredInOrder) {
  TempDir dir;
  char cwd[4096];
  ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
  // The names in the list serve both as paths to open and as entry names, so the test moves into
  // the folder to keep them short and relative.
  ASSERT_EQ(::chdir(dir.Root().c_str()), 0);
  Write("model.x3d", std::string(20000, 'm'));
  Write("thumb.jpg", "jpeg bytes");
  CStringList files;
  files.AddTail("model.x3d");
  files.AddTail("missing.png");  // skipped
  files.AddTail("thumb.jpg");
  // A listed file that does not exist does not make the call fail.
  EXPECT_TRUE(ZipFileList("pack.xip", files));

  unzFile z = unzOpen("pack.xip");
  ASSERT_TRUE(z);
  std::vector<std::string> names;
  for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
    char name[256];
    unz_file_info info;
    ASSERT_EQ(unzGetCurrentFileInfo(z, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
    // Method 0 means that the entry is stored without compression.
    EXPECT_EQ(info.compression_method, 0u) << name;  // stored
    names.push_back(name);
    ASSERT_EQ(unzOpenCurrentFile(z), UNZ_OK);
    std::string content(info.uncompressed_size, '\0');
    EXPECT_EQ(unzReadCurrentFile(z, content.data(), unsigned(content.size())), int(content.size()));
    unzCloseCurrentFile(z);
    EXPECT_EQ(content, Read(name));
  }
  unzClose(z);
  EXPECT_EQ(names, (std::vector<std::string>{"model.x3d", "thumb.jpg"}));
  EXPECT_FALSE(ZipFileList("no/such/pack.xip", files));
  // The old directory is restored before the TempDir destructor deletes the current one.
  ASSERT_EQ(::chdir(cwd), 0);
}

TEST(StudioFiles, AppendTextFileCopiesLongLinesUnchanged) {
  TempDir dir;
  // The text has a very long line, an empty line and a last line without a line break, none of
  // which may be altered, split or completed.
  std::string text = std::string(1200, 'x') + "\nshort\n\nlast";
  Write(dir.Path("in.txt"), text);
  FILE* out = std::fopen(dir.Path("out.txt").c_str(), "wb");
  ASSERT_TRUE(out);
  std::fputs("head:", out);
  EXPECT_TRUE(AppendTextFile(dir.Path("in.txt").c_str(), out));
  EXPECT_FALSE(AppendTextFile(dir.Path("missing.txt").c_str(), out));
  std::fclose(out);
  // The text follows what the stream already held, and the failed call for the missing file added
  // nothing.
  EXPECT_EQ(Read(dir.Path("out.txt")), "head:" + text);
}

TEST(StudioText, LinesAndLineBreaks) {
  CStringList list;
  list.AddTail("one");
  list.AddTail("two");
  CString joined;
  JoinLines(list, joined, TRUE);
  // Breaks stand between the lines, with none after the last.
  EXPECT_EQ(joined, "one\r\ntwo");
  JoinLines(list, joined, FALSE);
  EXPECT_EQ(joined, "one\ntwo");

  CString text = "  a \r\n\n\t b\n   \nc";
  // Lines are trimmed and blank ones dropped, which leaves a, b and c. The list still held "one"
  // and "two", so a count of three also shows that old entries are cleared.
  SplitLines(text, list);
  EXPECT_TRUE(text.IsEmpty());
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetHead(), "a");
  EXPECT_EQ(list.GetTail(), "c");

  CString out;
  // "\r\n" is one break, but "\n\r" is two, so "d\n\re" gets an empty line in the middle.
  ConvertLineBreaks("a\rb\nc\r\nd\n\re", out);
  EXPECT_EQ(out, "a\r\nb\r\nc\r\nd\r\n\r\ne");
  ConvertLineBreaksToLF("a\rb\nc\r\nd\n\re", out);
  EXPECT_EQ(out, "a\nb\nc\nd\n\ne");
}

TEST(StudioText, TrimNumberText) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Each number in a space-separated text is shortened by itself. Zeros go only after the decimal
  // point, so 10.000000 keeps its 0; a zero before the point goes if a fraction remains, and minus
  // zero loses its sign.
  for (const Case& c : {Case{"1.000000", "1"}, Case{"0.500000", ".5"}, Case{"-0.250000", "-.25"},
                        Case{"10.000000", "10"}, Case{"0.000000", "0"}, Case{"-0.000000", "0"},
                        Case{"1.500000 2.000000", "1.5 2"}, Case{"0.000000 -0.500000", "0 -.5"},
                        Case{"100.250000 -3.000000 0.125000", "100.25 -3 .125"}}) {
    CString s = c.in;
    TrimNumberText(s);
    EXPECT_EQ(s, c.out) << c.in;
  }
  CString z = "1.500";
  // This helper knows nothing of decimal points: it removes zeros from the end, down to an empty
  // string for "000", and returns whether it removed any.
  EXPECT_TRUE(StripTrailingZeros(z));
  EXPECT_EQ(z, "1.5");
  z = "000";
  EXPECT_TRUE(StripTrailingZeros(z));
  EXPECT_EQ(z, "");
  z = "15";
  EXPECT_FALSE(StripTrailingZeros(z));
}

TEST(StudioText, EscapingSplittingAndLists) {
  EXPECT_EQ(EscapeXml("a<b & 'c'"), "a&lt;b &amp; &apos;c&apos;");
  // Double quotes stay as they are, so the result suits attribute values delimited by apostrophes.
  // Existing entities are escaped again, so text must pass through once only.
  EXPECT_EQ(EscapeXml("x>\"y\"\r\nz&amp;"), "x&gt;\"y\"\nz&amp;amp;");

  CString before, after;
  // A separator in first place does not split, as there would be no key; the whole text then goes
  // to the first output. Otherwise the first separator counts, and later ones stay in the value.
  EXPECT_FALSE(SplitAtChar('=', "=value", before, after));
  EXPECT_EQ(before, "=value");
  EXPECT_EQ(after, "");
  EXPECT_TRUE(SplitAtChar('=', "key=a=b", before, after));
  EXPECT_EQ(before, "key");
  EXPECT_EQ(after, "a=b");

  CObList list;
  RGBImageRec a, b;
  POSITION first = AddToListOnce(list, &a);
  AddToListOnce(list, &b);
  // Adding a pointer that is already in the list returns its existing position, and the count
  // stays at two.
  EXPECT_EQ(AddToListOnce(list, &a), first);
  EXPECT_EQ(list.GetCount(), 2);
}

TEST(StudioText, EventNames) {
  EXPECT_TRUE(IsEventOfField("translation_changed", "translation"));
  EXPECT_TRUE(IsEventOfField("set_translation", "translation"));
  EXPECT_FALSE(IsEventOfField("set_Translation", "translation"));
  EXPECT_FALSE(IsEventOfField("translation_changed", "translatio"));

  struct Match {
    const char* a;
    const char* b;
    int mode;
    BOOL result;
  };
  // The mode decides which affix is accepted on the first name: with 0, "x_changed" matches "x";
  // with 1, "set_x" matches and "x_changed" does not.
  for (const Match& m : {Match{"x", "x", 1, TRUE}, Match{"x_changed", "x", 0, TRUE}, Match{"x", "x_changed", 2, TRUE},
                         Match{"x_changed", "x", 1, FALSE}, Match{"set_x", "x", 1, TRUE}, Match{"x", "set_x", 0, FALSE}})
    EXPECT_EQ(EventNameMatches(m.a, m.b, m.mode), m.result) << m.a << " " << m.b << " " << m.mode;

  EXPECT_TRUE(EventNamesRelated("x", "set_x", FALSE));
  EXPECT_TRUE(EventNamesRelated("x_changed", "x", FALSE));
  EXPECT_FALSE(EventNamesRelated("x", "set_x", TRUE));
  // One of the two names has to be the bare field name; two different affixes on the same field do
  // not relate.
  EXPECT_FALSE(EventNamesRelated("set_x", "x_changed", FALSE));

  CString name = "translation";
  EXPECT_TRUE(AddEventAffix(name, 0, "inputOutput"));
  EXPECT_EQ(name, "translation_changed");
  // A name that already carries the affix is refused, so it is not added twice.
  EXPECT_FALSE(AddEventAffix(name, 0, "inputOutput"));
  name = "translation";
  // An initializeOnly field sends and receives no events, so there is no affix to add and the name
  // stays unchanged.
  EXPECT_FALSE(AddEventAffix(name, 0, "initializeOnly"));
  EXPECT_FALSE(AddEventAffix(name, -1, "inputOutput"));
  EXPECT_EQ(name, "translation");
  EXPECT_TRUE(AddEventAffix(name, 1, "inputOutput"));
  EXPECT_EQ(name, "set_translation");
}

TEST(ImageRecord, PixelAccessAndBilinearSamples) {
  CObject* created = CRuntimeClass::CreateObject("RGBImageRec");
  ASSERT_NE(created, nullptr);
  auto* img = static_cast<RGBImageRec*>(created);
  // Clamping cannot help while there is no pixel buffer, so callers have to expect null even with
  // TRUE.
  EXPECT_EQ(img->GetPixel(0, 0, TRUE), nullptr);  // no pixels yet
  EXPECT_EQ(img->m_nComponents, 3);

  img->m_nWidth = 2;
  img->m_nHeight = 2;
  // Four pixels of three bytes, row after row: pixel (1, 1) starts at (1 * 2 + 1) * 3 = 9.
  img->m_pData = new BYTE[12]{0, 0, 0, 100, 10, 0, 200, 20, 0, 255, 30, 0};
  EXPECT_EQ(img->GetPixel(-1, 0, FALSE), nullptr);
  EXPECT_EQ(img->GetPixel(-1, 0, TRUE), img->m_pData);
  // With TRUE the coordinates are clamped to the image, so (5, 5) becomes (1, 1); with FALSE a
  // position outside gives null.
  EXPECT_EQ(img->GetPixel(5, 5, TRUE), img->m_pData + 9);
  EXPECT_EQ(img->GetPixel(1, 1, FALSE), img->m_pData + 9);

  BYTE out[4] = {9, 9, 9, 9};
  // The fractions come first, then the pixel. Halfway in both directions, each of the four pixels
  // weighs a quarter: 555 / 4 + 0.5 = 139.25, cut to 139.
  img->SampleBilinear(0.5, 0.5, 0, 0, out, 4);
  EXPECT_EQ(out[0], 139);  // (0 + 100 + 200 + 255) / 4 + 0.5
  EXPECT_EQ(out[1], 15);
  EXPECT_EQ(out[3], 9);  // only the record's three components
  img->SampleBilinear(0, 1, 1, 1, out, 1);  // the corner, neighbours clamped
  // All four samples fall on the last pixel, so the weights do not matter; 255 + 0.5 is cut to 255
  // and does not overflow the byte.
  EXPECT_EQ(out[0], 255);
  delete created;
}

}  // namespace
