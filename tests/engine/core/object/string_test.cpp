// Engine strings and the C-string helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/kvo_string.h"

namespace {

TEST(KvoString, LengthAndComparison)
{
    CKvoString none;
    CKvoString empty("");
    CKvoString box("Box");
    EXPECT_EQ(none.GetBuf(), nullptr);
    EXPECT_EQ(none.length(), 0u);
    EXPECT_NE(empty.GetBuf(), nullptr);
    EXPECT_EQ(empty.length(), 0u);
    EXPECT_EQ(box.length(), 3u);

    struct Case {
        const CKvoString& s;
        const char* text;
        int expected;
    } cases[] = {
        {none, nullptr, 1}, {none, "", 0},    {empty, nullptr, 0}, {empty, "", 1},
        {box, "Box", 1},    {box, "box", 0},  {box, "Bo", 0},      {box, "Boxes", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.s == c.text, c.expected) << (c.s.GetBuf() ? c.s.GetBuf() : "(none)") << " vs "
                                             << (c.text ? c.text : "(null)");
    // Strings are no class of their own.
    EXPECT_EQ(box.GetClass(), CKvoObject::GetClassData());
}

TEST(KvoString, CloneOwnsASeparateCopy)
{
    char text[] = "Viewpoint";
    auto* original = new CKvoString(text);
    text[0] = 'X'; // the constructor copied the text
    CKvoString* clone = original->Clone();
    EXPECT_NE(clone, original);
    EXPECT_NE(clone->GetBuf(), original->GetBuf());
    EXPECT_EQ(clone->GetRefCount(), 1);
    original->UnRef();
    EXPECT_STREQ(clone->GetBuf(), "Viewpoint");
    clone->UnRef();

    CKvoString none;
    CKvoString* noneClone = none.Clone();
    EXPECT_EQ(noneClone->GetBuf(), nullptr);
    noneClone->UnRef();
    CKvoString fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull.GetBuf(), nullptr);
}

TEST(KvoString, CopyAndAllocBuffers)
{
    char* copy = KvoCopyString("abc");
    EXPECT_EQ(std::memcmp(copy, "abc", 4), 0);
    KvoFree(copy);

    // A buffer given to a string that already has text replaces it without
    // leaking the old one.
    CKvoString s("old text");
    s.alloc(6);
    std::memcpy(s.GetBuf(), "fresh", 6);
    EXPECT_TRUE(s == "fresh");
    EXPECT_EQ(s.length(), 5u);
}

TEST(KvoString, WithTextCopiesThePiece)
{
    // The piece is copied up to its length (not to a NUL of the source),
    // and a later buffer takes the place of the inline text.
    const char source[] = "Shape12 rest";
    CKvoString* name = CKvoString::WithText(source, 7);
    EXPECT_STREQ(name->GetBuf(), "Shape12");
    EXPECT_EQ(name->length(), 7u);
    EXPECT_EQ(name->GetRefCount(), 1);
    CKvoString* clone = name->Clone();
    EXPECT_NE(clone->GetBuf(), name->GetBuf());
    EXPECT_TRUE(*clone == "Shape12");
    clone->UnRef();
    name->alloc(4);
    std::memcpy(name->GetBuf(), "new", 4);
    EXPECT_TRUE(*name == "new");
    name->UnRef();

    CKvoString* empty = CKvoString::WithText("", 0);
    EXPECT_NE(empty->GetBuf(), nullptr);
    EXPECT_EQ(empty->length(), 0u);
    empty->UnRef();
}

} // namespace
