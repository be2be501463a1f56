/*
 * Appended lines queue under a mutex, and while the console is shown Update moves them into the
 * full text for the sink.
 */
#include "player/player_console.h"

void CKvoConsole::SetTextSink(TextSink sink)
{
    m_sink = std::move(sink);
}

void CKvoConsole::Append(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back("\r\n" + text);
    m_pending = true;
}

bool CKvoConsole::IsPending()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending;
}

void CKvoConsole::Update()
{
    if (!m_shown || !m_sink)
        return;
    std::string block;
    {
        // The lock ends before the sink runs, so a sink may call Append.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_pending)
            return;
        for (const std::string& line : m_lines)
            block += line;
        m_lines.clear();
        m_pending = false;
    }
    m_text += block;
    int lines = 1;
    for (std::size_t at = m_text.find("\r\n"); at != std::string::npos; at = m_text.find("\r\n", at + 2))
        ++lines;
    // Two one-line appends count 3 and pass 0; three count 4 and pass 3.
    m_sink(m_text, lines > 3 ? lines - 1 : 0);
}

void CKvoConsole::OnShowWindow(bool show)
{
    if (show && !m_shown) {
        // Set first, since Update returns early while hidden.
        m_shown = true;
        Update();
    } else if (!show)
        m_shown = false;
}
