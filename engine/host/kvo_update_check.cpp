/*
 * Fetches a short version text and, when it names a newer version than the running library, has
 * the host's thread offer to open a download page. The constructor does the gating and queues the
 * load; HandleUrlLoaded later parses and compares the file, then posts a Question that Ask or
 * DropQuestion consumes. State outlives a single object in two places: the process-wide atomics
 * here, and the registry values that remember the last day checked. The parsing and comparing
 * functions are static and touch neither.
 */
#include "engine/host/kvo_update_check.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "engine/core/kvo_version_info.h"
#include "engine/host/kelvo_app.h"
#include "engine/host/kvo_file_manager.h"
#include "engine/host/kvo_threaded_callback.h"
#include "platform/mfc/msgbox.h"
#include "platform/ui/window_services.h"
#include "platform/win/folders.h"
#include "platform/win/registry.h"

namespace {

// Set by the first construction that finds a window; later ones in the process stop there until
// ResetProcessFlag clears it.
std::atomic<bool> g_ran{false};

int DefaultAsk(HWND owner, const char* text, const char* title, UINT type)
{
    // Only a program with the window layer can ask; others answer No.
    if (!ZorvWindowLayerMessageBox)
        return IDNO;
    return ZorvWindowLayerMessageBox(owner, text, title, type);
}

// Atomic because SetAskFunction may store it on one thread while Ask loads it on the host's. It
// never holds null, so Ask calls it unchecked.
std::atomic<CKvoUpdateCheck::AskFunction> g_ask{DefaultAsk};

// Exists only for its address, which lies inside this library and so lets EngineVersion find the
// module's file.
void ModuleMarker() {}

bool ReadValue(const char* name, std::string* out)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, CKvoUpdateCheck::kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char buffer[380] = {};
    DWORD type = 0, size = sizeof buffer;
    const LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    // A value of another type counts as missing, and so does one longer than the buffer, because
    // the query then fails. On false, out is left as it was.
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return false;
    *out = std::string(buffer, strnlen(buffer, sizeof buffer));
    return true;
}

void WriteValue(const char* name, const std::string& value)
{
    HKEY key = nullptr;
    // Creating the key is the fallback for when it can't be opened, as on a first run. If both
    // fail the value is silently not stored.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, CKvoUpdateCheck::kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS &&
        RegCreateKeyA(HKEY_LOCAL_MACHINE, CKvoUpdateCheck::kKey, &key) != ERROR_SUCCESS)
        return;
    // The size of a REG_SZ value includes its terminating NUL, hence the + 1.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

// The question and the page, run on the host's thread.
struct Question {
    cKelvoApp* app;
    std::string page;
};

// Owns data and frees it at the end whatever the answer was. It works only from the Question, not
// from the update check object, which may be gone by the time the host runs this.
void Ask(void* data)
{
    auto* question = static_cast<Question*>(data);
    cKelvoApp* app = question->app;
    HWND owner = app->GetTopLevelHWnd() ? app->GetTopLevelHWnd() : app->GetMainWindow();
    if (g_ask.load()(owner, CKvoUpdateCheck::kQuestion, CKvoUpdateCheck::kTitle, MB_YESNO) == IDYES &&
        app->GetFileManager()) {
        auto* urls = new CKvoArray<CKvoString*>;
        {
            auto* text = new CKvoString(question->page.c_str());
            urls->push_back(text);
            text->UnRef();
        }
        auto* parameters = new CKvoArray<CKvoString*>;
        app->GetFileManager()->RequestLinkToUrl(urls, "", parameters);
        urls->UnRef();
        parameters->UnRef();
    }
    delete question;
}

// The discard counterpart of Ask: a posted call is either run or dropped, so exactly one of the
// two frees the Question.
void DropQuestion(void* data)
{
    delete static_cast<Question*>(data);
}

// Fields as numbers; a field of other bytes or too long compares as text.
int CompareField(const std::string& a, const std::string& b)
{
    auto numeric = [](const std::string& s) {
        // Eighteen digits always fit an unsigned long long, so std::stoull below can't throw.
        // Numeric order matters for fields such as "10" and "9", which as text would sort the
        // other way round.
        if (s.empty() || s.size() > 18)
            return false;
        for (unsigned char c : s)
            if (!std::isdigit(c))
                return false;
        return true;
    };
    if (numeric(a) && numeric(b)) {
        const unsigned long long x = std::stoull(a), y = std::stoull(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

} // namespace

void CKvoUpdateCheck::SetAskFunction(AskFunction ask)
{
    // Null puts DefaultAsk back.
    g_ask.store(ask ? ask : DefaultAsk);
}

void CKvoUpdateCheck::ResetProcessFlag()
{
    g_ran.store(false);
}

std::string CKvoUpdateCheck::EngineVersion()
{
    CKvoVersionInfo info;
    const std::string module = ZorvModulePathOf(reinterpret_cast<const void*>(&ModuleMarker));
    // The fallback is itself a well-formed four-field version, so IsNewerVersion can still parse
    // and compare it.
    if (module.empty() || !info.Read(module.c_str()))
        return "0,0,0,0";
    // Four ints of at most 11 characters, three commas and the NUL need 48 bytes, so the text is
    // never cut.
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", info.GetFileVersion(3), info.GetFileVersion(2),
                  info.GetFileVersion(1), info.GetFileVersion(0));
    return text;
}

bool CKvoUpdateCheck::ReadVersionText(const std::string& input, std::string fields[4], std::string* page)
{
    // Only the first 1000 bytes count.
    const std::string text = input.substr(0, 1000);
    // Each of the first three fields ends at a comma. When one is missing, the fields already
    // found stay written and page is untouched.
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = text.find(',', at);
        if (comma == std::string::npos)
            return false;
        fields[i] = text.substr(at, comma - at);
        at = comma + 1;
    }
    // The fourth field runs to the first byte outside 32 to 127, normally the line break:
    // "5,0,1,12" and a newline give "5", "0", "1" and "12". The page search starts from there, so
    // an address on the version's own line would become part of the fourth field and not be found.
    std::size_t end = at;
    while (end < text.size() && static_cast<unsigned char>(text[end]) >= 32 && static_cast<unsigned char>(text[end]) <= 127)
        ++end;
    fields[3] = text.substr(at, end - at);
    if (page) {
        page->clear();
        const std::size_t http = text.find("http", end);
        if (http != std::string::npos) {
            const std::size_t html = text.find(".html", http);
            // The + 5 keeps ".html" itself in the address; whatever follows it is dropped.
            if (html != std::string::npos)
                *page = text.substr(http, html + 5 - http);
        }
    }
    return true;
}

