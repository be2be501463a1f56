// The daily update check against an in-process server: the version text,
// the question on the host's thread, the link on Yes, and once a day.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <string>
#include <thread>

#include "engine/host/kvo_update_check.h"
#include "platform/mfc/msgbox.h"
#include "platform/win/registry.h"
#include "tests/engine/host/network/network_test_support.h"

namespace {

// Runs the update check end to end: the settings come from the registry, an in-process server
// holds the version text, the app's network thread fetches it, and the question waits in the
// recording host until the test calls RunPosted. The fixture swaps the question box for AnswerYes,
// which notes its call in the globals below. A check has settled whether it will request anything
// by the time Requested is read, so the address, the window and the cleared day must be in place
// before it is constructed. The engine version is set before Start, ahead of the network thread's
// comparison.
std::atomic<int> g_asked{0};
std::thread::id g_askThread;
std::string g_question, g_title;

int AnswerYes(HWND, const char* text, const char* title, UINT)
{
    g_askThread = std::this_thread::get_id();
    g_question = text;
    g_title = title;
    ++g_asked;
    return IDYES;
}

// A failed ASSERT_EQ leaves this helper alone, not the calling test, but it does keep the null key
// from being used.
void SetValue(const char* name, const std::string& value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, CKvoUpdateCheck::kKey, &key), ERROR_SUCCESS);
    // The length of a REG_SZ value counts its terminating null, so an empty address is stored as
    // one byte.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

void DeleteValue(const char* name)
{
    HKEY key = nullptr;
    // The key is opened, not created: if it is missing, the value is already absent and there is
    // nothing to do.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, CKvoUpdateCheck::kKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, name);
        RegCloseKey(key);
    }
}

class UpdateCheck : public NetworkTest {
protected:
    void SetUp() override
    {
        // The flag is static and outlives a check object, so an earlier test in this process would
        // otherwise block the next check.
        CKvoUpdateCheck::ResetProcessFlag();
        CKvoUpdateCheck::SetAskFunction(AnswerYes);
        // With the stored day and year gone, a run earlier on the same day cannot suppress the
        // check.
        DeleteValue(CKvoUpdateCheck::kLastTestValue);
        DeleteValue(CKvoUpdateCheck::kLastYearValue);
        g_asked = 0;
    }
    void TearDown() override
    {
        CKvoUpdateCheck::SetAskFunction(nullptr);
        // The rest of the program never checks.
        SetValue(CKvoUpdateCheck::kAddressValue, "");
    }
};

TEST(UpdateVersions, ComparedFieldByFieldAsNumbers)
{
    struct Case {
        const char* downloaded;
        const char* engine;
        bool newer;
    };
    // As text, "2,10,0,0" would sort before "2,9,0,0"; as numbers 10 is above 9. Three fields,
    // semicolons or an empty text on either side count as not newer, so an unreadable version asks
    // nothing.
    for (const Case& c : {Case{"2,1,0,0\r\n", "2,0,9,9", true}, Case{"1,9,0,0", "2,0,0,0", false},
                          Case{"2,10,0,0", "2,9,0,0", true}, Case{"2,9,0,0", "2,10,0,0", false},
                          Case{"2,0,0,0", "2,0,0,0", false}, Case{"2,0,0,1", "2,0,0,0", true},
                          Case{"2,0,0", "1,0,0,0", false}, Case{"2;1;0;0;", "1,0,0,0", false},
                          Case{"9,0,0,0", "", false}, Case{"", "1,0,0,0", false}})
        EXPECT_EQ(CKvoUpdateCheck::IsNewerVersion(c.downloaded, c.engine), c.newer)
            << c.downloaded << " against " << c.engine;

    std::string fields[4], page;
    ASSERT_TRUE(CKvoUpdateCheck::ReadVersionText("2,1,0,0\r\nget it at http://h.test/dl.html today", fields, &page));
    EXPECT_EQ(fields[3], "0");
    EXPECT_EQ(page, "http://h.test/dl.html");
    // An address without .html is no page, yet the version still reads. The page found above must
    // be cleared, not kept.
    ASSERT_TRUE(CKvoUpdateCheck::ReadVersionText("2,1,0,0\nno page at http://h.test/dl", fields, &page));
    EXPECT_EQ(page, "");
    // Only the first 1000 bytes count.
    ASSERT_TRUE(CKvoUpdateCheck::ReadVersionText("2,1,0,0\n" + std::string(1000, ' ') + "http://h.test/a.html", fields,
                                                 &page));
    EXPECT_EQ(page, "");
    EXPECT_EQ(CKvoUpdateCheck::EngineVersion().find_first_not_of("0123456789,"), std::string::npos);
}

