// Drives quorvel.exe as a user would, by window messages from another process, and checks
// what its window shows and writes against the Linux build's quorvel-cli on the same disc.
#include "platform/WindowsText.h"
#include "win32/ControlIds.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using quorvel::win32::controlId;

namespace {

// The constructor compares this whole string with the caption, so a title that differs by one
// character leaves top() null after the full wait, and the tests then stop at their first
// assertion.
constexpr wchar_t kCaption[] = L"Quorvel 0.50";
// SetUp deletes this key with everything under it, so settings the same user keeps there are lost
// when the tests run.
constexpr wchar_t kSettingsKey[] = L"Software\\Tolvane\\Quorvel";
// Applies to a single wait or a single timed message, two minutes for each, not to a test as a
// whole.
constexpr DWORD kPatience = 120000; // milliseconds before a wait counts as a hang

// An unset variable and an empty one both come out as "", which is what SetUp tests for; building
// a std::string straight from getenv's null would be undefined.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

using quorvel::widen;

// The qualified call matters: inside this namespace a plain narrow would name this function and
// hide the library's, which takes a pointer and a length.
std::string narrow(const std::wstring& wide) {
    return quorvel::narrow(wide.data(), wide.size());
}

// A stream box's short name, as the command line's --streams gives it: v0, a03, s15.
std::string boxLabel(int kind, int n) {
    // The labels are compared as text with the Linux output, so the padding has to match: audio
    // box 3 is a03 and not a3, while video box 3 is v3. The longest label needs four bytes with
    // its null, and snprintf would cut a longer one instead of overrunning.
    char name[8];
    std::snprintf(name, sizeof name, kind == 0 ? "v%d" : kind == 1 ? "a%02d" : "s%02d", n);
    return name;
}

// A file that cannot be opened gives no lines instead of an error, so callers that need a marker
// such as "Done." assert that they found it.
std::vector<std::string> linesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // Reading in binary keeps the carriage return of a Windows line end, and dropping it here
        // makes files from either system compare equal. Blank lines stay as empty strings, and a
        // newline at the very end adds no further line.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// Binary mode keeps Windows from turning CR LF into LF or stopping at a Ctrl-Z byte, either of
// which would spoil a byte comparison. A file that cannot be opened reads as an empty string.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Polls until the condition holds; a wait past kPatience is a hang and fails the test.
bool waitFor(const std::function<bool()>& condition) {
    // The condition is tested before the clock, so one that already holds returns at once. Callers
    // also use it to fill captured variables, which keep the values of the last try. A timeout is
    // just reported as false; the test fails when the caller asserts the result.
    const ULONGLONG end = GetTickCount64() + kPatience;
    while (!condition()) {
        if (GetTickCount64() > end) {
            return false;
        }
        // A state that comes and goes within this pause can be missed, so conditions should look
        // for something that lasts, such as a count that has risen.
        Sleep(20);
    }
    return true;
}

// The folder the Linux build prepared: the sample disc, and what its quorvel-cli printed
// and wrote for it.
fs::path reference() {
    // With the variable unset this is an empty path; SetUp checks the variable before a test body
    // gets here.
    return fs::path(widen(environment("QUORVEL_WINDOW_REFERENCE")));
}

// One run of quorvel.exe and its window, seen from outside.
class Window {
public:
    // `programs`, when given, leads the PATH the window searches for the programs it runs.
    explicit Window(const fs::path& programs = {}) {
        // Nothing is thrown or asserted here: if the program does not start or its window is not
        // shown in time, top_ stays null, which is why the tests check top() first.
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // CreateProcessW may write into the command line, so it needs a buffer of its own and not
        // a literal. With no separate program name given, the quotes keep a path with blanks from
        // being split.
        std::wstring commandLine = L"\"" + fs::path(QUORVEL_WINDOW_PATH).wstring() + L"\"";
        const std::wstring path = environmentPath();
        if (!programs.empty()) {
            // The child inherits this process's environment, so PATH is changed here just for the
            // CreateProcessW call. The folder is made absolute so that the entry means the same
            // whatever the current folder is.
            SetEnvironmentVariableW(L"PATH",
                                    (fs::absolute(programs).wstring() + L";" + path).c_str());
        }
        const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0,
                                            nullptr, nullptr, &startup, &process_);
        // Put back before the result is looked at, so a failed start leaves PATH as it was for the
        // next window too.
        SetEnvironmentVariableW(L"PATH", path.c_str());
        if (started == FALSE) {
            return;
        }
        // An idle message queue does not yet mean a visible main window, so this wait is followed
        // by polling for the window itself.
        WaitForInputIdle(process_.hProcess, kPatience);
        waitFor([this] {
            top_ = ownWindow(L"", kCaption);
            return top_ != nullptr && IsWindowVisible(top_) != FALSE;
        });
    }
    // A test that stops at a failed assertion leaves the program running, perhaps behind an open
    // question, so it is ended by force here. After a successful close() the zero wait finds it
    // already ended and just the handles are closed; if it never started, there is nothing to
    // release.
    ~Window() {
        if (process_.hProcess != nullptr) {
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process_.hProcess, 1);
            }
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND top() const { return top_; }

