// Start-up on Windows: the one window over the presenter, the settings store of the current
// user, the files of the command line, and the message loop.
#include "platform/Registry.h"
#include "win32/Win32View.h"

#include <string>
#include <vector>

namespace {

// `quorvel FILE` opens the window with the file as if it had been dropped on it.
std::vector<std::string> commandLineFiles() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> files;
    for (int n = 1; n < count; ++n) {
        const DWORD length = GetFullPathNameW(arguments[n], 0, nullptr, nullptr);
        std::wstring full(length, L'\0');
        const DWORD got = GetFullPathNameW(arguments[n], length, full.data(), nullptr);
        files.push_back(quorvel::narrow(full.c_str(), got));
    }
    LocalFree(arguments);
    return files;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    const std::unique_ptr<quorvel::Registry> registry = quorvel::defaultRegistry();
    quorvel::win32::Win32View fMain(registry.get());
    fMain.create(showCommand);
    const std::vector<std::string> files = commandLineFiles();
    if (!files.empty()) {
        fMain.open(files);
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(fMain.handle(), &message) == FALSE) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
