// CFile, CStdioFile and CMemFile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/mfc/cfile.h"

namespace {

std::string TempPath(const char* name) { return testing::TempDir() + "/zorv_mfc_" + name; }

std::string ReadAll(const std::string& path) {
  // Uses plain stdio in binary mode, so the tests see the exact bytes on disk without going
  // through the classes under test.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  std::string s;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

}  // namespace

TEST(CFileTest, ReadWriteSeekAndNames) {
  std::string path = TempPath("plain.bin");
  {
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    f.Write("hello world", 11);
    EXPECT_EQ(f.GetLength(), 11u);
    EXPECT_EQ(f.GetFileName(), "zorv_mfc_plain.bin");
    EXPECT_EQ(f.GetFileTitle(), "zorv_mfc_plain");
    EXPECT_EQ(f.GetFilePath().Left(1), "/");
  }
  {
    // modeNoTruncate keeps the contents; a seek past the end leaves a gap of zeros.
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
    // Two past the end of 11 bytes is position 13. The one-byte write then makes the length 14,
    // with zeros at offsets 11 and 12.
    EXPECT_EQ(f.Seek(2, CFile::end), 13u);
    f.Write("!", 1);
    f.SeekToBegin();
    char buf[32] = {};
    EXPECT_EQ(f.Read(buf, sizeof buf), 14u);
    // The explicit length is needed because the literal contains zero bytes, which would otherwise
    // end the string after "hello world".
    EXPECT_EQ(std::string(buf, 14), std::string("hello world\0\0!", 14));
    EXPECT_EQ(f.GetPosition(), 14u);
    f.SetLength(5);
    EXPECT_EQ(f.GetLength(), 5u);
    EXPECT_THROW(f.Seek(-10, CFile::begin), CFileException);
  }
  CFileStatus st;
  EXPECT_TRUE(CFile::GetStatus(path.c_str(), st));
  // The file is closed by now, so this confirms that the cut to 5 bytes reached the disk.
  EXPECT_EQ(st.m_size, 5u);
  std::string renamed = path + ".moved";
  CFile::Rename(path.c_str(), renamed.c_str());
  EXPECT_FALSE(CFile::GetStatus(path.c_str(), st));
  CFile::Remove(renamed.c_str());
  EXPECT_THROW(CFile::Remove(renamed.c_str()), CFileException);
}

TEST(CFileTest, OpenFailuresGiveTheirCause) {
  // A missing parent directory gives the same cause as a missing file. Opening a directory is
  // accessDenied, and badPath is the answer to an empty name.
  struct {
    std::string path;
    UINT flags;
    int cause;
  } cases[] = {
      {TempPath("does/not/exist"), CFile::modeRead, CFileException::fileNotFound},
      {TempPath("missing.bin"), CFile::modeRead, CFileException::fileNotFound},
      {testing::TempDir(), CFile::modeRead, CFileException::accessDenied},
      {"", CFile::modeRead, CFileException::badPath},
  };
  for (auto& c : cases) {
    CFile f;
    CFileException e;
    // Open reports failure through its return value and fills e, whereas the constructor used
    // below throws.
    EXPECT_FALSE(f.Open(c.path.c_str(), c.flags, &e)) << c.path;
    EXPECT_EQ(e.m_cause, c.cause) << c.path;
  }
  try {
    CFile f(TempPath("missing.bin").c_str(), CFile::modeRead);
    ADD_FAILURE();
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_NE(e.GetMessageText().Find("zorv_mfc_missing.bin"), -1);
  }
}

TEST(CStdioFileTest, LinesInTextMode) {
  std::string path = TempPath("lines.txt");
  {
    CStdioFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText);
    f.WriteString("unix\nwindows\r\n\nlast");
  }
  EXPECT_EQ(ReadAll(path), "unix\nwindows\r\n\nlast");  // nothing translated on writing
  CStdioFile f(path.c_str(), CFile::modeRead);
  CString line;
  // Both line ends are stripped. The third line is empty but still a successful read, so only the
  // return value tells an empty line from the end of the file.
  const char* expected[] = {"unix", "windows", "", "last"};
  for (const char* e : expected) {
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, e);
  }
  EXPECT_FALSE(f.ReadString(line));
  f.SeekToBegin();
  char buf[4];
  // Here the size includes the terminator, unlike in the archive's ReadString: 4 gives three
  // characters, "uni". The next call returns the rest of the line with its newline.
  EXPECT_STREQ(f.ReadString(buf, sizeof buf), "uni");
  EXPECT_STREQ(f.ReadString(buf, sizeof buf), "x\n");
  f.Close();
  std::remove(path.c_str());
}

TEST(CStdioFileTest, ModesFollowTheFlags) {
  std::string path = TempPath("modes.txt");
  { CStdioFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite); f.WriteString("one"); }
  { CStdioFile f(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite); f.WriteString("two"); }
  // With modeNoTruncate the second write lands after the first without a seek. Without that flag,
  // modeCreate empties the file, as the next step shows. Each block closes its file before the
  // next one opens it.
  EXPECT_EQ(ReadAll(path), "onetwo");
  { CStdioFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite); f.WriteString("new"); }
  EXPECT_EQ(ReadAll(path), "new");
  std::remove(path.c_str());
}

TEST(CMemFileTest, GrowsInStepsAndDetaches) {
  CMemFile m(100);
  char data[250];
  std::memset(data, 'x', sizeof data);
  m.Write(data, 150);
  // The buffer grows in multiples of the step of 100: 150 bytes need 200, and 250 need 300.
  EXPECT_EQ(m.GetBufferSize(), 200u);
  m.Write(data, 100);
  EXPECT_EQ(m.GetBufferSize(), 300u);
  EXPECT_EQ(m.GetLength(), 250u);
  m.Seek(300, CFile::begin);
  m.Write("y", 1);
  EXPECT_EQ(m.GetLength(), 301u);
  // The contents end at 250 and the write is at 300, so offset 260 lies in the gap. It has to be
  // cleared, since the grown block could hold anything.
  EXPECT_EQ(m.GetBufferData()[260], 0);  // the gap is zeros
  m.SeekToBegin();
  char back[10];
  EXPECT_EQ(m.Read(back, 10), 10u);
  // Detach hands the block to the caller and leaves the file empty. The caller releases it with
  // free, so the block has to come from the malloc family.
  BYTE* block = m.Detach();
  EXPECT_EQ(m.GetLength(), 0u);
  std::free(block);

  // A caller's buffer without growth: its bytes are the file, it cannot grow.
  BYTE fixed[4] = {1, 2, 3, 4};
  CMemFile f(fixed, 4);
  EXPECT_EQ(f.GetLength(), 4u);
  f.Seek(4, CFile::begin);
  EXPECT_THROW(f.Write("z", 1), CFileException);
  // With growth it moves into a block of its own and leaves the caller's alone.
  CMemFile g(fixed, 4, 16);
  // A nonzero step makes the buffer mere capacity, so the file starts empty instead of holding the
  // four bytes.
  EXPECT_EQ(g.GetLength(), 0u);
  // Eight bytes exceed the capacity of four, which forces the move before anything is written into
  // fixed.
  g.Write("abcdefgh", 8);
  EXPECT_EQ(fixed[0], 1);
  EXPECT_EQ(std::memcmp(g.GetBufferData(), "abcdefgh", 8), 0);
}