    // A top-level window of this process by class ("" for any) and caption.
    HWND ownWindow(const std::wstring& windowClass, const std::wstring& caption) const {
        // EnumWindows takes a plain function pointer, so the lambda cannot capture and gets its
        // state through the LPARAM. The references in it stay valid because EnumWindows returns
        // after the last callback.
        struct Search {
            DWORD process;
            const std::wstring& windowClass;
            const std::wstring& caption;
            HWND found;
        } search{process_.dwProcessId, windowClass, caption, nullptr};
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto& s = *reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                // Windows of other processes are passed over, so another program with the same
                // caption cannot match, and neither does a window that exists but is still hidden.
                if (owner != s.process || IsWindowVisible(window) == FALSE) {
                    return TRUE;
                }
                std::wstring name(256, L'\0');
                // GetClassNameW returns the length without the null, so the resize trims the
                // buffer to the name; a failure returns 0 and leaves an empty name.
                name.resize(static_cast<std::size_t>(
                    GetClassNameW(window, name.data(), static_cast<int>(name.size()))));
                // The cheap class comparison comes first, because textOf sends messages to the
                // window and may have to wait for its answer.
                if ((s.windowClass.empty() || s.windowClass == name) &&
                    textOf(window) == s.caption) {
                    s.found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // A control of the window (or of a dialog) by its id, wherever it sits.
    static HWND child(HWND parent, int id) {
        // EnumChildWindows goes down through nested children, where GetDlgItem sees direct
        // children alone, so a control inside a panel is found as well. The first window with the
        // id wins; null means there is none.
        struct Search {
            int id;
            HWND found;
        } search{id, nullptr};
        EnumChildWindows(
            parent,
            [](HWND window, LPARAM data) -> BOOL {
                auto& s = *reinterpret_cast<Search*>(data);
                if (GetDlgCtrlID(window) == s.id) {
                    s.found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    HWND control(const char* name) const { return child(top_, controlId(name)); }
    // Stream box n of a kind: 0 video (cbVideo0..7), 1 audio (cbAudio00..15), 2 subpicture.
    HWND box(int kind, int n) const {
        // The kind numbers are shared with boxLabel and the loops in the tests. Video names carry
        // a bare digit and the others two: kind 0, box 3 is cbVideo3, while kind 1, box 9 is
        // cbAudio09.
        char name[16];
        std::snprintf(name, sizeof name,
                      kind == 0   ? "cbVideo%d"
                      : kind == 1 ? "cbAudio%02d"
                                  : "cbSub%02d",
                      n);
        return control(name);
    }

    // Asks by message because GetWindowTextW does not fetch the text of a control in another
    // process. The timeout keeps a hung program from hanging the test; both results start at 0, so
    // a message that fails gives an empty string.
    static std::wstring textOf(HWND window) {
        DWORD_PTR length = 0;
        SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kPatience, &length);
        // WM_GETTEXT counts the null in the size it is given but not in the length it returns: a
        // text of 5 characters needs a buffer of 6, returns 5, and the resize below drops the
        // null.
        std::wstring text(length + 1, L'\0');
        DWORD_PTR got = 0;
        SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                            SMTO_NORMAL, kPatience, &got);
        text.resize(got);
        return text;
    }
    std::string text(const char* name) const { return narrow(textOf(control(name))); }
    bool enabled(HWND control) const { return IsWindowEnabled(control) != FALSE; }
    bool checked(HWND control) const {
        return SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }

    // What the user types into an edit.
    void type(const char* name, const std::string& text) const {
        // WM_SETTEXT replaces the whole content instead of adding to it. The call returns after
        // the control has handled the message, so the temporary string lives long enough.
        SendMessageW(control(name), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(widen(text).c_str()));
    }
    // A click, queued as the user's would be.
    static void click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

    std::vector<std::string> logLines() const {
        const HWND list = control("mMessage");
        std::vector<std::string> lines;
        // The count is taken once, so lines added during the loop are left for the next call. The
        // list box answers an error with -1, in which case the loop does not run.
        const auto count = SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            const auto length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
            // An index that is no longer valid gives -1 for the length; the lower bound of 0 turns
            // that into an empty line instead of a huge allocation. The extra character is for the
            // null that LB_GETTEXT writes.
            std::wstring line(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
            SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(line.data()));
            line.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
            lines.push_back(narrow(line));
        }
        return lines;
    }
    // Counted, not just searched for, so that callers can compare with the number before their
    // click and not take an earlier command's "Done." for the one they wait for.
    int doneLines() const {
        const std::vector<std::string> lines = logLines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), "Done."));
    }

