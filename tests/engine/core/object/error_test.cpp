// The engine's exception and its debugger trace, the allocator, and the
// module version information.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_error.h"
#include "engine/core/kvo_version_info.h"

namespace {

// Collects what is written to the debug output while it lives.
struct DebugCapture {
    std::string text;
    KvoDebugSink previous;
    // The sink captures this, so the object must stay where it was built. Captures nest: each one
    // keeps the sink it replaced.
    DebugCapture()
    {
        previous = KvoSetDebugSink([this](const char* t) { text += t; });
    }
    // Puts the earlier sink back before the text member is destroyed, so no later trace can write
    // into a dead string.
    ~DebugCapture() { KvoSetDebugSink(std::move(previous)); }
};

TEST(KvoError, ThrowingLeavesExactlyOneTraceLine)
{
    DebugCapture capture;
    try {
        throw CKvoError("");
    } catch (const CKvoError& e) {
        EXPECT_STREQ(e.GetText(), "");
    }
    // The line is written on construction and keeps its brackets even when the text is empty.
    EXPECT_EQ(capture.text, "\n[***ERROR***] CKvoError thrown! text: []\n");

    capture.text.clear();
    // Constructing an error is enough to write the trace; no throw is needed.
    CKvoError copy = CKvoError("Couldn't unzip file a.gz");
    CKvoError second(copy);
    EXPECT_STREQ(second.GetText(), "Couldn't unzip file a.gz");
    // Copies write no further line.
    EXPECT_EQ(capture.text, "\n[***ERROR***] CKvoError thrown! text: [Couldn't unzip file a.gz]\n");
}

TEST(KvoError, TraceLineIsCutButTextIsKept)
{
    DebugCapture capture;
    std::string longText(3000, 'x');
    CKvoError e(longText);
    // The limit applies to the whole trace, prefix included: a text of 3000 characters gives an
    // output of 1023.
    EXPECT_EQ(capture.text.size(), 1023u);
    // Searching backwards from position 0 can only match at the start, so this checks the prefix.
    EXPECT_EQ(capture.text.rfind("\n[***ERROR***] CKvoError thrown! text: [x", 0), 0u);
    EXPECT_EQ(std::string(e.GetText()), longText);
}

TEST(KvoAllocate, FailureIsOutOfMemoryAndFreeAcceptsNull)
{
    DebugCapture capture;
    // A request for zero bytes still gives a real pointer, which has to be freed like any other.
    void* empty = KvoAllocate(0);
    EXPECT_NE(empty, nullptr);
    KvoFree(empty);
    KvoFree(nullptr);

    try {
        // Half the range of size_t is more than any allocation can get, so this fails without
        // using up memory. Under the sanitizers it depends on the options set at the end of the
        // file.
        KvoAllocate(static_cast<std::size_t>(-1) / 2);
        FAIL() << "no exception";
    } catch (const CKvoError& e) {
        EXPECT_STREQ(e.GetText(), "Out of memory");
    }
    // Engine containers report the same way.
    CKvoArray<double>* a = new CKvoArray<double>;
    // With a 64-bit size_t this asks for 2^62 - 1 elements of 8 bytes, or 2^65 - 8 bytes, which
    // does not even fit the type. The request has to end in the same exception.
    EXPECT_THROW(a->reserve(static_cast<std::size_t>(-1) / 4), CKvoError);
    // After the failed reserve the array is unchanged and can be released normally.
    EXPECT_EQ(a->size(), 0u);
    a->UnRef();
    EXPECT_NE(capture.text.find("text: [Out of memory]"), std::string::npos);
}

TEST(KvoVersionInfo, ReadsTheEngineLibrarysOwnRecord)
{
    CKvoVersionInfo info;
    // Before anything is read, each part answers 0, including 4, which lies past the last valid
    // part.
    for (int part = 0; part < 5; ++part)
        EXPECT_EQ(info.GetFileVersion(part), 0) << part;

    std::string path = std::string(ZORV_STAGE_DIR) + "/player/libzorvcore.so";
    // Needs the built library in the stage directory. The checks below depend on the read, so a
    // failure stops the test here.
    ASSERT_TRUE(info.Read(path.c_str()));
    EXPECT_EQ(info.m_fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(info.m_productName, "Zorv Player");
    EXPECT_EQ(info.m_internalName, "zorvcore");
    EXPECT_EQ(info.m_originalFileName, "libzorvcore.so");
    EXPECT_FALSE(info.m_fileVersion.empty());
    EXPECT_TRUE(info.m_comments.empty());
    // The version text of the update check is parts 3, 2, 1, 0.
    char text[64];
    // Part 3 is the leading number and part 0 the last, so the parts are printed in falling order.
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", info.GetFileVersion(3), info.GetFileVersion(2),
                  info.GetFileVersion(1), info.GetFileVersion(0));
    EXPECT_EQ(info.m_fileVersion, text);
    // Valid parts are 0 to 3. Anything outside answers 0 even though a version is loaded.
    EXPECT_EQ(info.GetFileVersion(4), 0);
    EXPECT_EQ(info.GetFileVersion(-1), 0);

    // A file without version information clears what was read before.
    EXPECT_FALSE(info.Read("/nonexistent/zorv/module.so"));
    EXPECT_EQ(info.m_fixed.dwSignature, 0u);
    EXPECT_TRUE(info.m_productName.empty());
    EXPECT_EQ(info.GetFileVersion(3), 0);
}

TEST(KvoVersionInfo, ChoosesTheTranslationByLanguageFallbacks)
{
    // The low byte is the primary language: German 0x0407 and Swiss 0x0807 share 0x07, which is
    // why a German user can be given the Swiss entry.
    constexpr std::uint16_t German = 0x0407, Swiss = 0x0807, French = 0x040C, English = 0x0409, Neutral = 0;
    struct Case {
        const char* what;
        // A flat list in which each language is followed by its code page, so two translations
        // take four numbers.
        std::vector<std::uint16_t> pairs;
        std::uint16_t user;
        int expected;
    } cases[] = {
        {"only English, German user", {English, 1252}, German, 0},
        {"English fallback before the first pair", {French, 1252, English, 1252}, German, 1},
        {"user language exactly", {Swiss, 1252, German, 1252}, German, 1},
        {"user language by primary byte", {French, 1252, Swiss, 1252}, German, 1},
        {"neutral before English", {English, 1252, Neutral, 1252}, German, 1},
        {"nothing fits: the first pair", {French, 1252, 0x0410, 1252}, German, 0},
    };
    // The choice goes by exact language, primary language, neutral, English, then the first pair.
    // In the neutral case English is pair 0 and neutral is pair 1, and the answer is 1 although
    // English comes first.
    for (const Case& c : cases) {
        // Both the count and the result are in pairs, not in numbers: French, 1252, English, 1252
        // gives a count of 2 and the answer 1 for English.
        int n = static_cast<int>(c.pairs.size() / 2);
        EXPECT_EQ(CKvoVersionInfo::ChooseTranslation(c.pairs.data(), n, c.user), c.expected) << c.what;
    }
}

} // namespace

// Huge requests must come back as null under the sanitizers too, so that the
// allocator can report them.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
// The same hook for ThreadSanitizer, which asks for its options under its own name.
extern "C" const char* __tsan_default_options()
{
    return "allocator_may_return_null=1";
}
