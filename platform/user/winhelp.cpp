// The help engine: WinHelp finds a help file, reads the topic asked for and
// shows it in a help window of its own that stays up beside the program.
//
// A help file is plain text. A line "[n] Title" opens topic n (a decimal
// context number); the lines after it, up to the next topic, are its text:
// consecutive lines join into one paragraph, a blank line ends a paragraph.
// Lines starting with '#' are comments. Nothing but comments and blank lines
// may come before the first topic.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kernel/profile.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/winhelp.h"

#ifndef TOLVANE_RESOURCE_DIR
#define TOLVANE_RESOURCE_DIR ""
#endif

namespace platform::user {

namespace {

constexpr int kMargin = 10;
constexpr int kWidth = 400;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool readable(const std::string& path) { return !path.empty() && access(path.c_str(), R_OK) == 0; }

std::string executable_dir() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string path(buf, n);
    return path.substr(0, path.rfind('/'));
}

// Where the program's installed data lies, in the order they are tried.
std::vector<std::string> data_directories() {
    if (std::string dir = env("TOLVANE_DATADIR"); !dir.empty()) return {dir};
    std::vector<std::string> dirs;
    if (std::string exe = executable_dir(); !exe.empty()) dirs.push_back(exe + "/../share/tolvane");
    if (*TOLVANE_RESOURCE_DIR) dirs.push_back(TOLVANE_RESOURCE_DIR);
    return dirs;
}

struct HelpWindow {
    HWND hwnd = 0;
    std::string text;
};
HelpWindow g_help;

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

void report(const std::string& path, int line, const char* what) {
    std::fprintf(stderr, "tolvane: %s:%d: %s\n", path.c_str(), line, what);
}

Rect text_rect(const Rect& client, int button_h) {
    return {kMargin, kMargin, client.width() - kMargin, client.height() - 2 * kMargin - button_h};
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    prepare_text(hdc, 0, true);
    Rect button = dialog_units_to_pixels({0, 0, 40, 14});
    RECT tr = to_rect(text_rect(from_rect(rc), button.height()));
    DrawText(hdc, g_help.text.c_str(), -1, &tr, DT_WORDBREAK | DT_NOPREFIX);
    EndPaint(hwnd, &ps);
}

// Sizes the window to its text and puts it beside `near`: to its right when
// there is room, else to its left, else at the screen's right edge.
void lay_out(HWND hwnd, HWND near) {
    int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
    int width = std::min(kWidth, screen_w);
    Size text = measure_text(g_help.text, DT_WORDBREAK | DT_NOPREFIX, width - 2 * kMargin);
    Rect button = dialog_units_to_pixels({0, 0, 40, 14});
    int frame = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
    int height = std::min(kMargin + text.height + kMargin + button.height() + kMargin, screen_h - frame);
    int width_with_frame = width + 2 * GetSystemMetrics(SM_CXDLGFRAME);
    RECT by{0, 0, 0, 0};
    if (near) GetWindowRect(near, &by);
    int x = screen_w - width_with_frame;
    if (by.right + 8 + width_with_frame <= screen_w)
        x = by.right + 8;
    else if (by.left - 8 - width_with_frame >= 0)
        x = by.left - 8 - width_with_frame;
    place_client(hwnd, Rect::from_size(x, by.top, width, height));
    keep_on_screen(hwnd);
    if (HWND close = GetDlgItem(hwnd, IDCANCEL))
        MoveWindow(close, (width - button.width()) / 2, height - kMargin - button.height(), button.width(),
                   button.height(), TRUE);
    InvalidateRect(hwnd, nullptr, TRUE);
}

bool show_topic(HWND near, const HelpTopic& topic) {
    g_help.text = topic.text;
    if (!IsWindow(g_help.hwnd)) {
        HWND hwnd = CreateWindowEx(0, kHelpClass, topic.title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 1,
                                   1, 0, 0, 0, nullptr);
        if (!hwnd) return false;
        HWND close = CreateWindowEx(0, "BUTTON", "Close", BS_PUSHBUTTON | WS_TABSTOP | WS_CHILD | WS_VISIBLE, 0, 0,
                                    1, 1, hwnd, static_cast<HMENU>(IDCANCEL), 0, nullptr);
        if (!close) {
            DestroyWindow(hwnd);
            return false;
        }
        SendMessage(close, WM_SETFONT, dialog_font(), FALSE);
        g_help.hwnd = hwnd;
    } else {
        SetWindowText(g_help.hwnd, topic.title.c_str());
    }
    while (near && (GetWindowLong(near, GWL_STYLE) & WS_CHILD)) near = GetParent(near);
    lay_out(g_help.hwnd, near);
    // Beside the dialog, not in front of its keyboard: the dialog keeps the focus.
    ShowWindow(g_help.hwnd, SW_SHOWNA);
    return true;
}

}  // namespace