    // A status panel's text: the status bar's messages carry pointers into the window's own
    // process, so the text is fetched through memory there.
    std::string statusPanel(int panel) const {
        const HWND bar = control("StatusBar");
        constexpr std::size_t size = 4096;
        // SB_GETTEXTW is told no buffer size, so the buffer has to be larger than the texts the
        // panels show: 4096 characters, which is 8192 bytes.
        void* remote = VirtualAllocEx(process_.hProcess, nullptr, size * sizeof(wchar_t),
                                      MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        DWORD_PTR result = 0;
        SendMessageTimeoutW(bar, SB_GETTEXTW, static_cast<WPARAM>(panel),
                            reinterpret_cast<LPARAM>(remote), SMTO_NORMAL, kPatience, &result);
        std::wstring text(size, L'\0');
        ReadProcessMemory(process_.hProcess, remote, text.data(), size * sizeof(wchar_t), nullptr);
        VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
        // The low word of the answer is the text's length and the high word the panel's drawing
        // style, so the style is masked off: " Ready" leaves 6. A message that timed out leaves 0
        // and an empty text.
        text.resize(std::min<std::size_t>(result & 0xffffu, size));
        return narrow(text);
    }

    // Files dropped from the file manager: the drop's data lies in the window's process, as
    // the shell would leave it there.
    void drop(const std::vector<std::wstring>& files) const {
        // The block is a DROPFILES header followed by the paths, each with its null, and one more
        // null that ends the list. A path of 10 characters adds 22 bytes.
        std::vector<std::uint8_t> data(sizeof(DROPFILES));
        // Used just for the two fields set next: the inserts below may move the vector's storage
        // and leave this pointer dangling.
        auto* header = reinterpret_cast<DROPFILES*>(data.data());
        // The offset from the start of the block to the first path, which here follows the header
        // directly.
        header->pFiles = sizeof(DROPFILES);
        header->fWide = TRUE;
        for (const std::wstring& file : files) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.c_str());
            data.insert(data.end(), bytes, bytes + (file.size() + 1) * sizeof(wchar_t));
        }
        data.insert(data.end(), sizeof(wchar_t), 0);
        // The address in the window's process serves as the drop handle. The block is not freed
        // here, because the posted message may be handled after this function has returned.
        void* remote = VirtualAllocEx(process_.hProcess, nullptr, data.size(),
                                      MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        WriteProcessMemory(process_.hProcess, remote, data.data(), data.size(), nullptr);
        PostMessageW(top_, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
    }

    // The modal question or report with this caption, once it is shown, and its text.
    std::pair<HWND, std::string> question(const wchar_t* caption) const {
        // Stays null when no such dialog appears within the wait; the text is then empty, and
        // callers assert the handle before they use it.
        HWND dialog = nullptr;
        waitFor([&] { return (dialog = ownWindow(L"#32770", caption)) != nullptr; });
        std::string text;
        if (dialog != nullptr) {
            EnumChildWindows(
                dialog,
                [](HWND window, LPARAM data) -> BOOL {
                    std::wstring name(64, L'\0');
                    name.resize(static_cast<std::size_t>(
                        GetClassNameW(window, name.data(), static_cast<int>(name.size()))));
                    const std::wstring shown = textOf(window);
                    // A message box's icon is a Static control too, but without text, so the check
                    // for a text leaves the message. With several texts the last one would win, as
                    // the walk does not stop.
                    if (name == L"Static" && !shown.empty()) {
                        *reinterpret_cast<std::string*>(data) = narrow(shown);
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&text));
        }
        return {dialog, text};
    }
    // Answers a question by the button with this id.
    static bool answer(HWND dialog, int button) {
        // Waiting until the dialog is destroyed matters when a second question has the same
        // caption: a search begun too early would find the old one again.
        click(GetDlgItem(dialog, button));
        return waitFor([&] { return IsWindow(dialog) == FALSE; });
    }

    // The texts of every message box the window shows: what an unexpected error report says.
    std::string openReports() const {
        // Unlike question(), this neither waits nor looks at captions: it takes the visible
        // dialogs as they are now, so an open file dialog counts as well.
        struct Search {
            DWORD process;
            std::string texts;
        } search{process_.dwProcessId, {}};
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto& s = *reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                std::wstring name(64, L'\0');
                name.resize(static_cast<std::size_t>(
                    GetClassNameW(window, name.data(), static_cast<int>(name.size()))));
                if (owner == s.process && name == L"#32770" && IsWindowVisible(window) != FALSE) {
                    // Takes the texts of the buttons along with the message, so a report reads
                    // like "message | OK | ".
                    EnumChildWindows(
                        window,
                        [](HWND child, LPARAM texts) -> BOOL {
                            *reinterpret_cast<std::string*>(texts) += narrow(textOf(child)) + " | ";
                            return TRUE;
                        },
                        reinterpret_cast<LPARAM>(&s.texts));
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        // The Make MKV test compares with this exact text to tell that no error is shown, so the
        // two have to change together.
        return search.texts.empty() ? "no message box" : search.texts;
    }

    // Closes the window as the user does, and waits for the program to end.
    bool close() {
        // Gives false when the program is still running after the wait, for instance because it
        // asks something first; the destructor then ends it. The program's exit code is not looked
        // at.
        PostMessageW(top_, WM_CLOSE, 0, 0);
        return WaitForSingleObject(process_.hProcess, kPatience) == WAIT_OBJECT_0;
    }

private:
    static std::wstring environmentPath() {
        // Asked with no buffer, the call returns the size with the null; asked again, the length
        // without it. A PATH of 10 characters gives 11 and then 10, so the second resize drops the
        // null. An unset PATH gives an empty string.
        std::wstring path(GetEnvironmentVariableW(L"PATH", nullptr, 0), L'\0');
        path.resize(GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
        return path;
    }

    // Zeroed at first, so a null hProcess means that nothing was started. The object owns both
    // handles, and since it cannot be copied they are closed once.
    PROCESS_INFORMATION process_{};
    HWND top_ = nullptr;
};

// Gives the tests a settings key that does not exist yet, an empty folder of their own and the
// paths on the sample disc. A Window is a local of the test body, so its program has ended before
// TearDown removes the folder.
class WindowDriver : public ::testing::Test {
protected:
    void SetUp() override {
        // In CI a missing display or reference fails; elsewhere the driver is skipped.
        const bool ci = !environment("CI").empty();
        for (const char* needed : {"DISPLAY", "QUORVEL_WINDOW_REFERENCE"}) {
            // FAIL and GTEST_SKIP both return from SetUp, and GoogleTest then leaves out the test
            // body, so neither the registry nor the disk is touched. A non-empty CI counts as set,
            // whatever its value.
            if (environment(needed).empty()) {
                if (ci) {
                    FAIL() << needed << " is not set: run the window driver through "
                           << "scripts/windows-test, which starts Xvfb and the Linux reference";
                }
                GTEST_SKIP() << needed << " is not set (Xvfb and the Linux reference)";
            }
        }
        // Clears what an earlier test's program stored, so that the defaults the tests expect
        // really are the defaults. The result is ignored because the key may well not exist.
        RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id and the test's name keep tests running side by side apart. Process ids
        // are reused, so a folder left by an earlier run is removed first.
        work_ = fs::path(temp) / ("quorvel-window-" + std::to_string(GetCurrentProcessId()) + "-" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(work_);
        fs::create_directories(work_);
        disc_ = reference() / "disc";
        evo_ = disc_ / "HVDVD_TS" / "FEATURE_1.EVO";
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when work_ is still empty, and the error code
        // keeps a failed removal from throwing.
        std::error_code ignored;
        fs::remove_all(work_, ignored);
    }

    // Chooses the EVO file in the open dialog, typing its name as the user would.
    static void chooseInDialog(Window& window, const fs::path& file) {
        // A failed ASSERT returns from this helper alone, not from the test that called it; the
        // failure is recorded and the test body goes on.
        Window::click(window.control("bbEVO"));
        HWND dialog = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return (dialog = window.ownWindow(L"#32770", L"Choose the EVO file to demux")) !=
                   nullptr;
        })) << "the open dialog did not appear";
        HWND name = nullptr;
        // The name field may be nested inside other controls, so the whole tree is searched, and
        // the first visible Edit is taken.
        EnumChildWindows(
            dialog,
            [](HWND control, LPARAM data) -> BOOL {
                std::wstring kind(64, L'\0');
                kind.resize(static_cast<std::size_t>(
                    GetClassNameW(control, kind.data(), static_cast<int>(kind.size()))));
                if (kind == L"Edit" && IsWindowVisible(control) != FALSE) {
                    *reinterpret_cast<HWND*>(data) = control;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&name));
        ASSERT_NE(name, nullptr) << "the open dialog has no file name field";
        SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.wstring().c_str()));
        // The dialog's confirming button carries the standard id IDOK. If the dialog did not
        // accept the name it would stay open, and the wait below would fail.
        Window::click(GetDlgItem(dialog, IDOK));
        ASSERT_TRUE(waitFor([&] { return IsWindow(dialog) == FALSE; }));
    }

    // Clicks a command button and waits for its "Done." line.
    static void runCommand(Window& window, const char* button) {
        // Taken before the click: a quick command could otherwise end first, its line would
        // already be in the count, and the wait would run to its limit.
        const int before = window.doneLines();
        Window::click(window.control(button));
        ASSERT_TRUE(waitFor([&] { return window.doneLines() > before; }))
            << button << " did not end (" << window.openReports() << "); log:\n"
            << ::testing::PrintToString(window.logLines());
    }

    fs::path work_;
    fs::path disc_;
    fs::path evo_;
};

TEST_F(WindowDriver, OpensWithItsCaptionClientSizeAndDesignedControls) {
    Window window;
    ASSERT_NE(window.top(), nullptr) << "no window captioned Quorvel 0.50";
    // The client area is measured because the outer size includes borders and a caption bar whose
    // size depends on the system. The width of 362 is also the base of the calculation in
    // WiderWindowsWidenTheStreamBoxes.
    RECT client{};
    GetClientRect(window.top(), &client);
    EXPECT_EQ(client.right - client.left, 362);
    EXPECT_EQ(client.bottom - client.top, 346);
    // Every control of the table stands in the window.
    for (int n = 1; n < quorvel::kControlCount; ++n) {
        const auto control = static_cast<quorvel::Control>(n);
        EXPECT_NE(Window::child(window.top(), controlId(control)), nullptr)
            << quorvel::controlDesign(control).name;
    }

    // Captions are compared exactly, down to the two blanks in "Continue with second  EVO". The
    // buttons that are expected to be disabled show the state before a file has been chosen.
    struct Expected {
        const char* name;
        const char* caption;
        bool enabled;
    };
    for (const Expected& expected :
         {Expected{"bCheck", "Read EVO", false}, Expected{"bReadXPL", "Read XPL", false},
          Expected{"bDemux", "Demux", false}, Expected{"bCancel", "Cancel", false},
          Expected{"eEVOfile", "", true}, Expected{"cbContinue", "Continue with second  EVO", true},
          Expected{"cbFastCheck", "Fast EVO checking", true}, Expected{"eVideoExt", "mpv", true},
          Expected{"eAudioExt", "mpa", true}, Expected{"eSubExt", "sup", true},
          Expected{"lMkv", "MKV:", true}, Expected{"cbMkvWav", "LPCM as WAV", true},
          Expected{"cbMkvChapters", "Chapters", true}, Expected{"lMkvFile", "MKV file", true},
          Expected{"eMkvFile", "", true}, Expected{"bMakeMkv", "Make MKV", false}}) {
        const HWND control = window.control(expected.name);
        ASSERT_NE(control, nullptr) << expected.name;
        EXPECT_EQ(window.text(expected.name), expected.caption) << expected.name;
        EXPECT_EQ(window.enabled(control), expected.enabled) << expected.name;
    }
    EXPECT_TRUE(window.checked(window.control("cbContinue")));
    EXPECT_TRUE(window.checked(window.control("cbFastCheck")));
    EXPECT_TRUE(window.checked(window.control("cbMkvWav")));
    EXPECT_TRUE(window.checked(window.control("cbMkvChapters")));
    // The stream boxes as the first activation's reset leaves them.
    ASSERT_TRUE(waitFor([&] { return Window::textOf(window.box(0, 0)) == L"No video stream"; }));
    // Eight video, 16 audio and 16 subpicture boxes make 40. The wait above watches the first
    // video box alone; the others are read once, after it has its text.
    for (int kind = 0; kind < 3; ++kind) {
        for (int n = 0; n < (kind == 0 ? 8 : 16); ++n) {
            const HWND box = window.box(kind, n);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(narrow(Window::textOf(box)), kind == 0   ? "No video stream"
                                                   : kind == 1 ? "No audio stream"
                                                               : "No subpicture");
            EXPECT_FALSE(window.enabled(box));
            EXPECT_FALSE(window.checked(box));
        }
    }
    // The leading blank belongs to the panel's text, here and wherever a panel is compared.
    EXPECT_EQ(window.statusPanel(0), " Ready");
    EXPECT_EQ(window.statusPanel(1), " Select or drop an EVO file to demux");
    EXPECT_TRUE(window.close());
}

// Goes the whole way by the open dialog: choose the file, read it, demux it, and compare the log,
// the boxes and the written files with the reference. The order matters, since the log is expected
// to hold just the scan's lines before the demux starts.
TEST_F(WindowDriver, ReadEvoAndDemuxGiveTheLinuxLinesAndFiles) {
    Window window;
    ASSERT_NE(window.top(), nullptr);
    chooseInDialog(window, evo_);
    EXPECT_EQ(window.text("eEVOfile"), evo_.string());
    // Only the EVO file was chosen; the playlist field has to be filled from the ADV_OBJ folder
    // beside HVDVD_TS.
    EXPECT_EQ(window.text("eXPLfile"), (disc_ / "ADV_OBJ" / "VPLST000.XPL").string());
    ASSERT_TRUE(window.enabled(window.control("bCheck")));

    runCommand(window, "bCheck");
    // The Linux scan prints the window's log lines, then one line per box it checks.
    const std::vector<std::string> scan = linesOf(reference() / "scan.txt");
    const auto done = std::find(scan.begin(), scan.end(), "Done.");
    ASSERT_NE(done, scan.end());
    // The range ends one past "Done.", so that line is included. Whole vectors are compared, so an
    // additional, missing or reordered line fails as well.
    EXPECT_EQ(window.logLines(), std::vector<std::string>(scan.begin(), done + 1));
    EXPECT_EQ(window.statusPanel(0), " Ready");
    std::vector<std::string> checkedBoxes;
    for (int kind = 0; kind < 3; ++kind) {
        for (int n = 0; n < (kind == 0 ? 8 : 16); ++n) {
            const HWND box = window.box(kind, n);
            // After a scan the two states go together: a box with a stream is ticked and enabled,
            // one without is neither.
            EXPECT_EQ(window.enabled(box), window.checked(box));
            if (window.checked(box)) {
                checkedBoxes.push_back(boxLabel(kind, n) + " " + narrow(Window::textOf(box)));
            }
        }
    }
    const auto timings = std::find_if(done + 1, scan.end(), [](const std::string& line) {
        return line.find("  start ") != std::string::npos ||
               line.find("no PTS") != std::string::npos;
    });
    EXPECT_EQ(checkedBoxes, std::vector<std::string>(done + 1, timings));
    EXPECT_TRUE(window.enabled(window.control("bDemux")));

    const fs::path out = work_ / "out";
    fs::create_directories(out);
    window.type("eWorkdir", out.string());
    runCommand(window, "bDemux");
    const std::vector<std::string> lines = window.logLines();
    // The continue box is ticked by default, so the demux has to move on to the second file by
    // itself.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Continue on FEATURE_2.EVO"), lines.end());
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(out)) {
        written.push_back(entry.path().filename().string());
        // Compared inside EXPECT_TRUE so that a difference does not print two whole binary files
        // into the test's output.
        EXPECT_TRUE(bytesOf(entry.path()) ==
                    bytesOf(reference() / "demux" / entry.path().filename()))
            << entry.path().filename() << " differs from the Linux quorvel-cli's";
    }
    // The loop above looks at files that were written; comparing the names also finds those that
    // are missing. Both lists are sorted because a directory is walked in no particular order.
    std::vector<std::string> expected;
    for (const auto& entry : fs::directory_iterator(reference() / "demux")) {
        expected.push_back(entry.path().filename().string());
    }
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
    // Without this, two empty folders would count as a match.
    EXPECT_FALSE(written.empty());
    EXPECT_TRUE(window.close());
}

