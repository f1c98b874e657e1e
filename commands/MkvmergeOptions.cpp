// The mkvmerge option file and the rules it is made from.
#include "commands/MkvmergeOptions.h"

#include "platform/AsciiText.h"
#include "platform/DisplayText.h"
#include "playlist/XmlAttribute.h"

#include <nlohmann/json.hpp>

namespace quorvel {

// The tag is looked for in an upper-cased copy of the line, while the attributes are read from the
// line as written, so <audio matches and the value keeps its own case. The first line that matches
// the box decides: if it lacks the attribute, the result is empty and later lines are not tried.
std::string playlistTrackAttribute(const std::vector<TagLine>& titleLines, StreamKind kind, int box,
                                   std::string_view attribute) {
    const char* tag = kind == StreamKind::Audio        ? "<AUDIO "
                      : kind == StreamKind::Subpicture ? "<SUBTITLE "
                                                       : nullptr;
    if (tag == nullptr) {
        return {};
    }
    // The title stage has read every streamNumber of these lines as an integer already; a
    // line without one (a text subtitle, substitute audio) names no stream of the file.
    for (const TagLine& line : titleLines) {
        // The space that ends the tag keeps a longer element name from matching. The test for an
        // empty streamNumber must come before integerAttribute, so that a line without one is
        // never read as a number. Boxes count from 0 and streamNumber from 1: box 0 takes
        // streamNumber="1".
        if (isElement(line) && upperAscii(line.text).find(tag) != std::string::npos &&
            !XmlAttributeValue(line.text, "streamNumber").empty() &&
            integerAttribute(line.text, "streamNumber") == box + 1) {
            return XmlAttributeValue(line.text, attribute);
        }
    }
    return {};
}

std::string playlistLangcode(const std::vector<TagLine>& titleLines, StreamKind kind, int box) {
    return playlistTrackAttribute(titleLines, kind, box, "langcode");
}

std::vector<std::string> mkvmergeArguments(const MkvmergeJob& job) {
    std::vector<std::string> words{"-o", job.output};
    if (!job.title.empty()) {
        words.insert(words.end(), {"--title", exportedText(job.title)});
    }
    if (!job.chapters.empty()) {
        words.insert(words.end(), {"--chapters", job.chapters});
    }
    for (const MkvmergeInput& input : job.inputs) {
        // mkvmerge applies track options to the file named after them, so they go before the first
        // part and are not repeated for appended ones.
        if (!input.language.empty()) {
            words.insert(words.end(), {"--language", "0:" + input.language});
        }
        if (!input.trackName.empty()) {
            words.insert(words.end(), {"--track-name", "0:" + exportedText(input.trackName)});
        }
        if (input.forced) {
            words.insert(words.end(), {"--forced-display-flag", "0:1"});
        }
        // Three cases: true writes "0:1", false writes "0:0", and an unset flag writes nothing.
        if (input.defaultTrack) {
            words.insert(words.end(),
                         {"--default-track-flag", *input.defaultTrack ? "0:1" : "0:0"});
        }
        for (std::size_t k = 0; k < input.parts.size(); ++k) {
            const MkvmergePart& part = input.parts[k];
            if (k > 0) {
                words.push_back("+"); // appended: its times follow on from the part before
            }
            if (part.syncMs && *part.syncMs != 0) {
                words.insert(words.end(), {"--sync", "0:" + std::to_string(*part.syncMs)});
            }
            words.push_back(part.file);
        }
    }
    return words;
}

std::string mkvmergeOptionFile(const MkvmergeJob& job) {
    return nlohmann::json(mkvmergeArguments(job)).dump(2) + "\n";
}

} // namespace quorvel
