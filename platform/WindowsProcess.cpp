// A program run beside ours on Windows: CreateProcessW with a command line quoted as the C
// runtime splits it, and a pipe for its output.
#ifdef _WIN32

#include "Process.h"

#include "WindowsText.h"

#include <algorithm>
#include <cstdint>

namespace quorvel {

struct ChildProcess::Handles {
    HANDLE process = nullptr;
    HANDLE output = nullptr;
};

bool programOnPath(const std::string& program) {
    wchar_t found[MAX_PATH];
    return SearchPathW(nullptr, widen(program).c_str(), L".exe", MAX_PATH, found, nullptr) > 0;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments)
    : handles_(std::make_unique<Handles>()) {
    wchar_t found[MAX_PATH];
    if (SearchPathW(nullptr, widen(program).c_str(), L".exe", MAX_PATH, found, nullptr) == 0) {
        throw ProcessError("cannot start " + program + ": " + systemReason(GetLastError()));
    }
    std::wstring commandLine = quotedArgument(widen(program));
    for (const std::string& argument : arguments) {
        commandLine += L' ';
        commandLine += quotedArgument(widen(argument));
    }
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
        throw ProcessError("cannot start " + program + ": " + systemReason(GetLastError()));
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(found, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    const DWORD error = GetLastError();
    CloseHandle(writeEnd);
    if (input != INVALID_HANDLE_VALUE) {
        CloseHandle(input);
    }
    if (!started) {
        CloseHandle(readEnd);
        throw ProcessError("cannot start " + program + ": " + systemReason(error));
    }
    CloseHandle(process.hThread);
    handles_->process = process.hProcess;
    handles_->output = readEnd;
}

ChildProcess::~ChildProcess() {
    if (!status_) {
        stop();
        wait();
    }
    CloseHandle(handles_->output);
    CloseHandle(handles_->process);
}

std::optional<std::size_t> ChildProcess::readChunk(char* buffer, std::size_t size,
                                                   std::chrono::milliseconds wait) {
    // An anonymous pipe cannot be waited on: it is looked at in short steps, and read only
    // when it holds something, so that ReadFile never blocks.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + wait;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(handles_->output, nullptr, 0, nullptr, &available, nullptr)) {
            return 0; // the program closed its end
        }
        if (available > 0) {
            DWORD count = 0;
            const DWORD wanted = std::min(available, static_cast<DWORD>(size));
            if (!ReadFile(handles_->output, buffer, wanted, &count, nullptr)) {
                return 0;
            }
            return count;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds(0)) {
            return std::nullopt;
        }
        Sleep(static_cast<DWORD>(std::min<std::int64_t>(left.count(), 10)));
    }
}

int ChildProcess::wait() {
    if (status_) {
        return *status_;
    }
    WaitForSingleObject(handles_->process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(handles_->process, &code);
    status_ = static_cast<int>(code);
    return *status_;
}

void ChildProcess::stop() {
    if (!status_) {
        TerminateProcess(handles_->process, 1);
    }
}

} // namespace quorvel

#endif