// Both files come in one drop, so the window has to put each into its own field. The boxes that
// reading the playlist then labels have to match those listed in the reference.
TEST_F(WindowDriver, DropThenReadXplLabelsTheBoxes) {
    Window window;
    ASSERT_NE(window.top(), nullptr);
    window.drop({evo_.wstring(), (disc_ / "ADV_OBJ" / "VPLST000.XPL").wstring()});
    ASSERT_TRUE(waitFor([&] { return !window.text("eEVOfile").empty(); }));
    EXPECT_EQ(window.text("eEVOfile"), evo_.string());
    EXPECT_EQ(window.text("eXPLfile"), (disc_ / "ADV_OBJ" / "VPLST000.XPL").string());
    EXPECT_TRUE(window.enabled(window.control("bCheck")));
    ASSERT_TRUE(window.enabled(window.control("bReadXPL")));

    runCommand(window, "bReadXPL");
    // The Linux playlist command lists the boxes and the labels they get.
    const std::vector<std::string> playlist = linesOf(reference() / "playlist.txt");
    const auto boxes = std::find(playlist.begin(), playlist.end(), "Boxes:");
    ASSERT_NE(boxes, playlist.end());
    std::vector<std::string> expected;
    // The section ends at the first line that does not start with two blanks; rfind with position
    // 0 tests just the start of the line. "  a01 Commentary" would give "a01 Commentary".
    for (auto line = boxes + 1; line != playlist.end() && line->rfind("  ", 0) == 0; ++line) {
        expected.push_back(line->substr(2));
    }
    std::vector<std::string> labelled;
    for (int kind = 0; kind < 3; ++kind) {
        for (int n = 0; n < (kind == 0 ? 8 : 16); ++n) {
            const HWND box = window.box(kind, n);
            if (window.checked(box) && window.enabled(box)) {
                labelled.push_back(boxLabel(kind, n) + " " + narrow(Window::textOf(box)));
            }
        }
    }
    EXPECT_EQ(labelled, expected);
    const std::vector<std::string> lines = window.logLines();
    for (const std::string& label : expected) {
        // The log names the label without its box: "a01 Commentary" would be looked for as
        // "Commentary found!".
        const std::string found = label.substr(label.find(' ') + 1) + " found!";
        EXPECT_NE(std::find(lines.begin(), lines.end(), found), lines.end()) << found;
    }
    EXPECT_TRUE(window.close());
}

