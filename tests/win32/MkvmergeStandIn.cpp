// A stand-in for mkvmerge.exe in the window's tests: it reads the option file as mkvmerge
// does in GUI mode, checks its inputs, reports progress slowly and writes a listing of the
// inputs and their track options in place of the film.
//
// Usage: mkvmerge --gui-mode @OPTIONS.json
// The -o file gets one line per track: its words as the option file gives them (its options
// and values, its file, and each part appended by "+" with its own options and file), separated
// by tabs. Exit status 0 when done, 2 with a "#GUI#error" line otherwise.
#include "platform/WindowsText.h"

#include <nlohmann/json.hpp>

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kProgressSteps = 10;
// Long enough for the driver to read the status panels a few times while mkvmerge runs.
constexpr DWORD kStepMilliseconds = 150;

int fail(const std::string& why) {
    std::printf("#GUI#error %s\n", why.c_str());
    std::fflush(stdout);
    return 2;
}

// A file that mkvmerge would read: it has to be there and hold something.
bool usable(const std::string& file) {
    std::error_code error;
    const fs::path path(quorvel::widen(file));
    return fs::is_regular_file(path, error) && fs::file_size(path, error) > 0 && !error;
}

int run(const std::vector<std::wstring>& arguments) {
    if (arguments.size() != 3 || arguments[1] != L"--gui-mode" || arguments[2].empty() ||
        arguments[2][0] != L'@') {
        return fail("usage: mkvmerge --gui-mode @OPTIONS.json");
    }
    const fs::path optionFile(arguments[2].substr(1));
    std::ifstream in(optionFile, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (!in || !parsed.is_array()) {
        return fail("the option file is not a JSON array: " +
                    quorvel::narrow(arguments[2].data() + 1, arguments[2].size() - 1));
    }
    std::vector<std::string> words;
    for (const nlohmann::json& word : parsed) {
        if (!word.is_string()) {
            return fail("a word of the option file is not a string");
        }
        words.push_back(word.get<std::string>());
    }

    // Every option takes one value; the options before a file belong to its track, and a file
    // after "+" is appended to the track before it.
    std::string output;
    std::vector<std::string> tracks;
    std::string pending;
    bool appending = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "+") {
            if (tracks.empty() || appending || !pending.empty()) {
                return fail("\"+\" follows no file");
            }
            tracks.back() += "\t+";
            appending = true;
            continue;
        }
        if (!word.starts_with("-")) {
            if (!usable(word)) {
                return fail("input " + word + " is missing or empty");
            }
            if (appending) {
                tracks.back() += pending + "\t" + word;
            } else {
                tracks.push_back(pending.empty() ? word : pending.substr(1) + "\t" + word);
            }
            pending.clear();
            appending = false;
            continue;
        }
        if (i + 1 == words.size()) {
            return fail("option " + word + " has no value");
        }
        const std::string& value = words[++i];
        if (word == "-o") {
            output = value;
        } else if (word == "--chapters") {
            if (!usable(value)) {
                return fail("chapters " + value + " are missing or empty");
            }
        } else if (word != "--title") {
            pending += "\t" + word + "\t" + value;
        }
    }
    if (output.empty() || tracks.empty() || appending || !pending.empty()) {
        return fail("no -o file, no input, or options after the last file");
    }
    std::string listing;
    for (const std::string& track : tracks) {
        listing += track + "\n";
    }

    for (int step = 0; step <= kProgressSteps; ++step) {
        std::printf("#GUI#progress %d%%\n", step * 100 / kProgressSteps);
        std::fflush(stdout);
        Sleep(kStepMilliseconds);
    }
    // No folder is made here: the film's folder is the caller's to make.
    std::ofstream film(fs::path(quorvel::widen(output)), std::ios::binary);
    film << listing;
    film.close();
    if (!film) {
        return fail("cannot write " + output);
    }
    return 0;
}

} // namespace

int main() {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) {
        return fail("cannot read the command line");
    }
    const std::vector<std::wstring> arguments(words, words + count);
    LocalFree(words);
    return run(arguments);
}
