// The bounds every load keeps to: how deep elements and nodes nest (a USE
// counting the node it names, a PROTO instance its body) and how many nodes
// a world expands to; and only regular files are read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "engine/loader/kvo_load_bounds.h"
#include "engine/nodes/kvo_group.h"
#include "engine/nodes/kvo_scene.h"
#include "tests/engine/loader/world_fixture.h"

namespace {

using LoadBounds = WorldFixture;

std::string NestedXml(int groups)
{
    std::string text = "<X3D><Scene>";
    for (int i = 0; i < groups; ++i)
        text += "<Group>";
    for (int i = 0; i < groups; ++i)
        text += "</Group>";
    return text + "</Scene></X3D>";
}

// Writes the format once for each k from from to to, both included, with k, k-1 and k-1 as
// arguments. A format with two conversions ignores the third, which printf allows. With "DEF L%d
// Group { children USE L%d }", k = 2 makes L2 use L1.
std::string Repeat(const char* format, int from, int to)
{
    std::string text;
    char line[256];
    for (int k = from; k <= to; ++k) {
        // A line longer than the buffer would be cut silently, so a format must expand to fewer
        // than 256 characters.
        std::snprintf(line, sizeof line, format, k, k - 1, k - 1);
        text += line;
    }
    return text;
}

TEST_F(LoadBounds, XmlNestingAtTheLimitLoadsAndOneLevelMoreFails)
{
    // X3D and Scene are two of the levels.
    EXPECT_NE(Text(NestedXml(kKvoMaxNesting - 2)), nullptr) << app->All();
    app->lines.clear();
    // With the X3D and Scene elements this makes 1001 levels, one more than the limit.
    EXPECT_EQ(Text(NestedXml(kKvoMaxNesting - 1)), nullptr);
    EXPECT_TRUE(app->Said("XML parse error at line 1: elements nest deeper than 1000 levels")) << app->All();
    EXPECT_TRUE(app->Said("Done parsing XML with errors.")) << app->All();
}

TEST_F(LoadBounds, HostileWorldsFailWithOneMessage)
{
    const std::string useChain =
        "#VRML V2.0 utf8\nDEF L0 Group {}\n" + Repeat("DEF L%d Group { children USE L%d }\n", 1, 100000);
    // Thirty short lines in which each group uses the one before twice: D30 would expand to 2 to
    // the power 30 Shapes, over a billion. The PROTO texts below grow in the same way through
    // instances.
    const std::string doubling = "#VRML V2.0 utf8\nDEF D0 Shape { geometry Box {} }\n" +
                                 Repeat("DEF D%d Group { children [ USE D%d USE D%d ] }\n", 1, 30);
    const std::string protos = "#VRML V2.0 utf8\nPROTO P0 [] { Shape { geometry Box {} } }\n" +
                               Repeat("PROTO P%d [] { Group { children [ P%d {} P%d {} ] } }\n", 1, 30) + "P30 {}\n";
    std::string xmlProtos = "<X3D><Scene><ProtoDeclare name='P0'><ProtoBody><Shape><Box/></Shape></ProtoBody>"
                            "</ProtoDeclare>\n";
    xmlProtos += Repeat("<ProtoDeclare name='P%d'><ProtoBody><Group><ProtoInstance name='P%d'/>"
                        "<ProtoInstance name='P%d'/></Group></ProtoBody></ProtoDeclare>\n",
                        1, 30);
    xmlProtos += "<ProtoInstance name='P30'/></Scene></X3D>";
    struct Case {
        const char* name;
        // A reference, so the large texts are not copied into the table; they must outlive it.
        const std::string& text;
        const char* message;
    };
    const Case cases[] = {
        {"use_chain.wrl", useChain, "use_chain.wrl:1002: nodes nest deeper than 1000 levels"},
        {"doubling.wrl", doubling, "doubling.wrl:22: too many nodes"},
        {"protos.wrl", protos, "protos.wrl:22: too many nodes"},
        {"protos.x3d", xmlProtos, "protos.x3d:21: too many nodes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->lines.clear();
        const std::string path = Write(c.name, c.text);
        EXPECT_EQ(File(path), nullptr);
        EXPECT_TRUE(app->Mentions(c.message)) << app->All();
    }
}

TEST_F(LoadBounds, RealWorldsPassTheBounds)
{
    // A Shape USEd 10,000 times is 10,000 paths to one node.
    std::string text = "#VRML V2.0 utf8\nGroup { children [ DEF S Shape { geometry Box {} }\n";
    // Starts at 1 because the DEF is itself the first of the 10,000 children.
    for (int i = 1; i < 10000; ++i)
        text += "USE S\n";
    text += "] }\n";
    CKvoScene* scene = Text(text);
    ASSERT_NE(scene, nullptr) << app->All();
    ASSERT_EQ(scene->GetChildCount(), 1);
    auto* group = static_cast<CKvoGroup*>(scene->GetChildList()[0]);
    EXPECT_EQ(group->GetChildCount(), 10000);
    // A USE chain as deep as the limit allows.
    EXPECT_NE(Text("#VRML V2.0 utf8\nDEF L0 Group {}\n" + Repeat("DEF L%d Group { children USE L%d }\n", 1, 998) +
                   "USE L998\n"),
              nullptr)
        << app->All();
}

TEST_F(LoadBounds, AFifoIsReadAsAMissingFile)
{
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a reader
    // that opened it like a file would hang the test.
    for (const char* name : {"fifo.wrl", "fifo.x3d"}) {
        SCOPED_TRACE(name);
        app->lines.clear();
        const std::string path = Path(name);
        // mkfifo fails if the name exists, so a leftover from an interrupted run is removed first.
        std::remove(path.c_str());
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        EXPECT_EQ(File(path), nullptr);
        std::remove(path.c_str());
        if (std::string(name) == "fifo.wrl")
            EXPECT_TRUE(app->Said(path + ":0: VRML97 Load error: [Couldn't open file] at line 0")) << app->All();
        else
            EXPECT_TRUE(app->Mentions("not a regular file")) << app->All();
    }
    // Behind an EXTERNPROTO the world loads without it.
    const std::string fifo = Path("proto_fifo.wrl");
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string world =
        Write("uses_fifo.wrl", "#VRML V2.0 utf8\nEXTERNPROTO F [] \"" + fifo + "\"\nShape { geometry Box {} }\nF {}\n");
    EXPECT_NE(File(world), nullptr) << app->All();
    std::remove(fifo.c_str());
}

} // namespace