// The whole mebibytes a progress line has reached: " Demuxing LONG_1.EVO 8/90 Mbytes, ..."
// gives 8.
int reachedMebibytes(const std::string& progress) {
    // Takes the digits between the first slash and the last blank before it. In the example the
    // blank is at 20 and the slash at 22, so one character is cut from position 21: "8".
    const std::size_t slash = progress.find('/');
    const std::size_t blank = progress.rfind(' ', slash);
    // A text without such a count gives -1, which is below any real count, so a wait for more than
    // 4 simply goes on.
    if (slash == std::string::npos || blank == std::string::npos) {
        return -1;
    }
    return std::atoi(progress.substr(blank + 1, slash - blank - 1).c_str());
}

// Stops a long demux by way of two questions: the first is answered No, and the pass has to
// continue; the second Yes, and it has to end with outputs that are an exact start of the full
// ones.
TEST_F(WindowDriver, CancelAsksAndStopsTheDemux) {
    // A feature long enough for many progress steps: the sample's first part 24 times over,
    // whose outputs are the sample's outputs 24 times over.
    constexpr int kRepeats = 24;
    const fs::path folder = work_ / "HVDVD_TS";
    fs::create_directories(folder);
    const std::string part = bytesOf(evo_);
    {
        // The enclosing braces close the file, and so write out what is still buffered, before the
        // window reads it.
        std::ofstream long1(folder / "LONG_1.EVO", std::ios::binary);
        for (int n = 0; n < kRepeats; ++n) {
            long1 << part;
        }
    }
    // Gives the pass a second file it could go on to; without one, the later check that it does
    // not continue would prove nothing.
    fs::copy_file(disc_ / "HVDVD_TS" / "FEATURE_2.EVO", folder / "LONG_2.EVO");

    Window window;
    ASSERT_NE(window.top(), nullptr);
    window.drop({(folder / "LONG_1.EVO").wstring()});
    ASSERT_TRUE(waitFor([&] { return window.enabled(window.control("bCheck")); }));
    runCommand(window, "bCheck");
    const fs::path out = work_ / "out";
    fs::create_directories(out);
    window.type("eWorkdir", out.string());

    // Both clicks are queued: the Cancel click is taken at the pass's first progress step,
    // where the pass waits while the question is open.
    const int before = window.doneLines();
    Window::click(window.control("bDemux"));
    Window::click(window.control("bCancel"));
    const auto [first, firstText] = window.question(L"Confirm");
    ASSERT_NE(first, nullptr) << "Cancel asked nothing";
    EXPECT_EQ(firstText, "Are you sure to stop demuxing?");
    // The pass stands still while the question is open, so the panel can be read without racing
    // it.
    const std::string firstProgress = window.statusPanel(1);
    // Multiplied before dividing, so that rounding down happens once: a part of 3,950,000 bytes
    // gives 94,800,000 / 1048576 = 90, whereas dividing first would give 3 * 24 = 72.
    const std::string total = std::to_string(part.size() * kRepeats / 1048576);
    EXPECT_EQ(
        firstProgress.rfind(" Demuxing LONG_1.EVO 4/" + total + " Mbytes, Remaining time: ", 0), 0u)
        << firstProgress;
    ASSERT_TRUE(Window::answer(first, IDNO));

    // No: the pass goes on (the status bar answers at the pass's next steps).
    std::string goingOn;
    ASSERT_TRUE(waitFor([&] {
        // Kept outside the wait, because the text of the last try is compared again once the
        // second question is open.
        goingOn = window.statusPanel(1);
        return reachedMebibytes(goingOn) > 4;
    })) << goingOn;
    Window::click(window.control("bCancel"));
    const auto [second, secondText] = window.question(L"Confirm");
    ASSERT_NE(second, nullptr) << "Cancel asked nothing the second time";
    EXPECT_EQ(secondText, "Are you sure to stop demuxing?");
    const int stoppedAt = reachedMebibytes(window.statusPanel(1));
    EXPECT_GE(stoppedAt, reachedMebibytes(goingOn));
    ASSERT_TRUE(Window::answer(second, IDYES));
    ASSERT_TRUE(waitFor([&] { return window.doneLines() > before; }));

    // Yes: the pass ends after its block, and no second file follows.
    const std::vector<std::string> lines = window.logLines();
    // The continue box is still ticked, so it is the Yes that has to keep the second file from
    // being started.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Continue on LONG_2.EVO"), lines.end());
    EXPECT_EQ(lines.back(), "Done.");
    EXPECT_EQ(window.statusPanel(0), " Ready");
    // Each output holds the start of what the whole long part gives, and less than all.
    std::size_t outputs = 0;
    for (const auto& entry : fs::directory_iterator(reference() / "demux-first")) {
        const std::string name = entry.path().filename().string();
        const std::string stem = "FEATURE_1.";
        ASSERT_EQ(name.rfind(stem, 0), 0u) << name;
        const std::string once = bytesOf(entry.path());
        // The same stream has another name here: what the reference calls FEATURE_1.x is
        // LONG_1_2.x in the output folder.
        const std::string written = bytesOf(out / ("LONG_1_2." + name.substr(stem.size())));
        // An empty reference would make the remainder below divide by zero.
        ASSERT_FALSE(once.empty()) << name;
        EXPECT_LT(written.size(), once.size() * kRepeats) << name;
        bool prefix = true;
        for (std::size_t i = 0; i < written.size() && prefix; ++i) {
            // The full output would be the single one repeated, so the index wraps: with 1000
            // bytes in the single output, byte 2500 is compared with byte 500. The loop stops at
            // the first difference.
            prefix = written[i] == once[i % once.size()];
        }
        EXPECT_TRUE(prefix) << name << " is not the start of the long part's output";
        ++outputs;
    }
    // An empty reference folder would skip the loop and pass without a single comparison.
    EXPECT_GT(outputs, 0u);
    EXPECT_TRUE(window.close());
}

