// Any bytes through the URL rules, the download status texts and the update
// check's version-text reader: no crash, no read past the input, and the
// results keep their shapes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/host/kvo_file_manager.h"
#include "engine/host/kvo_update_check.h"
#include "engine/host/kvo_url_object.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The url before the first newline, the base after it.
    const std::size_t cut = input.find('\n');
    const std::string url = input.substr(0, cut);
    const std::string base = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    using U = CKvoUrlObject;
    for (const std::string* s : {&url, &base}) {
        const char* t = s->c_str();
        (void)U::IsWebPath(t);
        (void)U::IsLocalFile(t);
        (void)U::IsRelativePath(t);
        (void)U::IsRootedPath(t);
        (void)U::IsNonStreamable(t);
        if (const char* anchor = U::GetViewpointAnchor(t))
            if (anchor < t || anchor > t + s->size())
                std::abort();
        if (U::ComputeRootedUrl(t).size() > s->size())
            std::abort();
        const std::string folder = U::ComputeBaseUrl(t);
        if (folder.size() > s->size() || (!folder.empty() && folder.back() != '/'))
            std::abort();
        (void)U::LocalFileOf(*s);
    }
    const std::string full = U::ComputeFullName(url.c_str(), base.c_str());
    if (full.size() > url.size() + base.size() || full.find('#') != std::string::npos)
        std::abort();
    int percentage = 0;
    const int code = size ? data[0] % 30 : 0;
    (void)CKvoFileManager::StatusText(code, url.c_str(), size, size ? data[size - 1] : 0, &percentage);
    if (percentage < 0)
        std::abort();
    std::string fields[4], page;
    if (CKvoUpdateCheck::ReadVersionText(input, fields, &page) && page.size() > 1000)
        std::abort();
    (void)CKvoUpdateCheck::IsNewerVersion(url, base);
    return 0;
}
