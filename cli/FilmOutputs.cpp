// The chapter file of quorvel-cli.
#include "cli/FilmOutputs.h"

#include "cli/Commands.h"
#include "platform/FileStreams.h"
#include "playlist/Languages.h"

#include <iostream>

namespace quorvel::cli {

ChapterFormat parseChapterFormat(const std::string& name) {
    const auto format = chapterFormatNamed(name);
    if (!format) {
        throw UsageError("'" + name + "' is no chapter format (xml, ogm)");
    }
    return *format;
}

void writeChapterFile(const TitleRead& title, const std::string& path, ChapterFormat format) {
    if (path.empty()) {
        return;
    }
    const std::vector<Chapter> chapters = titleChapters(title.lines, title.timeBase);
    if (chapters.empty()) {
        std::cerr << "quorvel-cli: warning: the title has no chapters; " << path
                  << " is not written\n";
        return;
    }
    writeTextFile(path, chaptersText(chapters, format, iso639Language(title.defaultLanguage)));
}

void writeTextFile(const std::string& path, const std::string& text) {
    OutputFile file(path);
    file.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    file.flush();
}

} // namespace quorvel::cli