// The tracks the stand-in mkvmerge lists in its film, each as its words: options and their
// values, files, and "+" before each appended file.
std::vector<std::vector<std::string>> listedTracks(const fs::path& film) {
    std::vector<std::vector<std::string>> tracks;
    for (const std::string& line : linesOf(film)) {
        // The reference is to the element just added and is used before the next one is, since
        // growing the vector could move it.
        std::vector<std::string>& words = tracks.emplace_back();
        std::istringstream split(line);
        // Split at tabs, so a track name with blanks in it stays one word.
        for (std::string word; std::getline(split, word, '\t');) {
            words.push_back(word);
        }
    }
    return tracks;
}

// The first value of an option among a track's words, without the track it names ("0:").
std::string trackOption(const std::vector<std::string>& words, const std::string& option) {
    // Walks in pairs of option and value: in "--language 0:en --track-name 0:Main", a search for
    // --track-name passes the first pair, matches at index 2 and returns "Main". The bound makes
    // sure that a value follows.
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i].rfind("--", 0) != 0) {
            continue; // a file or "+"
        }
        if (words[i] == option) {
            const std::string& value = words[i + 1];
            return value.rfind("0:", 0) == 0 ? value.substr(2) : value;
        }
        // Stepping over the value keeps one that itself starts with "--" from being taken for an
        // option. This relies on the options in the list having a value.
        ++i; // its value
    }
    return "(none)";
}

