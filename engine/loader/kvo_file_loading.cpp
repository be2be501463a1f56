// Loading a world: gzip inflation (kvo_gzip.h), the
// choice of reader by extension or by the first 200 bytes, and the entry
// points that hand back a scene or a scene symbol.
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/kvo_error.h"
#include "engine/core/kvo_regular_file.h"
#include "engine/core/kvo_string.h"
#include "engine/host/kvo_content_decoder.h"
#include "engine/host/kvo_gzip.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/loader/kvo_symbols.h"
#include "engine/loader/proto_builder.h"
#include "engine/loader/kvo_vrml_parser.h"
#include "engine/loader/kvo_xml_reader.h"
#include "engine/nodes/kvo_scene.h"
#include "platform/win/temp_files.h"

namespace {

std::string Extension(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Removes the temporary copy on every way out of a load.
struct TemporaryFile {
    std::string path;
    ~TemporaryFile() { Remove(); }
    void Remove()
    {
        if (!path.empty())
            std::remove(path.c_str());
        path.clear();
    }
};

enum class Encoding { None, Classic, Xml };

Encoding ByContent(const std::string& path, bool* opened)
{
    std::FILE* f = KvoOpenRegularFile(path.c_str());
    *opened = f != nullptr;
    if (!f)
        return Encoding::None;
    char head[200] = {};
    std::size_t n = std::fread(head, 1, 199, f);
    std::fclose(f);
    std::string text(head, strnlen(head, n));
    text = Lower(text);
    std::size_t x3d = text.find("x3d");
    std::size_t vrml = text.find("vrml");
    if (x3d == std::string::npos)
        return vrml != std::string::npos ? Encoding::Classic : Encoding::None;
    if (text[0] == '#')
        return Encoding::Classic;
    if (vrml != std::string::npos && vrml < x3d)
        return Encoding::Classic;
    return Encoding::Xml;
}

// A world records about one stream word for every four bytes of its text
// when it is made of many small nodes (big arrays take far fewer), so the
// scene's stream is given that room before reading: the space is only
// address space until it is written.
void ReserveStreamFor(CKvoFileLoader* loader, const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || info.st_size <= 0)
        return;
    CKvoSceneSymbol* scene = loader->GetSceneSymbol();
    ProtoBuilder* stream = scene ? scene->GetBuilder() : nullptr;
    if (stream)
        stream->ReserveCode(static_cast<std::size_t>(info.st_size) / 4);
}

int Finish(CKvoFileLoader* loader, int status, CKvoScene** scene, CKvoSceneSymbol** symbol, CKvoRefObject** keeper)
{
    if (status != 0)
        return 1;
    loader->FinishLoad();
    if (scene)
        *scene = loader->GetSceneSymbol()->CreateScene(loader->GetApplication(), loader->GetBaseUrl());
    if (symbol) {
        *symbol = loader->GetSceneSymbol();
        if (keeper) {
            *keeper = loader->GetLife();
            (*keeper)->Ref();
        } else {
            // Nothing holds the symbol for the caller: the loader stays.
            CKvoFileLoader::KeepLoader(loader);
        }
    }
    return 0;
}

// The load's own hold on its loader, let go on every way out: a loader
// that made nothing goes at once, else with the last thing made from it.
struct LoadHold {
    CKvoFileLoader* loader;
    ~LoadHold() { CKvoFileLoader::ReleaseLoad(loader); }
};

// The files being loaded on this thread, outermost first, by their
// canonical paths: a file load inside another (an EXTERNPROTO file) runs on
// the same thread, so this chain tells a file that loads itself.
thread_local std::vector<std::string> t_fileChain;

std::string Canonical(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string canonical = real;
    std::free(real);
    return canonical;
}

struct ChainEntry {
    explicit ChainEntry(const std::string& path) { t_fileChain.push_back(Canonical(path)); }
    ~ChainEntry() { t_fileChain.pop_back(); }
    ChainEntry(const ChainEntry&) = delete;
    ChainEntry& operator=(const ChainEntry&) = delete;
};

} // namespace

const char* CKvoFileLoader::RefusedNestedLoad(const char* path)
{
    if (!path)
        return "has no path";
    std::string canonical = Canonical(path);
    for (const std::string& open : t_fileChain)
        if (open == canonical)
            return "loads itself";
    if (static_cast<int>(t_fileChain.size()) >= kMaxNestedFiles)
        return "is nested deeper than 16 files";
    return nullptr;
}

