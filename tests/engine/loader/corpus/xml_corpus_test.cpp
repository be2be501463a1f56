/*
 * Loads the X3D XML worlds of three corpus folders, one child process per file, and compares the
 * size of the built scene with the XML source. The child loads the world, counts the distinct
 * nodes reachable from the roots, then parses the same file again with libxml2 and counts its
 * elements. It passes the three numbers to the parent as a text line among the console lines in
 * its log. The parent turns status and lines into test failures. Element counting asks the
 * loader's class symbols which types exist, so it has to run between loading and unloading those
 * symbols.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_error.h"
#include "engine/core/kvo_field.h"
#include "engine/core/kvo_string.h"
#include "engine/host/application.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/loader/kvo_symbols.h"
#include "engine/nodes/kvo_node.h"
#include "engine/nodes/kvo_scene.h"
#include "corpus_runner.h"

namespace fs = std::filesystem;

namespace {

// X3D XML files that do not load, by their path below the corpus, with the reason.
const std::map<std::string, std::string> kExpectedFailures = {
    {"castle-engine-demo-models/background/image_background/background_image_animated.x3d",
     "an \"Engine\" element of a browser extension before the Scene, which only a head may precede"},
    {"latheefth-FreeWRL/freewrl/tests/1.x3d",
     "a \"Header\" element of a draft X3D encoding where the head belongs, so no Scene follows the root"},
};

// HasSuffix also wants a character before the suffix, so a file named just ".x3d" is not taken.
bool IsXml(const fs::path& p)
{
    return corpus::HasSuffix(p.filename().string(), {".x3d", ".x3d.gz", ".x3dz"});
}

// Elements of the encoding that are not nodes.
bool IsStatement(const std::string& name)
{
    // Compared with case, as XML names are. The elements listed may still hold nodes, so
    // CountElements descends through them.
    static const std::set<std::string> kStatements = {
        "X3D", "head", "meta", "component", "unit", "Scene", "ROUTE", "IMPORT", "EXPORT", "INCLUDE", "field",
        "fieldValue", "IS", "connect", "ProtoDeclare", "ProtoInterface", "ProtoBody", "ExternProtoDeclare",
        "ProtoInstance"};
    return kStatements.count(name) != 0;
}

// Answers from the loader's own symbol table, so the expected counts follow what the engine can
// create. With no table, every type but the two named below counts as not built.
bool IsBuilt(const std::string& type)
{
    if (type == "Script" || type == "ShaderProgram")
        return true;
    CKvoSymbolTable* table = CKvoFileLoader::GetClassSymbols();
    auto* symbol = table ? static_cast<CKvoClassSymbol*>(table->LookupSymbol(type.c_str())) : nullptr;
    return symbol && symbol->CanCreate();
}

// The file's node elements (USE excluded): those of a type that is built
// and lies inside no node of a type that is not, and all of a built type.
struct FileCount {
    // Lower bound for the scene: built elements below no unbuilt or skipped one.
    int expected = 0;
    // Upper bound: built elements wherever they stand, since the loader may or may not keep what
    // lies inside an unbuilt node.
    int upper = 0;
    // Set when elements and scene nodes cannot be compared one to one; LoadOne then writes no
    // count.
    bool prototypes = false;
};

// Fields that the engine's node types lack (the material textures and the
// cube map's face names of later X3D versions, shader lists): the loader
// skips the nodes given in them.
bool InLackingField(xmlNode* element)
{
    static const std::set<std::string> kLackingFields = {
        "ambientTexture",  "baseTexture",      "diffuseTexture",   "emissiveTexture", "metallicRoughnessTexture",
        "normalTexture",   "occlusionTexture", "shininessTexture", "specularTexture", "shaders",
        "backTexture",     "bottomTexture",    "frontTexture",     "leftTexture",     "rightTexture",
        "topTexture"};
    // xmlGetProp hands out a copy, which has to be freed after the lookup. Null means the element
    // names no containerField and so is not skipped.
    xmlChar* field = xmlGetProp(element, reinterpret_cast<const xmlChar*>("containerField"));
    if (!field)
        return false;
    const bool lacking = kLackingFields.count(reinterpret_cast<const char*>(field)) != 0;
    xmlFree(field);
    return lacking;
}

// Adds the elements below node to count. With an unbuilt Foo holding a Shape that holds a Box, Foo
// adds nothing, while Shape and Box raise upper to 2 and leave expected at 0. A scene with none,
// one or both of them passes.
void CountElements(xmlNode* node, bool insideUnbuilt, FileCount* count)
{
    for (xmlNode* child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        std::string name = reinterpret_cast<const char*>(child->name);
        if (name == "ProtoDeclare" || name == "ExternProtoDeclare" || name == "ProtoInstance" || name == "INCLUDE")
            count->prototypes = true;
        // A statement is no node itself, so it hands the flag down unchanged.
        if (IsStatement(name)) {
            CountElements(child, insideUnbuilt, count);
            continue;
        }
        // A USE refers to a node counted at its DEF, and CountNodes counts a shared node once as
        // well.
        if (xmlHasProp(child, reinterpret_cast<const xmlChar*>("USE")))
            continue;
        bool built = IsBuilt(name);
        const bool skipped = InLackingField(child);
        if (built) {
            ++count->upper;
            if (!insideUnbuilt && !skipped)
                ++count->expected;
        }
        // Whatever lies below an unbuilt or skipped node can raise only upper from here on.
        CountElements(child, insideUnbuilt || !built || skipped, count);
    }
}

// The distinct nodes of the scene, reached through its roots and the node
// fields of its nodes.
void CountNodes(CKvoNode* node, std::set<CKvoNode*>* seen)
{
    // A failed insert means the node was visited before; stopping here counts shared nodes once
    // and ends the walk on cycles.
    if (!node || !seen->insert(node).second)
        return;
    for (CKvoClass* cls = node->GetClass(); cls; cls = cls->GetSuperClass()) {
        CKvoClassMember** members = cls->GetMemberTable();
        for (int i = 0; members && i < cls->GetNumMembers(); ++i) {
            // Kind and type are read from the resolved member, while CreateField below is given
            // the table's own entry.
            const CKvoClassMember* r = members[i] ? members[i]->Resolved() : nullptr;
            if (!r || r->m_kind != eKvoField || (r->m_type != eSFNode && r->m_type != eMFNode))
                continue;
            CKvoField* field = CKvoField::CreateField(node, members[i]);
            if (!field)
                continue;
            if (r->m_type == eSFNode) {
                CountNodes(*static_cast<CKvoNode**>(field->GetData()), seen);
            } else {
                auto* array = *static_cast<CKvoArray<CKvoNode*>**>(field->GetData());
                for (std::size_t k = 0; array && k < array->size(); ++k)
                    CountNodes((*array)[k], seen);
            }
            // Released after the recursion, because the node or array pointer above was read out
            // of the field's data.
            field->UnRef();
        }
    }
}

// In the child: loads the world, writes "nodes <scene> <expected> <upper>"
// for a file without prototypes, and tears the engine down.
int LoadOne(const std::string& path, std::FILE* out)
{
    // Stays 1 when CreateScene answers null or throws; LoadAll reports that as status 1, a failure
    // rather than a crash.
    int code = 1;
    try {
        corpus::LineApp app(out);
        if (CKvoScene* scene = CKvoFileLoader::CreateScene(path.c_str(), nullptr, &app, 1)) {
            code = 0;
            std::set<CKvoNode*> seen;
            CKvoArray<CKvoNode*>* roots = scene->GetRootNodes();
            for (std::size_t i = 0; roots && i < roots->size(); ++i)
                CountNodes((*roots)[i], &seen);
            seen.erase(nullptr);
            // NONET keeps the second parse off the network, HUGE lifts libxml2's size limits, and
            // the last two flags silence its messages. If this parse fails, no nodes line is
            // written and the world goes uncounted.
            if (xmlDoc* doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR |
                                                                     XML_PARSE_NOWARNING)) {
                FileCount count;
                // xmlDoc begins with the same members as xmlNode, children among them, so the walk
                // can start at the document and meet the root element first.
                CountElements(reinterpret_cast<xmlNode*>(doc), false, &count);
                if (!count.prototypes)
                    std::fprintf(out, "nodes %zu %d %d\n", seen.size(), count.expected, count.upper);
                xmlFreeDoc(doc);
            }
            scene->UnRef();
        }
        // Torn down as a host does, the class symbols before the
        // application: a crash there counts as a crash of this world.
        CKvoFileLoader::UnloadAllClassSymbols();
    } catch (const CKvoError& e) {
        // Written in the form of a console line, with 0 for the line number, so that it passes the
        // parent's check for the file prefix.
        std::fprintf(out, "%s:0: %s\n", path.c_str(), e.GetText());
    }
    return code;
}

} // namespace

TEST(XmlCorpus, EveryWorldLoadsWithItsNodesOrFailsWithFileAndLine)
{
    const fs::path corpus = ZORV_CORPUS_DIR;
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    std::vector<std::string> files;
    for (const char* folder : {"castle-engine-demo-models", "michaliskambi-x3d-tests", "latheefth-FreeWRL"})
        if (fs::is_directory(corpus / folder))
            for (const auto& e : fs::recursive_directory_iterator(corpus / folder))
                if (e.is_regular_file() && IsXml(e.path()))
                    files.push_back(e.path().lexically_normal().string());
    // Directory iteration has no fixed order; sorting keeps the order of loads and messages the
    // same from run to run.
    std::sort(files.begin(), files.end());
    // A corpus folder without worlds fails here instead of passing with nothing tested.
    ASSERT_FALSE(files.empty());
    // Normalized like the file paths, so that cutting base and one separator leaves the key form
    // of kExpectedFailures: with base "/c", "/c/a/b.x3d" becomes "a/b.x3d".
    const std::string base = corpus.lexically_normal().string();
    std::vector<corpus::Outcome> outcomes = corpus::LoadAll(files, LoadOne);

    int loaded = 0;
    int counted = 0;
    for (const corpus::Outcome& o : outcomes) {
        std::string name = o.file.substr(base.size() + 1);
        // ZORV_CORPUS_VERBOSE shows what every load said.
        if (std::getenv("ZORV_CORPUS_VERBOSE"))
            std::printf("== %s (%d)\n%s", name.c_str(), o.status, o.lines.c_str());
        EXPECT_NE(o.status, 2) << name << " crashed\n" << o.lines;
        EXPECT_NE(o.status, 3) << name << " did not finish in time";
        // Every console line names the file and a line.
        std::size_t at = 0;
        while (at < o.lines.size()) {
            std::size_t end = o.lines.find('\n', at);
            std::string line = o.lines.substr(at, end == std::string::npos ? std::string::npos : end - at);
            // A last line without a newline is still checked, and the position then moves to the
            // end to stop the loop.
            at = end == std::string::npos ? o.lines.size() : end + 1;
            if (line.rfind("nodes ", 0) == 0) {
                std::size_t scene = 0;
                int expected = 0, upper = 0;
                ASSERT_EQ(std::sscanf(line.c_str(), "nodes %zu %d %d", &scene, &expected, &upper), 3) << line;
                // With "nodes 5 4 6" both bounds hold; a scene of 3 would miss nodes, and one of 7
                // would have too many.
                EXPECT_GE(static_cast<int>(scene), expected) << name << ": nodes of the file are missing\n" << o.lines;
                EXPECT_LE(static_cast<int>(scene), upper) << name << ": more nodes than the file has\n" << o.lines;
                ++counted;
                continue;
            }
            EXPECT_EQ(line.rfind(o.file + ":", 0), 0u) << name << ": " << line;
        }
        // The list is checked both ways: a listed world that loads fails the test, and so does an
        // unlisted one that does not load. Crashes and timeouts were reported above, listed or
        // not.
        if (o.status == 0) {
            ++loaded;
            EXPECT_FALSE(kExpectedFailures.count(name)) << name << " loads now: take it off the list";
        } else if (o.status == 1 && !kExpectedFailures.count(name)) {
            ADD_FAILURE() << "unexpected failure: " << name << "\n" << o.lines;
        }
    }
    std::printf("%d of %zu X3D XML worlds loaded, %d counted node for node\n", loaded, files.size(), counted);
}
