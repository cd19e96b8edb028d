// A stand-in for the screen-saver settings page, built for Windows and run
// under Wine by the Wine tests. It opens a window at X Y of WIDTH x HEIGHT
// and starts the saver with that window's handle, then reports on standard
// error what the saver did.
//   desktop_host preview SCR X Y WIDTH HEIGHT
//     /p HWND; after 3 s the window is destroyed, as when the page closes:
//       child <1 when the saver window is a child filling the client area>
//       exit <the saver's exit code; -1 when it did not end with the window>
//   desktop_host settings SCR X Y WIDTH HEIGHT
//     /c:HWND; once the settings are up (within 60 s), and after they end:
//       owned <1 when a window of the saver is owned by ours>
//       disabled <1 when ours is disabled meanwhile, as a modal owner is>
//       exit <the saver's exit code once it ends; -1 after 60 s>
//       enabled <1 when ours is enabled again>
//   desktop_host name SCR
//     what Windows reads of the file without running it: the name the
//     settings page lists the saver by, the version Explorer's details show,
//     and the settings of its manifest, each read as Windows reads it:
//       name <string 1 of the file>
//       version <FileVersion> product <ProductName> description <FileDescription>
//       dpiAware <the manifest's dpiAware> dpiAwareness <its dpiAwareness>
//       supportedOS <how many systems its compatibility section names>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HWND hHost;
HWND hOwned;

// Pumps our messages for `ms` or until `done` says so.
template <typename Done>
bool Pump(DWORD ms, Done done)
{
    DWORD end = GetTickCount() + ms;
    MSG msg;
    while ((LONG)(end - GetTickCount()) > 0) {
        if (done())
            return true;
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    return done();
}

// A string of the file's version resource, in the language it names first.
std::string VersionString(const std::string& file, const char* name)
{
    DWORD dwSize = GetFileVersionInfoSizeA(file.c_str(), NULL);
    std::string data(dwSize, '\0');
    if (!dwSize || !GetFileVersionInfoA(file.c_str(), 0, dwSize, &data[0]))
        return "-";
    WORD* lpLang;
    UINT cb;
    if (!VerQueryValueA(&data[0], "\\VarFileInfo\\Translation", (void**)&lpLang, &cb) || cb < 4)
        return "-";
    char szPath[64];
    std::snprintf(szPath, sizeof szPath, "\\StringFileInfo\\%04X%04X\\%s", lpLang[0], lpLang[1], name);
    char* lpValue;
    return VerQueryValueA(&data[0], szPath, (void**)&lpValue, &cb) && cb ? lpValue : "-";
}

// A setting of the manifest's windowsSettings, from the activation context
// Windows makes of it.
std::string ManifestSetting(HANDLE hActCtx, const wchar_t* ns, const wchar_t* name)
{
    wchar_t szValue[128];
    SIZE_T cch = 0;
    if (hActCtx == INVALID_HANDLE_VALUE || !QueryActCtxSettingsW(0, hActCtx, ns, name, szValue, 128, &cch))
        return "-";
    char szOut[128];
    WideCharToMultiByte(CP_ACP, 0, szValue, -1, szOut, sizeof szOut, NULL, NULL);
    return szOut;
}

// The entries of the manifest's compatibility section: the saver's name only
// systems there. (Their records have grown since the headers we build with,
// so they are counted, not read.)
int SupportedSystems(HANDLE hActCtx)
{
    char buf[1024];
    SIZE_T cb = 0;
    if (hActCtx == INVALID_HANDLE_VALUE ||
        !QueryActCtxW(0, hActCtx, NULL, CompatibilityInformationInActivationContext, buf, sizeof buf, &cb))
        return -1;
    return (int)((const ACTIVATION_CONTEXT_COMPATIBILITY_INFORMATION*)buf)->ElementCount;
}

BOOL CALLBACK FindOwned(HWND hWnd, LPARAM)
{
    if (GetWindow(hWnd, GW_OWNER) == hHost && IsWindowVisible(hWnd))
        hOwned = hWnd;
    return TRUE;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && !std::strcmp(argv[1], "name")) {
        char szName[256] = "";
        HMODULE hScr = LoadLibraryExA(argv[2], NULL, LOAD_LIBRARY_AS_DATAFILE);
        if (hScr)
            LoadStringA(hScr, 1, szName, sizeof szName);
        std::fprintf(stderr, "name %s\n", szName);
        std::fprintf(stderr, "version %s product %s description %s\n", VersionString(argv[2], "FileVersion").c_str(),
                     VersionString(argv[2], "ProductName").c_str(), VersionString(argv[2], "FileDescription").c_str());
        ACTCTXA ctx = {};
        ctx.cbSize = sizeof ctx;
        ctx.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        ctx.lpSource = argv[2];
        ctx.lpResourceName = MAKEINTRESOURCEA(1);
        HANDLE hActCtx = CreateActCtxA(&ctx);
        std::fprintf(stderr, "dpiAware %s dpiAwareness %s\nsupportedOS %d\n",
                     ManifestSetting(hActCtx, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware").c_str(),
                     ManifestSetting(hActCtx, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness").c_str(),
                     SupportedSystems(hActCtx));
        return 0;
    }
    if (argc != 7 || (std::strcmp(argv[1], "preview") && std::strcmp(argv[1], "settings"))) {
        std::fprintf(stderr, "usage: desktop_host preview|settings SCR X Y WIDTH HEIGHT | name SCR\n");
        return 2;
    }
    bool bPreview = !std::strcmp(argv[1], "preview");
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "DesktopHost";
    RegisterClassA(&wc);
    hHost = CreateWindowExA(0, "DesktopHost", "Desktop host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                            std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), NULL,
                            NULL, wc.hInstance, NULL);
    if (!hHost) {
        std::fprintf(stderr, "desktop_host: no window\n");
        return 1;
    }
    Pump(300, [] { return false; });

    std::string cmd = std::string("\"") + argv[2] + (bPreview ? "\" /p " : "\" /c:") + std::to_string((UINT_PTR)hHost);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(NULL, &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        std::fprintf(stderr, "desktop_host: cannot start %s\n", cmd.c_str());
        return 1;
    }
    const auto ended = [&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; };
    DWORD code = (DWORD)-1;

    if (bPreview) {
        Pump(3000, [] { return false; });
        RECT rcClient, rcChild;
        GetClientRect(hHost, &rcClient);
        HWND hChild = FindWindowExA(hHost, NULL, "WindowsScreenSaverClass", NULL);
        bool bFills = hChild && (GetWindowLongA(hChild, GWL_STYLE) & WS_CHILD) &&
                      GetClientRect(hChild, &rcChild) && EqualRect(&rcClient, &rcChild);
        std::fprintf(stderr, "child %d\n", bFills ? 1 : 0);
        DestroyWindow(hHost);
        if (Pump(10000, ended))
            GetExitCodeProcess(pi.hProcess, &code);
        std::fprintf(stderr, "exit %d\n", (int)code);
    } else {
        Pump(60000, [] { return EnumWindows(FindOwned, 0), hOwned != NULL; });
        std::fprintf(stderr, "owned %d\ndisabled %d\n", hOwned ? 1 : 0, hOwned && !IsWindowEnabled(hHost) ? 1 : 0);
        if (Pump(60000, ended))
            GetExitCodeProcess(pi.hProcess, &code);
        std::fprintf(stderr, "exit %d\nenabled %d\n", (int)code, IsWindowEnabled(hHost) ? 1 : 0);
    }
    if (code == (DWORD)-1)
        TerminateProcess(pi.hProcess, 1);
    return 0;
}