int CKvoFileLoader::LoadFile(const char* path, CKvoString* baseUrl, CKvoScene** scene, CKvoSceneSymbol** symbol,
                             cApplication* app, int console, CKvoRefObject** keeper)
{
    auto* loader = new CKvoFileLoader(app, baseUrl, console);
    LoadHold hold{loader};
    std::string source = path ? path : "";
    ChainEntry chain(source);
    loader->SetDisplayName(source.empty() ? "(no file)" : NameOfFile(source.c_str()).c_str());
    // A scrambled scene is decoded first, then inflated when the decoded
    // bytes are compressed; each copy is removed on every way out. Messages
    // name the caller's file, never a temporary copy.
    TemporaryFile decoded;
    ContentDecoderHooks& decoder = ContentDecoderHooks::Get();
    // What is not a regular file is never opened: the reader reports it as
    // a missing file.
    const bool regular = KvoIsRegularFile(source.c_str());
    if (regular && decoder.TestForEncrypt(source.c_str())) {
        if (!decoder.Decrypt(source.c_str(), &decoded.path))
            throw CKvoError("Couldn't decrypt file " + source);
    }
    TemporaryFile temporary;
    const std::string& packed = decoded.path.empty() ? source : decoded.path;
    if (regular && IsGzipFile(packed.c_str())) {
        char inflated[ContentDecoderHooks::kPathCapacity];
        if (InflateGzipFile(packed.c_str(), inflated, sizeof inflated) != 0)
            throw CKvoError("Couldn't unzip file " + source);
        temporary.path = inflated;
        decoded.Remove();
    } else {
        temporary.path = std::move(decoded.path);
        decoded.path.clear();
    }
    const std::string& readPath = temporary.path.empty() ? source : temporary.path;
    std::string ext = Lower(Extension(readPath));
    Encoding encoding = Encoding::None;
    if (ext == ".x3d" || ext == ".xml") {
        encoding = Encoding::Xml;
    } else if (ext == ".wrl" || ext == ".x3dv") {
        encoding = Encoding::Classic;
    } else {
        bool opened = false;
        encoding = ByContent(readPath, &opened);
    }
    if (encoding == Encoding::None)
        return 1;
    ReserveStreamFor(loader, readPath);
    int status = encoding == Encoding::Xml ? loader->LoadXML(readPath.c_str(), true)
                                           : loader->LoadVRML97(readPath.c_str(), true);
    return Finish(loader, status, scene, symbol, keeper);
}

int CKvoFileLoader::LoadFile(CKvoString* text, CKvoString* baseUrl, CKvoScene** scene, CKvoSceneSymbol** symbol,
                             cApplication* app, int console, CKvoRefObject** keeper)
{
    auto* loader = new CKvoFileLoader(app, baseUrl, console);
    LoadHold hold{loader};
    const char* t = text && text->GetBuf() ? text->GetBuf() : "";
    while (*t == ' ' || *t == '\t' || *t == '\n' || *t == '\v' || *t == '\f' || *t == '\r')
        ++t;
    if (!*t)
        return 1;
    int status = *t == '<' ? loader->LoadXML(t, false) : loader->LoadVRML97(t, false);
    return Finish(loader, status, scene, symbol, keeper);
}

CKvoScene* CKvoFileLoader::CreateScene(const char* path, CKvoString* baseUrl, cApplication* app, int console)
{
    CKvoScene* scene = nullptr;
    return LoadFile(path, baseUrl, &scene, nullptr, app, console) == 0 ? scene : nullptr;
}

CKvoScene* CKvoFileLoader::CreateScene(CKvoString* text, CKvoString* baseUrl, cApplication* app, int console)
{
    CKvoScene* scene = nullptr;
    return LoadFile(text, baseUrl, &scene, nullptr, app, console) == 0 ? scene : nullptr;
}

CKvoSceneSymbol* CKvoFileLoader::LoadScene(const char* path, CKvoString* baseUrl, cApplication* app, int console)
{
    CKvoSceneSymbol* symbol = nullptr;
    return LoadFile(path, baseUrl, nullptr, &symbol, app, console) == 0 ? symbol : nullptr;
}

CKvoSceneSymbol* CKvoFileLoader::LoadScene(const char* path, CKvoString* baseUrl, cApplication* app, int console,
                                           CKvoRefObject** keeper)
{
    CKvoSceneSymbol* symbol = nullptr;
    if (keeper)
        *keeper = nullptr;
    return LoadFile(path, baseUrl, nullptr, &symbol, app, console, keeper) == 0 ? symbol : nullptr;
}

int CKvoFileLoader::LoadVRML97(const char* source, bool fromFile)
{
    CKvoVrmlParser parser(this);
    SetCurrentReader(&parser);
    int status = parser.Load(source, fromFile);
    SetCurrentReader(nullptr);
    return status;
}

int CKvoFileLoader::LoadXML(const char* source, bool fromFile)
{
    CKvoXmlReader reader(this);
    SetCurrentReader(&reader);
    int status = reader.Load(source, fromFile);
    SetCurrentReader(nullptr);
    return status;
}
