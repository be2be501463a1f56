// The gzip steps of world loading: the test by name and by bytes, inflation
// into the private temporary folder, and its failures.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/kvo_error.h"
#include "engine/host/kvo_gzip.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_scene.h"
#include "platform/win/temp_files.h"
#include "tests/engine/host/network/network_test_support.h"

namespace {

namespace fs = std::filesystem;

// Writes plain, compressed and damaged files into the test's folder, then checks how they are
// recognised, inflated and loaded. Inflation returns 0 on success and 1 on failure, and puts its
// copy into the private temporary folder. A test that inflates by hand removes the copies itself;
// after a failure or a world load none may remain, which Leftovers counts. The writer must close
// the file before it is read, since closing writes out the last compressed data.
void WriteGzip(const std::string& path, const std::string& text)
{
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
    gzclose(out);
}

int Leftovers()
{
    int n = 0;
    // The comparison adds 1 for each name containing ".gunzip"; a name such as noext.gunz is not
    // counted.
    for (const auto& e : fs::directory_iterator(ZorvPrivateTempFolder()))
        n += e.path().filename().string().find(".gunzip") != std::string::npos;
    return n;
}

class GzipSteps : public NetworkTest {};

TEST_F(GzipSteps, ByNameAndByBytes)
{
    const std::string named = Folder() + "scene.wrl.gz";
    std::ofstream(named) << "not really compressed";
    const std::string renamed = Folder() + "renamed.wrl";
    WriteGzip(renamed, "#VRML V2.0 utf8\n");
    const std::string plain = Folder() + "plain.wrl";
    std::ofstream(plain) << "#VRML V2.0 utf8\n";
    // The .gz ending is enough, although the content is plain text; the renamed file is known by
    // its first bytes instead.
    EXPECT_TRUE(IsGzipFile(named.c_str()));
    EXPECT_TRUE(IsGzipFile(renamed.c_str()));
    EXPECT_FALSE(IsGzipFile(plain.c_str()));
    // No such file exists, so only the name could answer, and the upper-case ending does not
    // count.
    EXPECT_FALSE(IsGzipFile((Folder() + "scene.GZ").c_str()));
    EXPECT_FALSE(IsGzipFile(nullptr));
    // The name decides without the file having to exist; without the ending there are no bytes to
    // look at, so the answer is no.
    EXPECT_TRUE(IsGzipFile("/no/such/file.gz"));
    EXPECT_FALSE(IsGzipFile("/no/such/file.wrl"));
}

TEST_F(GzipSteps, InflationKeepsTheNameInThePrivateFolder)
{
    const std::string source = Folder() + "scene.wrl.gz";
    WriteGzip(source, "#VRML V2.0 utf8\nShape {}\n");
    char out[2048];
    ASSERT_EQ(InflateGzipFile(source.c_str(), out, sizeof out), 0);
    // The last extension moves behind the marker: scene.wrl.gz becomes scene.wrl.gunzip.gz.
    EXPECT_EQ(std::string(out), ZorvPrivateTempFolder() + "scene.wrl.gunzip.gz");
    EXPECT_EQ(Slurp(out), "#VRML V2.0 utf8\nShape {}\n");
    struct stat st {};
    ASSERT_EQ(::stat(out, &st), 0);
    // Only the owner may read and write the copy.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The name is taken: a unique one ending the same way, never the old file.
    char second[2048];
    ASSERT_EQ(InflateGzipFile(source.c_str(), second, sizeof second), 0);
    EXPECT_STRNE(second, out);
    EXPECT_TRUE(std::string(second).ends_with(".gunzip.gz"));
    fs::remove(out);
    fs::remove(second);

    // A name without an extension gets .gunz at its end instead.
    const std::string bare = Folder() + "noext";
    WriteGzip(bare, "x");
    ASSERT_EQ(InflateGzipFile(bare.c_str(), out, sizeof out), 0);
    EXPECT_TRUE(std::string(out).ends_with("/noext.gunz"));
    fs::remove(out);
    // Too small a buffer for the path, and an empty path.
    EXPECT_EQ(InflateGzipFile(source.c_str(), out, 8), 1);
    EXPECT_EQ(InflateGzipFile("", out, sizeof out), 1);
    EXPECT_EQ(Leftovers(), 0);
}

TEST_F(GzipSteps, TruncatedOrTooLargeLeavesNothing)
{
    const std::string whole = Folder() + "whole.wrl.gz";
    // The spaces compress to very little but inflate to 100,025 bytes in all, well over the limit
    // of 1000 given below.
    WriteGzip(whole, "#VRML V2.0 utf8\n" + std::string(100000, ' ') + "Shape {}\n");
    std::string bytes = Slurp(whole);
    const std::string truncated = Folder() + "truncated.wrl.gz";
    // Half the bytes keep a valid gzip start but lose the end of the stream, so the failure comes
    // only during inflation.
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    char out[2048];
    EXPECT_EQ(InflateGzipFile(truncated.c_str(), out, sizeof out), 1);
    EXPECT_EQ(InflateGzipFile(whole.c_str(), out, sizeof out, 1000), 1);
    EXPECT_EQ(Leftovers(), 0);
    // The loader's message names the caller's file.
    try {
        CKvoFileLoader::CreateScene(truncated.c_str(), nullptr, nullptr, 0);
        ADD_FAILURE() << "a truncated file loaded";
    } catch (const CKvoError& e) {
        // The text carries the path that was passed in, not that of the temporary copy.
        EXPECT_EQ(std::string(e.GetText()), "Couldn't unzip file " + truncated);
    }
    EXPECT_EQ(Leftovers(), 0);
}

TEST_F(GzipSteps, ACompressedWorldLoadsByContentAndItsCopyGoes)
{
    const std::string source = Folder() + "box.wrl.gz";
    WriteGzip(source, Slurp(ZORV_TEST_DATA "/worlds/red_box.wrl"));
    CKvoScene* scene = CKvoFileLoader::CreateScene(source.c_str(), nullptr, nullptr, 0);
    ASSERT_NE(scene, nullptr);
    scene->UnRef();
    // The copy is gone once the scene is released, with no removal by the test.
    EXPECT_EQ(Leftovers(), 0);
}

} // namespace
