/*
 * Sets up and tears down a file loader, collects the metadata of a read and writes its console
 * messages. The constructor makes the scene symbol that starts as the current scope, and
 * FinishLoad passes the collected file information to it. Messages go through WriteToConsole,
 * which adds file and line when a display name is set.
 */
#include "engine/loader/kvo_file_loader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/core/kvo_string.h"
#include "engine/host/application.h"
#include "engine/loader/kvo_scene_reader.h"

void CKvoSceneReader::WriteToConsole(const char* text)
{
    if (m_loader)
        m_loader->WriteToConsole(text);
}

CKvoFileLoader::CKvoFileLoader(cApplication* app, CKvoString* baseUrl, int console)
    : m_app(app), m_console(console), m_baseUrl(baseUrl)
{
    if (m_baseUrl)
        m_baseUrl->Ref();
    // The order matters: the scene symbol is enclosed by "#Browser", and SetLife needs the life
    // that Register creates.
    CreateClassSymbols(app);
    Register(this);
    m_sceneSymbol = CreateNewTopLevelScene(app);
    m_sceneSymbol->SetLife(m_life);
    m_scope = m_sceneSymbol;
}

CKvoFileLoader::~CKvoFileLoader()
{
    // Deleted by its owner: the life, if nodes still hold it, lets go of it.
    Unregister(this);
    // PROTO declarations left open by a read that stopped belong to no table.
    while (m_scope && m_scope != m_sceneSymbol) {
        CKvoProtoSymbol* open = m_scope;
        // Read before the delete, since the enclosing scope is known only from the open one.
        m_scope = open->GetEnclosing();
        delete open;
    }
    delete m_sceneSymbol;
    for (CKvoString* s : m_metaKeys)
        s->UnRef();
    for (CKvoString* s : m_metaValues)
        s->UnRef();
    if (m_baseUrl)
        m_baseUrl->UnRef();
}

// A pair with either half null is dropped whole, so the two lists stay parallel.
void CKvoFileLoader::AddMetaData(CKvoString* key, CKvoString* value)
{
    if (!key || !value)
        return;
    key->Ref();
    value->Ref();
    m_metaKeys.push_back(key);
    m_metaValues.push_back(value);
}

namespace {
thread_local const CKvoFileLoader::NameScope* t_nameScope = nullptr;
thread_local int t_linesWritten = 0;
} // namespace

// Scopes form a per-thread stack linked through m_outer, so they must end on the same thread in
// reverse order of creation.
CKvoFileLoader::NameScope::NameScope(const char* file, const char* name)
    : m_file(file ? file : ""), m_name(name ? name : ""), m_outer(t_nameScope)
{
    t_nameScope = this;
}

CKvoFileLoader::NameScope::~NameScope()
{
    t_nameScope = m_outer;
}

// Paths are compared as exact text. A matching scope with an empty name is passed over in favour
// of one further out.
std::string CKvoFileLoader::NameOfFile(const char* path)
{
    const std::string file = path ? path : "";
    for (const NameScope* scope = t_nameScope; scope; scope = scope->m_outer)
        if (scope->m_file == file && !scope->m_name.empty())
            return scope->m_name;
    return file;
}

int CKvoFileLoader::GetLinesWritten()
{
    return t_linesWritten;
}

void CKvoFileLoader::WriteToConsole(const char* text)
{
    if (!m_app || !m_console || !text)
        return;
    // Counts only lines that are really written, not those dropped by the check above.
    ++t_linesWritten;
    if (m_displayName.empty()) {
        m_app->WriteToConsole(text);
        return;
    }
    // Every line of a file load names the file and the line being read.
    std::string line = m_displayName + ":" + std::to_string(LineNumber()) + ": " + text;
    m_app->WriteToConsole(line.c_str());
}

int CKvoFileLoader::LineNumber() const
{
    return m_reader ? m_reader->GetLineNumber() : 0;
}

void CKvoFileLoader::Message(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // Cuts a message at 1023 characters and always terminates it.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    WriteToConsole(text);
}

void CKvoFileLoader::FinishLoad()
{
    m_sceneSymbol->SetEncodingType(m_encoding);
    m_sceneSymbol->SetSpecificationVersion(m_specVersion);
    std::size_t n = std::min(m_metaKeys.size(), m_metaValues.size());
    for (std::size_t i = 0; i < n; ++i)
        m_sceneSymbol->AddMetaData(m_metaKeys[i], m_metaValues[i]);
}