// Make MKV with the stand-in mkvmerge, whose film lists what it was given: the film takes the
// ticked boxes only, the panels say what runs and how far the whole film is, and the film's
// missing folder is made. The Linux quorvel-cli's film of every stream names the tracks.
TEST_F(WindowDriver, MakeMkvTakesTheTickedBoxesShowsItsProgressAndMakesTheFolder) {
    Window window(QUORVEL_MKVMERGE_FOLDER);
    ASSERT_NE(window.top(), nullptr);
    window.drop({evo_.wstring()});
    ASSERT_TRUE(waitFor([&] { return window.enabled(window.control("bCheck")); }));
    ASSERT_TRUE(window.enabled(window.control("bMakeMkv")))
        << "the stand-in mkvmerge is not found on the PATH";
    runCommand(window, "bCheck");
    // Boxes a01 and s00, the same two that are looked for by name in the film of every stream
    // further down; they have to be changed together.
    const HWND commentary = window.box(1, 1);
    const HWND firstSubtitle = window.box(2, 0);
    ASSERT_TRUE(window.checked(commentary) && window.checked(firstSubtitle));
    Window::click(commentary);
    Window::click(firstSubtitle);
    // The clicks are posted, so the ticks are read below only once both have gone.
    ASSERT_TRUE(
        waitFor([&] { return !window.checked(commentary) && !window.checked(firstSubtitle); }));
    std::vector<std::string> ticked;
    for (int kind = 0; kind < 3; ++kind) {
        for (int n = 0; n < (kind == 0 ? 8 : 16); ++n) {
            const HWND box = window.box(kind, n);
            if (window.checked(box) && window.enabled(box)) {
                ticked.push_back(boxLabel(kind, n));
            }
        }
    }
    // Asserted to be missing, so that the film found later proves the folder was made.
    const fs::path film = work_ / "new" / "film.mkv";
    ASSERT_FALSE(fs::exists(film.parent_path()));
    window.type("eMkvFile", film.string());

    // The progress panel's texts while the first panel says Make MKV, each once. The window
    // answers only between the job's steps, so the log, many messages long, is read after; an
    // error's report ends the watch at once.
    std::vector<std::string> progress;
    bool running = false;
    const int before = window.doneLines();
    Window::click(window.control("bMakeMkv"));
    ASSERT_TRUE(waitFor([&] {
        // While the job has not started, running is false and the wait goes on; once the panel has
        // said Make MKV and then changes, running is true and the wait ends.
        if (window.statusPanel(0) != " Make MKV") {
            return running;
        }
        running = true;
        const std::string shown = window.statusPanel(1);
        // A single blank is an empty panel and is left out. Just the previous text is compared, so
        // a text that came back later would be listed again.
        if (shown != " " && (progress.empty() || progress.back() != shown)) {
            progress.push_back(shown);
        }
        return window.openReports() != "no message box";
    })) << "the first panel did not say Make MKV";
    ASSERT_EQ(window.openReports(), "no message box");
    // The first panel may change before the last log line is there, so the line has its own wait.
    ASSERT_TRUE(waitFor([&] { return window.doneLines() > before; }));

    const std::vector<std::string> lines = window.logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Making " + film.string()), lines.end())
        << ::testing::PrintToString(lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Made " + film.string()), lines.end())
        << ::testing::PrintToString(lines);
    EXPECT_EQ(window.statusPanel(0), " Ready");

    // One progress over the whole film: it never goes back when mkvmerge starts.
    const std::regex shape(" (Demux|mkvmerge)  ([0-9]+)%  [0-9]+:[0-9][0-9]:[0-9][0-9]");
    int last = 0;
    bool mkvmergeShown = false;
    for (const std::string& shown : progress) {
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(shown, parts, shape)) << ::testing::PrintToString(progress);
        const int percent = std::stoi(parts[2].str());
        // Equal values are allowed, since the time may change while the percentage stays the same.
        EXPECT_GE(percent, last) << ::testing::PrintToString(progress);
        last = percent;
        mkvmergeShown = mkvmergeShown || parts[1] == "mkvmerge";
    }
    EXPECT_TRUE(mkvmergeShown) << ::testing::PrintToString(progress);

    // The film's inputs are the ticked boxes' tracks, in the order of the Linux film's.
    const nlohmann::json all = nlohmann::json::parse(bytesOf(reference() / "film.json"));
    std::vector<std::string> allBoxes;
    std::vector<std::string> expected;
    for (const nlohmann::json& track : all.at("films").at(0).at("tracks")) {
        const std::string box = track.at("box").get<std::string>();
        allBoxes.push_back(box);
        // Filtering keeps the order of film.json, so the comparison at the end checks the order of
        // the tracks as well as their choice.
        if (std::find(ticked.begin(), ticked.end(), box) != ticked.end()) {
            expected.push_back(track.at("name").get<std::string>() + " " +
                               track.at("language").get<std::string>());
        }
    }
    // Shows that both boxes are in the full film; otherwise leaving them out would change nothing
    // and the test would prove nothing.
    for (const char* unticked : {"a01", "s00"}) {
        EXPECT_NE(std::find(allBoxes.begin(), allBoxes.end(), unticked), allBoxes.end())
            << unticked << " is not in the film of every stream";
    }
    ASSERT_TRUE(fs::is_regular_file(film)) << "no film in the new folder";
    std::vector<std::string> listed;
    for (const std::vector<std::string>& track : listedTracks(film)) {
        listed.push_back(trackOption(track, "--track-name") + " " +
                         trackOption(track, "--language"));
    }
    EXPECT_EQ(listed, expected);
    // A ticked box that film.json lacks would drop out of the expected list unnoticed; comparing
    // the counts catches it.
    EXPECT_EQ(listed.size(), ticked.size());
    EXPECT_TRUE(window.close());
}

