/*
 * Holds the engine's side of keyboard and mouse input, plus a separate probe that turns library
 * file versions into a DirectX version text. Creation goes through the application's platform
 * object, and the base constructor registers the new layer with the application. Frame updates and
 * focus changes are then passed on to whichever devices exist. Key states and receivers are only
 * stored here; the device classes' overrides do the reading.
 */
#include "engine/host/input_layer.h"

#include <algorithm>
#include <cstdio>

#include "engine/host/application.h"
#include "engine/host/kvo_platform.h"

cKeyboard::~cKeyboard() = default;

bool cKeyboard::GetKeyState(int scanCode)
{
    // The range test comes first so that the array is never indexed outside 0 to 255; code 256
    // simply reads as up.
    return scanCode >= 0 && scanCode < 256 && m_keyState[scanCode];
}

void cKeyboard::SetKeyState(int scanCode, bool down)
{
    if (scanCode >= 0 && scanCode < 256)
        m_keyState[scanCode] = down;
}

void cKeyboard::AddReceiver(iKeyboardReceiver* receiver)
{
    // Duplicates are kept: a receiver added twice counts twice until one RemoveReceiver call drops
    // both entries.
    if (receiver)
        m_receivers.push_back(receiver);
}

void cKeyboard::RemoveReceiver(iKeyboardReceiver* receiver)
{
    std::erase(m_receivers, receiver);
}

cMouse::~cMouse() = default;

cInputLayer::cInputLayer(cApplication* app, HINSTANCE, HWND, bool, bool, bool)
{
    if (app)
        app->SetInput(this);
}

cInputLayer::~cInputLayer()
{
    // The layer owns both devices; deleting one that was never made is harmless, as the pointers
    // start null.
    delete m_keyboard;
    delete m_mouse;
}

cInputLayer* cInputLayer::Create(cApplication* app, HINSTANCE instance, HWND window, bool flag1, bool flag2,
                                 bool flag3)
{
    CKvoPlatform* platform = app ? app->GetPlatform() : nullptr;
    return platform ? platform->CreateInput(app, instance, window, flag1, flag2, flag3) : nullptr;
}

void cInputLayer::UpdateDevices()
{
    if (m_keyboard)
        m_keyboard->Update();
    if (m_mouse)
        m_mouse->Update();
}

void cInputLayer::SetFocus()
{
    if (m_keyboard)
        m_keyboard->OnFocusChange();
    if (m_mouse)
        m_mouse->OnSetFocus();
}

void cInputLayer::KillFocus()
{
    // The keyboard gets the same call as on gaining focus; only the mouse is told which way it
    // went.
    if (m_keyboard)
        m_keyboard->OnFocusChange();
    if (m_mouse)
        m_mouse->OnKillFocus();
}

namespace {

constexpr std::uint64_t Version(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return (std::uint64_t(a) << 48) | (std::uint64_t(b) << 32) | (std::uint64_t(c) << 16) | d;
}

// At least the first threshold when the major number is 4, at least the
// second when it is 5.
bool MajorFourOrFive(std::uint64_t v, std::uint64_t four, std::uint64_t five)
{
    const unsigned major = static_cast<unsigned>(v >> 48);
    return (major == 4 && v >= four) || (major == 5 && v >= five);
}

} // namespace

std::string ProbeDirectXVersion(const DirectXVersionReader& reader)
{
    int major = 0, minor = 0;
    char letter = 0;
    // Omitting the letter clears it, so 8.0 found after 7.0a does not become 8.0a.
    auto set = [&](int a, int b, char l = 0) { major = a, minor = b, letter = l; };
    std::uint64_t v = 0;
    // Checks run from oldest to newest and the last match wins, so their order must stay.
    if (reader("ddraw.dll", &v)) {
        if (v >= Version(4, 2, 0, 95)) set(1, 0);
        if (v >= Version(4, 3, 0, 1096)) set(2, 0);
        if (v >= Version(4, 4, 0, 68)) set(3, 0);
    }
    if (reader("d3drg8x.dll", &v) && v >= Version(4, 4, 0, 70)) set(3, 0, 'a');
    if (reader("ddraw.dll", &v)) {
        if (v >= Version(4, 5, 0, 155)) set(5, 0);
        if (v >= Version(4, 6, 0, 318)) set(6, 0);
        if (v >= Version(4, 6, 0, 436)) set(6, 1);
    }
    if (reader("dplayx.dll", &v) && v >= Version(4, 6, 3, 518)) set(6, 1, 'a');
    if (reader("ddraw.dll", &v) && v >= Version(4, 7, 0, 700)) set(7, 0);
    if (reader("dinput.dll", &v) && v >= Version(4, 7, 0, 716)) set(7, 0, 'a');
    if (reader("ddraw.dll", &v) && MajorFourOrFive(v, Version(4, 8, 0, 400), Version(5, 1, 2258, 400))) set(8, 0);
    if (reader("d3d8.dll", &v)) {
        if (MajorFourOrFive(v, Version(4, 8, 1, 881), Version(5, 1, 2600, 881))) set(8, 1);
        if (MajorFourOrFive(v, Version(4, 8, 1, 901), Version(5, 1, 2600, 901))) set(8, 1, 'a');
    }
    if (reader("mpg2splt.ax", &v) && v >= Version(6, 3, 1, 885)) set(8, 1, 'b');
    if (reader("dpnet.dll", &v) && MajorFourOrFive(v, Version(4, 9, 0, 134), Version(5, 2, 3677, 134))) set(8, 2);
    if (reader("d3d9.dll", &v)) set(9, 0);
    char text[16];
    if (letter)
        std::snprintf(text, sizeof text, "%d.%d%c", major, minor, letter);
    else
        std::snprintf(text, sizeof text, "%d.%d", major, minor);
    return text;
}