std::optional<std::map<int, HelpTopic>> parse_help(std::istream& in, const std::string& path) {
    std::map<int, HelpTopic> topics;
    HelpTopic* topic = nullptr;
    bool paragraph_open = false;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string t = trim(line);
        if (!t.empty() && t[0] == '#') continue;
        if (!t.empty() && t[0] == '[') {
            size_t close = t.find(']');
            char* end = nullptr;
            long id = close == std::string::npos ? -1 : std::strtol(t.c_str() + 1, &end, 10);
            if (close == std::string::npos || end != t.c_str() + close || close == 1 || id < 0 || id > 0x7FFFFFFF) {
                report(path, number, "a topic line must read \"[number] Title\"");
                return std::nullopt;
            }
            if (topics.count(static_cast<int>(id))) {
                report(path, number, "this topic number is used twice");
                return std::nullopt;
            }
            topic = &topics[static_cast<int>(id)];
            topic->title = trim(t.substr(close + 1));
            paragraph_open = false;
            continue;
        }
        if (t.empty()) {
            paragraph_open = false;
            continue;
        }
        if (!topic) {
            report(path, number, "text before the first topic");
            return std::nullopt;
        }
        if (paragraph_open)
            topic->text += ' ';
        else if (!topic->text.empty())
            topic->text += "\n\n";
        topic->text += t;
        paragraph_open = true;
    }
    return topics;
}

std::string find_help_file(const std::string& name) {
    if (name.find('/') != std::string::npos) return readable(name) ? name : "";
    std::vector<std::string> dirs;
    if (std::string windir = windows_directory(); !windir.empty()) dirs.push_back(windir);
    for (const std::string& d : data_directories()) dirs.push_back(d);
    for (const std::string& d : dirs)
        if (readable(d + "/" + name)) return d + "/" + name;
    return "";
}

// The handle outlives a restart of USER, which drops windows without a word.
HWND help_window() { return IsWindow(g_help.hwnd) ? g_help.hwnd : 0; }

LRESULT CALLBACK help_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT: paint(hwnd); return 0;
    case WM_COMMAND:
        if (wp == IDCANCEL) DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        if (g_help.hwnd == hwnd) g_help = {};
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace platform::user

using namespace platform::user;

BOOL WINAPI WinHelp(HWND hwnd, LPCSTR lpszHelpFile, UINT fuCommand, DWORD dwData) {
    if (!IsWindow(hwnd)) return FALSE;
    if (fuCommand == HELP_QUIT) {
        if (help_window()) DestroyWindow(help_window());
        return TRUE;
    }
    if (fuCommand != HELP_CONTEXT || !lpszHelpFile || !*lpszHelpFile) return FALSE;
    std::string path = find_help_file(lpszHelpFile);
    if (path.empty()) return FALSE;
    std::ifstream in(path);
    auto topics = parse_help(in, path);
    if (!topics) return FALSE;
    auto it = topics->find(static_cast<int>(dwData));
    if (it == topics->end()) return FALSE;
    return show_topic(hwnd, it->second) ? TRUE : FALSE;
}
