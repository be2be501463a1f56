// zorvplayer renders worlds fetched over http from an in-process server:
// an EXTERNPROTO fetched beside the world, a gzip world, a reference cycle,
// and a local file that a web world may not read.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QColor>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/temp_files.h"
#include "tests/engine/host/network/network_test_support.h"
#include "tests/player/run_player.h"

namespace {

// Declares the proto without using it, so this text draws nothing by itself: red pixels prove that
// another world fetched it and made an instance. The colour 0.8 0.1 0.1 is about 204, 26, 26 of
// 255 before lighting, well inside the limits RedPixels uses.
const char kBoxProto[] =
    "#VRML V2.0 utf8\n"
    "PROTO RedBox [ ] { Transform { translation 0 0.5 0 children Shape {\n"
    "  appearance Appearance { material Material { diffuseColor 0.8 0.1 0.1 } }\n"
    "  geometry Box { size 1 1 1 } } } }\n";

std::string Gzip(const std::string& text)
{
    // compressBound allows for the zlib wrapper; the extra 64 bytes leave room for the longer gzip
    // header and trailer, so that a single deflate call can finish.
    std::string out(compressBound(static_cast<uLong>(text.size())) + 64, '\0');
    z_stream z{};
    // 15 is the window size in bits; adding 16 asks zlib for a gzip wrapper in place of its own.
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts off the unused tail; without this the server would send zero bytes after the gzip data.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

class PlayerOverHttp : public NetworkTest {
protected:
    // Runs the player on the URL; the red pixels of its shot (-1 without one).
    int RedPixels(const std::string& url, sRun* run)
    {
        const std::string shot = Folder() + "shot.png";
        // The shot has the same name in each run, so an old picture would be counted if the player
        // wrote none.
        std::filesystem::remove(shot);
        *run = RunPlayer({"--headless", "--size", "160x120", "--frames", "3", "--shot", shot, url},
                         Folder() + "err.txt");
        QImage image(QString::fromStdString(shot));
        if (image.isNull())
            return -1;
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The comparison adds 1 or 0: a pixel of 204, 26, 26 counts, while white fails on
                // green and a dark red of 140 fails on red.
                red += c.red() > 150 && c.green() < 80 && c.blue() < 80;
            }
        return red;
    }
};

TEST_F(PlayerOverHttp, AWorldAndItsExternProtoComeOverHttp)
{
    CFileServer server;
    server.Put("/w/world.wrl", "#VRML V2.0 utf8\nEXTERNPROTO RedBox [ ] \"protos/box.wrl#RedBox\"\nRedBox { }\n");
    server.Put("/w/protos/box.wrl", kBoxProto);
    sRun run;
    // The shot has 160 times 120, or 19200, pixels, so this asks for a little over half a percent
    // of them to be red.
    EXPECT_GT(RedPixels(server.Url("/w/world.wrl"), &run), 100) << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    // The relative "protos/box.wrl" resolves against /w/world.wrl to /w/protos/box.wrl. The exact
    // count also catches a second fetch of the same file.
    EXPECT_EQ(server.Requests("/w/protos/box.wrl"), 1);
}

TEST_F(PlayerOverHttp, AGzipWorldOverHttp)
{
    CFileServer server;
    server.Put("/packed.wrl.gz", Gzip(Slurp(ZORV_TEST_DATA "/worlds/red_box.wrl")));
    sRun run;
    EXPECT_GT(RedPixels(server.Url("/packed.wrl.gz"), &run), 100) << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(PlayerOverHttp, CyclesEndAndLocalFilesAreRefused)
{
    CFileServer server;
    // This world needs B from b.wrl, which in turn needs A from this world. The red box stands
    // outside both protos, so it must be drawn although the cycle is cut.
    server.Put("/a.wrl", "#VRML V2.0 utf8\nEXTERNPROTO B [ ] \"b.wrl#B\"\n"
                         "PROTO A [ ] { Group { } }\nTransform { translation 0 0.5 0 children Shape {\n"
                         "  appearance Appearance { material Material { diffuseColor 0.8 0.1 0.1 } }\n"
                         "  geometry Box { } } }\nB { }\n");
    server.Put("/b.wrl", "#VRML V2.0 utf8\nEXTERNPROTO A [ ] \"a.wrl#A\"\nPROTO B [ ] { Group { } }\n");
    sRun run;
    EXPECT_GT(RedPixels(server.Url("/a.wrl"), &run), 100) << run.err;
    EXPECT_FALSE(run.timedOut);
    EXPECT_NE(run.err.find("loads itself"), std::string::npos) << run.err;

    const std::string local = Folder() + "local_box.wrl";
    {
        // The block closes the stream, so the text is on disk before the player starts.
        std::ofstream out(local);
        out << kBoxProto;
    }
    server.Put("/c.wrl", "#VRML V2.0 utf8\nEXTERNPROTO RedBox [ ] \"file://" + local + "#RedBox\"\nRedBox { }\n");
    // 0 and not -1: the web world itself still loads and gives a shot, and just the refused box is
    // missing from it.
    EXPECT_EQ(RedPixels(server.Url("/c.wrl"), &run), 0) << run.err;
    EXPECT_NE(run.err.find("Warning: a world loaded from the web may not read the local file file://" + local),
              std::string::npos)
        << run.err;
}

TEST_F(PlayerOverHttp, AWebWorldIncludesNoLocalFileAndIsNamedByItsUrl)
{
    // A red box to include, as a local file, one beside the private cache
    // folder ("../rel.x3d" from a cache copy), and a web world naming each.
    const char box[] = "<X3D><Scene><Shape><Appearance><Material diffuseColor='0.8 0.1 0.1'/></Appearance>"
                       "<Box/></Shape></Scene></X3D>";
    const std::string local = Folder() + "include_box.x3d";
    std::ofstream(local) << box;
    const std::string beside = ZorvPrivateTempFolder() + "rel.x3d";
    std::ofstream(beside) << box;
    CFileServer server;
    const struct {
        const char* name;
        std::string filename;
        std::string warning;
    } cases[] = {
        {"/abs.x3d", local, "INCLUDE of '" + local + "' at line 1 refused"},
        {"/url.x3d", "file://" + local, "Warning: a world loaded from the web may not read the local file file://" + local},
        {"/rel.x3d", "../rel.x3d", "INCLUDE of '../rel.x3d' at line 1 refused"},
    };
    sRun run;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.Put(c.name, "<X3D><Scene><INCLUDE filename='" + c.filename + "'/></Scene></X3D>");
        EXPECT_EQ(RedPixels(server.Url(c.name), &run), 0) << run.err;
        EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
        // Messages must name what the world asked for, not the path of a cached copy.
        EXPECT_EQ(run.err.find("url-cache"), std::string::npos) << run.err;
    }
    // This file was put in ZorvPrivateTempFolder() and not in Folder(), so the removal of Folder()
    // is not relied on to delete it.
    std::filesystem::remove(beside);

    // A local world still includes local files.
    const std::string world = Folder() + "includes_box.x3d";
    std::ofstream(world) << "<X3D><Scene><INCLUDE filename='include_box.x3d'/></Scene></X3D>";
    EXPECT_GT(RedPixels(world, &run), 100) << run.err;

    // A parse error names the world's URL, once.
    server.Put("/bad.wrl", "#VRML V2.0 utf8\nShape {\n  geometry Box { size 1 1 1 } ] }\n");
    EXPECT_EQ(RedPixels(server.Url("/bad.wrl"), &run), -1);
    EXPECT_EQ(run.status, 1);
    const auto lines = ErrorLines(run.err);
    // An assertion that stops the test, since lines[0] below needs the one line to exist.
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0], "Error: " + server.Url("/bad.wrl") + ":3: VRML97 Load error: [parse error] at line 3") << run.err;
    EXPECT_EQ(run.err.find("url-cache"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("not a VRML97 or X3D world"), std::string::npos) << run.err;
}

} // namespace
