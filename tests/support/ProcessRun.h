// Runs a program as a script would: its arguments passed whole, nothing on standard input,
// and standard output and error caught in files.
#pragma once

#include "tests/support/TempFolder.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include "platform/WindowsText.h"
#else
#include <cstdlib>
#include <sys/wait.h>
#endif

namespace quorvel::test {

// A program's text on standard output and error ends its lines as the system's text files
// do: the C runtime of Windows writes "\n" as CR LF.
#ifdef _WIN32
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

// Text written with "\n" as a program prints it on this system.
inline std::string withLineEnds(std::string_view text) {
    std::string result;
    for (const char c : text) {
        if (c == '\n') {
            result += kLineEnd;
        } else {
            result += c;
        }
    }
    return result;
}

struct ProcessResult {
    int status; // the exit status, -1 when the program did not end by itself
    std::string out;
    std::string err;
};

#ifdef _WIN32

// The program is started directly, not through cmd.exe, so only the argument splitting of
// the started program needs quoting.
inline ProcessResult runProcess(const std::filesystem::path& program,
                                const std::vector<std::string>& args,
                                const std::filesystem::path& folder,
                                const std::filesystem::path& outFile,
                                const std::filesystem::path& errFile) {
    std::wstring commandLine = quotedArgument(program.wstring());
    for (const std::string& arg : args) {
        commandLine += L' ';
        commandLine += quotedArgument(widen(arg));
    }
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto create = [&](const std::filesystem::path& path, DWORD access, DWORD disposition) {
        HANDLE handle =
            CreateFileW(path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inherited, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("cannot open " + path.string());
        }
        return handle;
    };
    HANDLE in = create(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = create(outFile, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = create(errFile, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, folder.wstring().c_str(), &startup, &process);
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) {
        throw std::runtime_error("cannot start " + program.string());
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {static_cast<int>(code), readWholeFile(outFile), readWholeFile(errFile)};
}

#else

inline std::string shellQuoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

// `prelude` is shell text run before the program (a limit, a trap).
inline ProcessResult
runProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
           const std::filesystem::path& folder, const std::filesystem::path& outFile,
           const std::filesystem::path& errFile, const std::string& prelude = "") {
    std::string command =
        "cd " + shellQuoted(folder.string()) + " && " + prelude + " " + shellQuoted(program);
    for (const std::string& arg : args) {
        command += ' ';
        command += shellQuoted(arg);
    }
    command += " >" + shellQuoted(outFile.string()) + " 2>" + shellQuoted(errFile.string()) +
               " </dev/null";
    const int raw = std::system(("sh -c " + shellQuoted(command)).c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readWholeFile(outFile), readWholeFile(errFile)};
}

#endif

} // namespace quorvel::test
