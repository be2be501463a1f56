// The nodes whose fields the file declares (Script, ShaderProgram): their
// member getters lend arrays as every getter does, so a field made from a
// declared or url member shares the node's array and gives back only its own
// reference.
#include <gtest/gtest.h>

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_class.h"
#include "engine/core/kvo_field.h"
#include "engine/core/kvo_string.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_runtime_node.h"
#include "engine/nodes/kvo_scene.h"

namespace {

TEST(KvoRunTimeNode, DeclaredAndUrlArraysAreLentToFields)
{
    CKvoString text("#VRML V2.0 utf8\nDEF S Script { field MFFloat weights [ 1 2 3 ] url \"nothing.js\" }\n");
    CKvoScene* scene = CKvoFileLoader::CreateScene(&text, nullptr, nullptr, 0);
    ASSERT_NE(scene, nullptr);
    CKvoArray<CKvoNode*>* roots = scene->GetRootNodes();
    ASSERT_TRUE(roots && roots->size() == 1u);
    auto* script = dynamic_cast<CKvoRunTimeNode*>((*roots)[0]);
    ASSERT_NE(script, nullptr);
    struct Case {
        const char* member;
        std::size_t size;
    };
    for (const Case& c : {Case{"weights", 3u}, Case{"url", 1u}}) {
        CKvoClassMember* member = script->GetClass()->FindClassMember(c.member);
        ASSERT_NE(member, nullptr) << c.member;
        CKvoRefObject* lent = nullptr;
        script->GetValue(member, &lent);
        ASSERT_NE(lent, nullptr) << c.member;
        const int held = lent->GetRefCount();
        CKvoField* field = CKvoField::CreateField(script, member);
        ASSERT_NE(field, nullptr) << c.member;
        EXPECT_EQ(*static_cast<CKvoRefObject**>(field->GetData()), lent) << c.member;
        EXPECT_EQ(field->GetType() % 2, 1) << c.member;
        EXPECT_EQ(static_cast<CKvoMField*>(field)->GetSize(), static_cast<int>(c.size)) << c.member;
        EXPECT_EQ(lent->GetRefCount(), held + 1) << c.member;
        field->UnRef();
        EXPECT_EQ(lent->GetRefCount(), held) << c.member;
    }
    roots->UnRef();
    scene->UnRef();
    CKvoFileLoader::UnloadAllClassSymbols();
}

} // namespace