TEST_F(UpdateCheck, ANewerVersionAsksOnTheHostThreadAndYesLinksThePage)
{
    CFileServer server;
    server.Put("/autoupdate/zorvversion.txt", "2,1,0,0\r\nget it at http://h.test/dl.html today");
    SetValue(CKvoUpdateCheck::kAddressValue, server.Url("/autoupdate/zorvversion.txt"));
    CRecordingHost host;
    cKelvoApp app(nullptr, &host, nullptr);
    // Any non-null handle will do: it marks the app as having a window, without which nothing is
    // requested.
    app.SetMainWindow(reinterpret_cast<HWND>(1));
    CKvoUpdateCheck check(&app);
    ASSERT_TRUE(check.Requested());
    check.SetEngineVersion("2,0,9,9");
    app.Start();
    app.GetNetworkThread()->Wake();
    // The network thread posts the question and goes on.
    ASSERT_TRUE(host.WaitPosted());
    EXPECT_EQ(g_asked, 0);
    EXPECT_EQ(server.Requests("/autoupdate/zorvversion.txt"), 1);
    // One item ran, the question. The link that Yes posts during this run stays queued for the
    // next RunPosted.
    EXPECT_EQ(host.RunPosted(), 1);
    EXPECT_EQ(g_asked, 1);
    EXPECT_EQ(g_askThread, std::this_thread::get_id());
    EXPECT_EQ(g_question, "Updates are currently available for Zorv Player.\nDo you want to Update Now?");
    EXPECT_EQ(g_title, "Zorv Player Update Check");
    // Yes: a link request, also run by the host.
    EXPECT_TRUE(host.Links().empty());
    EXPECT_EQ(host.RunPosted(), 1);
    ASSERT_EQ(host.Links().size(), 1u);
    EXPECT_EQ(host.Links()[0], "http://h.test/dl.html _self");
    app.Finish();

    // The same day again: nothing is requested.
    CKvoUpdateCheck::ResetProcessFlag();
    // The process flag has just been cleared, so what stops this check is the day stored by the
    // first one.
    cKelvoApp later(nullptr, &host, nullptr);
    later.SetMainWindow(reinterpret_cast<HWND>(1));
    CKvoUpdateCheck again(&later);
    EXPECT_FALSE(again.Requested());
    // The same day of another year checks again.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, so 124 means 2024 and 2023 is stored. The stored day stays
    // today's, leaving the year as the sole difference.
    SetValue(CKvoUpdateCheck::kLastYearValue, std::to_string(local.tm_year + 1900 - 1));
    CKvoUpdateCheck::ResetProcessFlag();
    CKvoUpdateCheck nextYear(&later);
    EXPECT_TRUE(nextYear.Requested());
    later.Finish();
}

TEST_F(UpdateCheck, NoWindowNoAddressOrAnOlderVersionAskNothing)
{
    CFileServer server;
    server.Put("/v.txt", "1,9,0,0\r\nhttp://h.test/dl.html");
    // This version is newer than 2,0,0,0, but an ftp address is no page to link to, so it must not
    // ask either.
    server.Put("/nopage.txt", "9,0,0,0\r\nftp://h.test/dl.html");
    CRecordingHost host;
    {
        // Headless: never asked, nothing fetched.
        SetValue(CKvoUpdateCheck::kAddressValue, server.Url("/v.txt"));
        cKelvoApp app(nullptr, &host, nullptr);
        CKvoUpdateCheck check(&app);
        EXPECT_FALSE(check.Requested());
    }
    {
        SetValue(CKvoUpdateCheck::kAddressValue, "");
        cKelvoApp app(nullptr, &host, nullptr);
        app.SetMainWindow(reinterpret_cast<HWND>(1));
        CKvoUpdateCheck check(&app);
        EXPECT_FALSE(check.Requested());
    }
    for (const char* path : {"/v.txt", "/nopage.txt"}) {
        CKvoUpdateCheck::ResetProcessFlag();
        // The first path's check stores today, which would keep the second path from being
        // requested.
        DeleteValue(CKvoUpdateCheck::kLastTestValue);
        SetValue(CKvoUpdateCheck::kAddressValue, server.Url(path));
        cKelvoApp app(nullptr, &host, nullptr);
        app.SetMainWindow(reinterpret_cast<HWND>(1));
        CKvoUpdateCheck check(&app);
        ASSERT_TRUE(check.Requested()) << path;
        check.SetEngineVersion("2,0,0,0");
        app.Start();
        app.GetNetworkThread()->Wake();
        // Waits at most 400 x 10 ms, about 4 seconds, and stops as soon as the request is counted.
        for (int i = 0; i < 400 && server.Requests(path) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        app.Finish();
        EXPECT_EQ(server.Requests(path), 1) << path;
        EXPECT_EQ(host.RunPosted(), 0) << path;
    }
    EXPECT_EQ(g_asked, 0);
}

TEST_F(UpdateCheck, AServerThatCannotBeReachedFailsQuietly)
{
    CFileServer server;
    CRecordingHost host;
    // The server is running and counts the request, but nothing was put under this path.
    SetValue(CKvoUpdateCheck::kAddressValue, server.Url("/none.txt"));
    cKelvoApp app(nullptr, &host, nullptr);
    app.SetMainWindow(reinterpret_cast<HWND>(1));
    CKvoUpdateCheck check(&app);
    ASSERT_TRUE(check.Requested());
    app.Start();
    app.GetNetworkThread()->Wake();
    for (int i = 0; i < 400 && server.Requests("/none.txt") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The request is counted before its answer is handled, so the failure gets time to be reported
    // before Finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    app.Finish();
    EXPECT_EQ(server.Requests("/none.txt"), 1);
    // An ordinary request for a missing file writes such texts to the console and the status line;
    // the update check must not.
    for (const std::string& line : host.Console())
        EXPECT_EQ(line.find("could not be located"), std::string::npos) << line;
    for (const std::string& line : host.Status())
        EXPECT_EQ(line.find("not found"), std::string::npos) << line;
}

} // namespace
