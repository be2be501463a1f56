// The console: the "Zorv Console" window's text. Lines may be appended from
// any thread; they are kept pending until the window shows them, all at
// once, each after a line break. The text is never trimmed. The window
// itself is the host's: it hands its edit control's part over a sink.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CKvoConsole {
public:
    // The edit control: the whole text to show, and how many lines to
    // scroll down so that the end is visible (0: none).
    using TextSink = std::function<void(const std::string& text, int scrollLines)>;

    // The control exists once a sink is set (null: it went).
    void SetTextSink(TextSink sink);
    // Any thread.
    void Append(const std::string& text);
    // Shows what is pending, when the window is shown and has its control.
    void Update();
    // The window was shown (true) or hidden.
    void OnShowWindow(bool show);
    void OnClose() { OnShowWindow(false); }

    bool IsShown() const { return m_shown; }
    bool IsPending();
    const std::string& GetText() const { return m_text; }
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    bool m_pending = false;
    bool m_shown = false;
    std::string m_text;
    TextSink m_sink;
};
