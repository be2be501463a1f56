// The daily update check: once a day per machine the player downloads the
// maker's version text through the ordinary load queue and, when it names a
// newer engine, asks on the host's thread whether to open the download page.
//
// Settings, under "SOFTWARE\Ostrela, Inc.\Zorv" of HKEY_LOCAL_MACHINE in the
// settings store: "LastUpdateTest" (the day of the year of the last check,
// "%d", 0 for 1 January), "LastUpdateYear" (its year, so that the same day a
// year later checks again) and "UpdateCheckUrl" (the version text's address;
// missing: the maker's https address; empty: no check). A host without a
// window is never asked, so nothing is downloaded for it.
#pragma once

#include <string>

#include "engine/host/kvo_url_object.h"
#include "platform/mfc/wintypes.h"

class cKelvoApp;

class KVO_API CKvoUpdateCheck : public CKvoUrlObject {
public:
    static constexpr const char* kKey = "SOFTWARE\\Ostrela, Inc.\\Zorv";
    static constexpr const char* kLastTestValue = "LastUpdateTest";
    static constexpr const char* kLastYearValue = "LastUpdateYear";
    static constexpr const char* kAddressValue = "UpdateCheckUrl";
    static constexpr const char* kDefaultAddress = "https://www.ostrela.com/autoupdate/zorvversion.txt";
    static constexpr const char* kQuestion = "Updates are currently available for Zorv Player.\nDo you want to Update Now?";
    static constexpr const char* kTitle = "Zorv Player Update Check";

    // Asks the question; answers IDYES or another button code.
    using AskFunction = int (*)(HWND owner, const char* text, const char* title, UINT type);

    // Runs the check once per process: when today was not checked yet, marks
    // today and queues the version text's download.
    explicit CKvoUpdateCheck(cKelvoApp* app);

    // The downloaded version text: compared on the serving thread, the
    // question posted to the host.
    CKvoAsset* HandleUrlLoaded(CKvoString* url, CKvoString* localFile) override;
    void HandleAssetLoaded(CKvoString*, CKvoAsset*) override {}

    // Whether the construction queued a download.
    bool Requested() const { return m_requested; }

    // The four comma-separated fields of a version text and the page
    // address after them (from the first "http" through the first ".html"
    // after it; empty without one). False when the fields are not there.
    static bool ReadVersionText(const std::string& text, std::string fields[4], std::string* page);
    // Whether the downloaded version is newer than the engine's: the fields
    // compared as numbers, the first that differs decides.
    static bool IsNewerVersion(const std::string& downloaded, const std::string& engine);
    // The engine library's file version, "%d,%d,%d,%d", most significant first.
    static std::string EngineVersion();

    // For tests: the version the download is compared with, the question's
    // stand-in, and a new process-wide "not yet run".
    void SetEngineVersion(const std::string& version) { m_engineVersion = version; }
    static void SetAskFunction(AskFunction ask);
    static void ResetProcessFlag();

private:
    cKelvoApp* m_app;
    std::string m_engineVersion;
    bool m_requested = false;
};
