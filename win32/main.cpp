// Start-up on Windows: the one window over the presenter, the settings store of the current
// user, and the message loop.
#include "platform/Registry.h"
#include "win32/Win32View.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    const std::unique_ptr<quorvel::Registry> registry = quorvel::defaultRegistry();
    quorvel::win32::Win32View fMain(registry.get());
    fMain.create(showCommand);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(fMain.handle(), &message) == FALSE) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