bool CKvoUpdateCheck::IsNewerVersion(const std::string& downloaded, const std::string& engine)
{
    // "a,b,c,d" is the shortest version text.
    if (downloaded.size() < 7 || engine.size() < 7)
        return false;
    std::string a[4], b[4];
    if (!ReadVersionText(downloaded, a, nullptr) || !ReadVersionText(engine, b, nullptr))
        return false;
    // With "5,0,10,0" against "5,0,9,9" the first two fields tie and 10 > 9 decides, so the last
    // field is never looked at. Equal versions fall through to false.
    for (int i = 0; i < 4; ++i) {
        const int c = CompareField(a[i], b[i]);
        if (c != 0)
            return c > 0;
    }
    return false;
}

CKvoUpdateCheck::CKvoUpdateCheck(cKelvoApp* app) : m_app(app), m_engineVersion(EngineVersion())
{
    // A check that cannot reach its server fails quietly.
    m_quietLoad = true;
    // A host without a window is never asked: nothing to fetch for it.
    if (!app || (!app->GetTopLevelHWnd() && !app->GetMainWindow()))
        return;
    // The exchange tests and sets in one step, so of several threads constructing at once only one
    // goes on. It comes after the window check so that a windowless construction doesn't use up
    // the process's one run.
    if (g_ran.exchange(true))
        return;
    std::string address;
    if (!ReadValue(kAddressValue, &address))
        address = kDefaultAddress;
    if (address.empty())
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_yday counts from 0 and tm_year from 1900, so 1 February 2021 is stored as "31" and
    // "2021". Both must match for the day to count as checked.
    const std::string today = std::to_string(local.tm_yday);
    const std::string year = std::to_string(local.tm_year + 1900);
    std::string lastDay, lastYear;
    if (ReadValue(kLastTestValue, &lastDay) && lastDay == today && ReadValue(kLastYearValue, &lastYear) &&
        lastYear == year)
        return;
    // The day is marked before the download starts, so a failed load isn't tried again until the
    // local date changes.
    WriteValue(kLastTestValue, today);
    WriteValue(kLastYearValue, year);
    auto* urls = new CKvoArray<CKvoString*>;
    {
        auto* text = new CKvoString(address.c_str());
        urls->push_back(text);
        text->UnRef();
    }
    SetUrl(urls);
    // SetUrl took its own reference, so the creator's is given up here.
    urls->UnRef();
    m_requested = true;
    Load(app, false);
}

// Returns null on every path: the file yields no asset, and its only effect is the call posted to
// the host.
CKvoAsset* CKvoUpdateCheck::HandleUrlLoaded(CKvoString*, CKvoString* localFile)
{
    if (!localFile || !localFile->GetBuf())
        return nullptr;
    std::FILE* f = std::fopen(localFile->GetBuf(), "rb");
    if (!f)
        return nullptr;
    char buffer[1024];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    // The text ends at the first NUL or at the n bytes read, since fread doesn't terminate the
    // buffer.
    const std::string text(buffer, strnlen(buffer, n));
    if (!IsNewerVersion(text, m_engineVersion))
        return nullptr;
    // IsNewerVersion keeps nothing of its parsing, so the text is read again for the page address.
    // Without one there is nothing to offer.
    std::string fields[4], page;
    if (!ReadVersionText(text, fields, &page) || page.empty())
        return nullptr;
    // The page opened on Yes must be a web page.
    if (strncasecmp(page.c_str(), "http://", 7) != 0 && strncasecmp(page.c_str(), "https://", 8) != 0)
        return nullptr;
    // Ownership of the call and its Question passes to the host with PostAppMsgCall. The Question
    // carries its own copy of the page address, so it doesn't depend on this function's locals.
    auto* call = new sKvoThreadedCallback;
    call->function = Ask;
    call->data = new Question{m_app, page};
    call->discard = DropQuestion;
    m_app->PostAppMsgCall(call);
    return nullptr;
}
