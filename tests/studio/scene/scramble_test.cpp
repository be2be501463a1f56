// Tests of the scrambled scene file.
#include "studio/scene/scramble.h"

#include "platform/shared/scramble_format.h"
#include "platform/win/registry.h"
#include "platform/win/settings_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace zorv_scramble;

// Runs ScrambleFile on files in a temporary folder made anew for each test, and checks the result
// by decoding it with Unscramble, a second implementation of the format that shares just the
// constants with the code under test. Scramble writes the input, calls ScrambleFile and reads the
// output back. The last test leaves files alone and follows the key from the settings store to
// GetScrambleKey.
class ScrambleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/zorv-scramble-test-XXXXXX";
    m_dir = mkdtemp(pattern);
  }
  void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }
  std::string Path(const std::string& name) const { return m_dir + "/" + name; }

  void Write(const std::string& path, const Bytes& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // ASSERT_TRUE returns from the enclosing function, which therefore has to be void; it ends
    // Write, not the test that called it.
    ASSERT_TRUE(f);
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  Bytes Read(const std::string& path) {
    Bytes out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    // An int keeps EOF apart from the byte 0xFF, which scrambled data may well contain.
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(std::uint8_t(c));
    std::fclose(f);
    return out;
  }
  // Each call overwrites the same two files, so the bytes are returned by value and results of
  // several calls can be compared.
  Bytes Scramble(const Bytes& input, const char* key) {
    Write(Path("in"), input);
    EXPECT_TRUE(ScrambleFile(Path("in").c_str(), Path("out").c_str(), key));
    return Read(Path("out"));
  }

  std::string m_dir;
};

// What the decoder does: the same state words and positions, each byte
// inverted; restartPositions says whether the position restarts per block.
Bytes Unscramble(const Bytes& file, const char* key, bool restartPositions) {
  // The key must not be empty, because its length is the divisor in both index calculations below.
  const size_t len = std::strlen(key);
  std::uint32_t A = kScrambleInitialA, B = kScrambleInitialB, C = kScrambleInitialC;
  Bytes out;
  for (size_t j = 4; j < file.size(); ++j) {
    size_t i = restartPositions ? (j - 4) % kScrambleBlockSize : j - 4;
    // The byte is decoded with A as it was before this step. The updates run in the order A, B, C,
    // so A takes the old B and B takes the old C. None of them depends on the data, so a wrongly
    // decoded byte does not spoil the next ones.
    std::uint32_t a = A;
    A += B;
    // The key byte is sign-extended before the 32-bit addition: 0xF0 adds -16, not 240.
    B += std::uint32_t(std::int32_t(std::int8_t(key[i % len]))) + C;
    C += kScrambleStep;
    int bit = int((std::uint8_t(key[(kScrambleKeyMultiplier * i) % len]) + kScramblePositionMultiplier * i) % 8);
    out.push_back(std::uint8_t((file[j] ^ (1u << bit)) + std::uint8_t(a)));
  }
  return out;
}

Bytes Sample(size_t n) {
  Bytes b(n);
  // The text has 27 characters, so the index never reaches the terminator. Adding i / 27 shifts
  // each repeat by one: byte 0 is '<' and byte 27 is '='.
  for (size_t i = 0; i < n; ++i) b[i] = std::uint8_t("<X3D profile='Interchange'>"[i % 27] + i / 27);
  return b;
}

TEST_F(ScrambleTest, EmptyInputGivesTheHeaderAlone) {
  EXPECT_EQ(Scramble({}, "0123456789abcdef"), (Bytes{0x30, 0x94, 0x01, 0x01}));
}

TEST_F(ScrambleTest, BlocksRestartThePositionButNotTheState) {
  // A key whose length does not divide the block size, so that position
  // 16384 and position 0 choose different bits.
  const char* key = "abcde";
  Bytes input = Sample(16385);
  Bytes file = Scramble(input, key);
  ASSERT_EQ(file.size(), 16389u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{0x30, 0x94, 0x01, 0x01}));
  EXPECT_EQ(Unscramble(file, key, true), input);
  // A decoder that counts positions across blocks gets the last byte wrong
  // (for this key its bit differs).
  ASSERT_NE(ScrambleBitIndex(0, key, 5), ScrambleBitIndex(16384, key, 5));
  Bytes wrong = Unscramble(file, key, false);
  // Within the first block both ways of counting give the same position, so the first 16384 bytes
  // still decode correctly.
  EXPECT_EQ(Bytes(wrong.begin(), wrong.end() - 1), Bytes(input.begin(), input.end() - 1));
  EXPECT_NE(wrong.back(), input.back());
  // The bytes really are scrambled.
  EXPECT_NE(Bytes(file.begin() + 4, file.end()), input);
}

TEST_F(ScrambleTest, SameInputAndKeyGiveTheSameFile) {
  // 40000 bytes make two full blocks of 16384 and a partial one of 7232.
  Bytes input = Sample(40000);
  Bytes one = Scramble(input, "0123456789abcdef");
  Bytes two = Scramble(input, "0123456789abcdef");
  Bytes other = Scramble(input, "0123456789abcdeg");
  EXPECT_EQ(one, two);
  EXPECT_EQ(other.size(), one.size());
  EXPECT_NE(other, one);
  // Any key length of at least one character works; bytes above 127 count as
  // signed in the state and unsigned in the bit choice.
  const char odd[] = "\xF0k";
  EXPECT_EQ(Unscramble(Scramble(input, odd), odd, true), input);
}

TEST_F(ScrambleTest, FilesThatCannotBeOpened) {
  EXPECT_FALSE(ScrambleFile(Path("missing").c_str(), Path("out").c_str(), "k"));
  EXPECT_NE(::access(Path("out").c_str(), F_OK), 0);  // nothing written
  Write(Path("in"), Sample(10));
  EXPECT_FALSE(ScrambleFile(Path("in").c_str(), Path("no/such/out").c_str(), "k"));
  // Both files can be opened here, so the empty key alone causes the failure.
  EXPECT_FALSE(ScrambleFile(Path("in").c_str(), Path("out").c_str(), ""));
}

TEST_F(ScrambleTest, KeyIsASettingWithTheInstalledDefault) {
  // The store is shared by the whole process, so its path is saved here and put back at the end.
  CSettingsStore& store = CSettingsStore::Process();
  const std::string saved = store.GetPath();
  store.SetPath(Path("settings.ini"));
  EXPECT_EQ(GetScrambleKey(), kScrambleDefaultKey);
  EXPECT_EQ(std::strlen(kScrambleDefaultKey), 16u);

  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Ostrela, Inc.\\zorvstudio_2_0\\Publish", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char mine[] = "my own key 12345";
  // The size counts the terminating null, as REG_SZ data should.
  ASSERT_EQ(RegSetValueExA(key, "ScrambleKey", 0, REG_SZ, reinterpret_cast<const BYTE*>(mine), sizeof mine),
            ERROR_SUCCESS);
  // The key was already read once above, so this also shows that GetScrambleKey does not keep its
  // first answer.
  EXPECT_EQ(GetScrambleKey(), mine);
  const char empty[] = "";
  RegSetValueExA(key, "ScrambleKey", 0, REG_SZ, reinterpret_cast<const BYTE*>(empty), sizeof empty);
  // A value that exists but is empty counts as not set.
  EXPECT_EQ(GetScrambleKey(), kScrambleDefaultKey);
  RegCloseKey(key);
  store.SetPath(saved);
}

}  // namespace