// A wider window widens both columns of stream boxes by half of what it gained each.
TEST_F(WindowDriver, WiderWindowsWidenTheStreamBoxes) {
    Window window;
    ASSERT_NE(window.top(), nullptr);
    RECT outer{};
    GetWindowRect(window.top(), &outer);
    MoveWindow(window.top(), outer.left, outer.top, outer.right - outer.left + 200,
               outer.bottom - outer.top, TRUE);
    RECT client{};
    GetClientRect(window.top(), &client);
    // Worked out from the size the window really got: a client width of 562 gives (562 - 362) / 2
    // = 100, so the second column is expected at 165 + 100 = 265 and the boxes 240 wide.
    const int grown = (client.right - 362) / 2;
    ASSERT_GT(grown, 0);
    const auto placeOf = [](HWND control) {
        RECT place{};
        GetWindowRect(control, &place);
        // Turns screen coordinates into those of the control's parent, treating the rectangle as
        // its two corner points.
        MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
        return place;
    };
    ASSERT_TRUE(waitFor([&] { return placeOf(window.box(1, 9)).left == 165 + grown; }));
    const RECT first = placeOf(window.box(1, 1));
    const RECT second = placeOf(window.box(1, 9));
    // Audio boxes 1 and 9 stand for the two columns: the left one keeps its place and just widens,
    // while the right one also moves by what the left one gained.
    EXPECT_EQ(first.left, 9);
    EXPECT_EQ(first.right - first.left, 140 + grown);
    EXPECT_EQ(second.right - second.left, 140 + grown);
    EXPECT_TRUE(window.close());
}

TEST_F(WindowDriver, SettingsSurviveARestartUnderTheKey) {
    {
        // The inner block ends the first run completely before the key is read: close() returns
        // true after the process has ended, so whatever it saves on the way out is there.
        Window window;
        ASSERT_NE(window.top(), nullptr);
        window.type("eAudioExt", "ac3");
        window.type("eWorkdir", "D:\\out");
        Window::click(window.control("cbFastCheck"));
        ASSERT_TRUE(waitFor([&] { return !window.checked(window.control("cbFastCheck")); }));
        // The position and outer size are expected in the registry and again on the second window.
        MoveWindow(window.top(), 40, 30, 500, 450, TRUE);
        // Choosing a file is what gives the two folder settings checked below their values.
        window.drop({evo_.wstring()});
        ASSERT_TRUE(waitFor([&] { return !window.text("eEVOfile").empty(); }));
        ASSERT_TRUE(window.close());
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS)
        << "no settings under HKEY_CURRENT_USER\\Software\\Tolvane\\Quorvel";
    const auto number = [key](const wchar_t* name) -> std::optional<DWORD> {
        DWORD value = 0;
        DWORD size = sizeof value;
        DWORD type = 0;
        // A value that is missing, has another type or does not fit in four bytes gives nullopt,
        // so it cannot pass for a stored 0.
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD) {
            return std::nullopt;
        }
        return value;
    };
    const auto text = [key](const wchar_t* name) -> std::optional<std::string> {
        std::wstring value(1024, L'\0');
        DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        DWORD type = 0;
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                             &size) != ERROR_SUCCESS ||
            type != REG_SZ) {
            return std::nullopt;
        }
        // The registry gives the size in bytes, usually with the null: "mpv" stored that way is 8
        // bytes, 4 characters, and the loop removes the last.
        value.resize(size / sizeof(wchar_t));
        while (!value.empty() && value.back() == L'\0') {
            value.pop_back();
        }
        return narrow(value);
    };
    EXPECT_EQ(number(L"WindowState"), 0u);
    EXPECT_EQ(number(L"Left"), 40u);
    EXPECT_EQ(number(L"Top"), 30u);
    EXPECT_EQ(number(L"Width"), 500u);
    EXPECT_EQ(number(L"Height"), 450u);
    EXPECT_EQ(text(L"AudioExt"), "ac3");
    // Was not touched in the first run, so a default is expected to be saved as well.
    EXPECT_EQ(text(L"VideoExt"), "mpv");
    EXPECT_EQ(text(L"Workdir"), "D:\\out");
    // The folder settings are stored with a backslash at the end, which the path's own string
    // lacks.
    EXPECT_EQ(text(L"EVOdir"), (disc_ / "HVDVD_TS").string() + "\\");
    EXPECT_EQ(text(L"XPLdir"), (disc_ / "ADV_OBJ").string() + "\\");
    EXPECT_EQ(number(L"Continue"), 1u);
    EXPECT_EQ(number(L"FastCheck"), 0u);
    DWORD type = 0;
    DWORD size = 0;
    // Without a data buffer the call reports just the type and the size, so the content is left
    // unchecked.
    EXPECT_EQ(RegQueryValueExW(key, L"Install", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(size, 8u);
    RegCloseKey(key);

    Window again;
    ASSERT_NE(again.top(), nullptr);
    // The window can be visible before its fields are filled from the settings, so the first of
    // them is waited for.
    ASSERT_TRUE(waitFor([&] { return again.text("eAudioExt") == "ac3"; }))
        << again.text("eAudioExt") << "; " << again.openReports();
    EXPECT_EQ(again.text("eAudioExt"), "ac3");
    EXPECT_EQ(again.text("eWorkdir"), "D:\\out");
    EXPECT_FALSE(again.checked(again.control("cbFastCheck")));
    EXPECT_TRUE(again.checked(again.control("cbContinue")));
    // Each run starts with no file chosen.
    EXPECT_EQ(again.text("eEVOfile"), "");
    RECT outer{};
    GetWindowRect(again.top(), &outer);
    EXPECT_EQ(outer.left, 40);
    EXPECT_EQ(outer.top, 30);
    EXPECT_EQ(outer.right - outer.left, 500);
    EXPECT_EQ(outer.bottom - outer.top, 450);
    EXPECT_TRUE(again.close());
}

} // namespace
