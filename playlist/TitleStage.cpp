// The title stage of Read XPL and the sink that records it.
#include "playlist/TitleStage.h"

#include "playlist/XmlAttribute.h"

#include <algorithm>

namespace quorvel {

namespace {

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

template <std::size_t N> StreamCode* markOf(std::array<StreamCode, N>& table, std::int32_t n) {
    static_assert(N >= kListedNumbers);
    return n >= 1 && n <= kListedNumbers ? &table[static_cast<std::size_t>(n - 1)] : nullptr;
}

const std::string* labelOf(const AttrLabelTable& table, std::int32_t m) {
    return m >= 1 && m <= kAttrLabelEntries ? &table[static_cast<std::size_t>(m - 1)] : nullptr;
}

template <std::size_t N> void unlistFirstNumbers(std::array<StreamCode, N>& table) {
    std::fill_n(table.begin(), kListedNumbers, kNoStream);
}

struct StreamLineKind {
    StreamKind kind;
    const char* numberName;
    TreeRoot root;
};

// A video, audio or subtitle line: listed at the first line of its number only.
template <std::size_t N>
void listStream(const std::string& line, const StreamLineKind& what,
                std::array<StreamCode, N>& marks, const AttrLabelTable& attrLabels,
                TitleStageSink& sink) {
    const std::int32_t n = integerAttribute(line, what.numberName);
    StreamCode* mark = markOf(marks, n);
    if (mark == nullptr || *mark != kNoStream) {
        return;
    }
    *mark = kNumberListed;
    const std::string* attrLabel = labelOf(attrLabels, integerAttribute(line, "mediaAttr"));
    if (attrLabel == nullptr) {
        *mark = kNoStream;
        return;
    }
    const int box = n - 1;
    std::string label = *attrLabel + ".stream." + boxNumber(what.kind, box);
    if (what.kind != StreamKind::Video) {
        label += '.';
        label += XmlAttributeValue(line, "description");
    }
    sink.addChild(what.root, label);
    sink.log(label + " found!");
    if (what.kind != StreamKind::Video) {
        sink.setBox(what.kind, box, label, true);
    } else if (box == 0) {
        // Only the first video box is ever labelled from the playlist.
        sink.setBox(StreamKind::Video, 0, label, false);
    }
}

} // namespace

const char* treeRootText(TreeRoot root) {
    static constexpr std::array<const char*, kTreeRoots.size()> texts{"Info", "Video", "Audio",
                                                                      "Subtitle", "Chapter"};
    return texts[static_cast<std::size_t>(root)];
}

bool titleStage(std::vector<TagLine>& lines, const AttrLabels& labels,
                const std::string& PlaylistTitle, const std::string& EvoStem, Catalogue& catalogue,
                TitleStageSink& sink) {
    unlistFirstNumbers(catalogue.VideoStreams);
    unlistFirstNumbers(catalogue.AudioStreams);
    unlistFirstNumbers(catalogue.SubpictureStreams);

    if (EvoStem.empty()) {
        return false;
    }
    // A stem may begin with blanks, so it is looked for in the line as shown.
    const auto anchor = std::find_if(lines.begin(), lines.end(), [&](const TagLine& line) {
        return contains(shownTagLine(line), EvoStem);
    });
    if (anchor == lines.end() || anchor == lines.begin()) {
        return false;
    }

    // The anchor line itself is not a candidate: the search starts one line above it.
    for (auto line = anchor; line != lines.begin();) {
        --line;
        if (contains(upperAscii(line->text), "<TITLE ")) {
            lines.erase(lines.begin(), line);
            break;
        }
    }
    // "</TITLE" has no blank, so </TitleSet> and the like end the title too.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (contains(upperAscii(lines[i].text), "</TITLE")) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end());
            break;
        }
    }

    sink.clearTree();
    for (const TreeRoot root : kTreeRoots) {
        sink.addRoot(root, treeRootText(root));
    }
    if (!PlaylistTitle.empty()) {
        sink.addChild(TreeRoot::Info, "Title: " + PlaylistTitle);
    }

    static constexpr StreamLineKind video{StreamKind::Video, "track", TreeRoot::Video};
    static constexpr StreamLineKind audio{StreamKind::Audio, "streamNumber", TreeRoot::Audio};
    static constexpr StreamLineKind subtitle{StreamKind::Subpicture, "streamNumber",
                                             TreeRoot::Subtitle};
    // The names looked for begin with "<" and the attributes' names with a letter: the
    // tag's own text answers as the indented line would.
    for (const TagLine& tagLine : lines) {
        const std::string& line = tagLine.text;
        const std::string upper = upperAscii(line);
        if (contains(upper, "<TITLE ")) {
            sink.addChild(TreeRoot::Info, "Name: " + XmlAttributeValue(line, "displayName"));
            sink.addChild(TreeRoot::Info, "Duration: " + XmlAttributeValue(line, "titleDuration"));
        }
        if (contains(upper, "<VIDEO ")) {
            listStream(line, video, catalogue.VideoStreams, labels.VideoAttrLabels, sink);
        }
        if (contains(upper, "<AUDIO ")) {
            listStream(line, audio, catalogue.AudioStreams, labels.AudioAttrLabels, sink);
        }
        if (contains(upper, "<SUBTITLE ")) {
            listStream(line, subtitle, catalogue.SubpictureStreams, labels.SubpictureAttrLabels,
                       sink);
        }
        if (contains(upper, "<CHAPTER ")) {
            sink.addChild(TreeRoot::Chapter, XmlAttributeValue(line, "titleTimeBegin") + ": " +
                                                 XmlAttributeValue(line, "displayName"));
        }
    }
    return true;
}

void RecordingSink::clearTree() {
    tree.clear();
    rootIndex_.fill(-1);
}

void RecordingSink::addRoot(TreeRoot root, const std::string& text) {
    rootIndex_[static_cast<std::size_t>(root)] = static_cast<int>(tree.size());
    tree.push_back({text, {}});
}

void RecordingSink::addChild(TreeRoot root, const std::string& text) {
    const int index = rootIndex_[static_cast<std::size_t>(root)];
    if (index >= 0) {
        tree[static_cast<std::size_t>(index)].children.push_back(text);
    }
}

void RecordingSink::log(const std::string& line) {
    logLines.push_back(line);
}

void RecordingSink::setBox(StreamKind kind, int box, const std::string& label, bool setHint) {
    boxes.push_back({kind, box, label, setHint});
}

} // namespace quorvel
