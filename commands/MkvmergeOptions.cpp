// The mkvmerge option file and the rules it is made from.
#include "commands/MkvmergeOptions.h"

#include "platform/AsciiText.h"
#include "platform/DisplayText.h"
#include "playlist/XmlAttribute.h"

#include <array>
#include <cstdio>

namespace quorvel {

bool mkvmergeReads(StreamType type) {
    switch (type) {
    case StreamType::Mpeg2Video:
    case StreamType::H264Video:
    case StreamType::Vc1Video:
    case StreamType::DD:
    case StreamType::DtsHd:
    case StreamType::DDPlus:
    case StreamType::Mlp:
        return true;
    case StreamType::Lpcm:
    case StreamType::Subpicture:
        return false;
    }
    return false;
}

std::optional<StreamType> catalogueType(StreamKind kind, StreamCode code) {
    const StreamTypeInfo* type = code == kNoStream ? nullptr : typeOfEntry(kind, code);
    return type ? std::optional(type->type) : std::nullopt;
}

std::string playlistLangcode(const std::vector<TagLine>& titleLines, StreamKind kind, int box) {
    const char* tag = kind == StreamKind::Audio        ? "<AUDIO "
                      : kind == StreamKind::Subpicture ? "<SUBTITLE "
                                                       : nullptr;
    if (tag == nullptr) {
        return {};
    }
    // The title stage has read every streamNumber of these lines as an integer already.
    for (const TagLine& line : titleLines) {
        if (upperAscii(line.text).find(tag) != std::string::npos &&
            integerAttribute(line.text, "streamNumber") == box + 1) {
            return XmlAttributeValue(line.text, "langcode");
        }
    }
    return {};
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
        if (!input.language.empty()) {
            words.insert(words.end(), {"--language", "0:" + input.language});
        }
        if (!input.trackName.empty()) {
            words.insert(words.end(), {"--track-name", "0:" + exportedText(input.trackName)});
        }
        if (input.syncMs && *input.syncMs != 0) {
            words.insert(words.end(), {"--sync", "0:" + std::to_string(*input.syncMs)});
        }
        words.push_back(input.file);
    }
    return words;
}

std::string jsonString(std::string_view utf8) {
    std::string text = "\"";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            std::array<char, 8> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\u%04x", static_cast<unsigned>(byte));
            text += escaped.data();
        } else {
            text += c;
        }
    }
    return text + "\"";
}

std::string mkvmergeOptionFile(const MkvmergeJob& job) {
    const std::vector<std::string> words = mkvmergeArguments(job);
    std::string text = "[\n";
    for (std::size_t i = 0; i < words.size(); ++i) {
        text += "  " + jsonString(words[i]) + (i + 1 < words.size() ? ",\n" : "\n");
    }
    return text + "]\n";
}

} // namespace quorvel
