// The title stage of Read XPL and the sink that records it.
#include "playlist/TitleStage.h"

#include "playlist/XmlAttribute.h"

#include <algorithm>
#include <set>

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
    const char* elementText; // what a line of this kind that names no stream is
};

// The elements that hold Audio or Subtitle lines naming no stream of the EVO file.
struct NoStreamContainer {
    std::string_view openingTag; // upper-cased
    const char* text;
};
constexpr std::array<NoStreamContainer, 2> kNoStreamContainers{{
    {"<ADVANCEDSUBTITLESEGMENT", "Advanced subtitle"},
    {"<SUBSTITUTEAUDIOCLIP", "Substitute audio"},
}};

// The no-stream container the scan is in: set at its opening line, left at the first line
// no deeper than it (its closing line).
struct ContainerState {
    const char* text = nullptr;
    std::int64_t indent = 0;

    void enter(const TagLine& line, const std::string& upper) {
        if (text != nullptr && line.indent <= indent) {
            text = nullptr;
        }
        if (line.text.ends_with("/>")) {
            return; // an empty element holds nothing
        }
        for (const NoStreamContainer& container : kNoStreamContainers) {
            if (contains(upper, container.openingTag)) {
                text = container.text;
                indent = line.indent;
            }
        }
    }
};

// A video, audio or subtitle line: listed at the first line of its number only.
template <std::size_t N>
void listStream(const TagLine& tagLine, const StreamLineKind& what,
                std::array<StreamCode, N>& marks, const AttrLabelTable& attrLabels,
                TitleStageSink& sink) {
    const std::string& line = tagLine.text;
    const std::int32_t n = integerAttribute(line, what.numberName, tagLine.fileLine);
    StreamCode* mark = markOf(marks, n);
    if (mark == nullptr || *mark != kNoStream) {
        return;
    }
    *mark = kNumberListed;
    static const std::string kNoCodec;
    const std::string* attrLabel = &kNoCodec; // real discs may leave mediaAttr out
    if (hasXmlAttribute(line, "mediaAttr")) {
        attrLabel = labelOf(attrLabels, integerAttribute(line, "mediaAttr", tagLine.fileLine));
    }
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

// An Audio or Subtitle line: a stream of the EVO file when it has a streamNumber, otherwise
// a tree entry of its own, listed once.
template <std::size_t N>
void listAudioOrSubtitle(const TagLine& tagLine, const StreamLineKind& what,
                         const ContainerState& container, std::array<StreamCode, N>& marks,
                         const AttrLabelTable& attrLabels, std::set<std::string>& listedTexts,
                         TitleStageSink& sink) {
    const std::string& line = tagLine.text;
    if (hasXmlAttribute(line, what.numberName)) {
        listStream(tagLine, what, marks, attrLabels, sink);
        return;
    }
    std::string text = container.text != nullptr ? container.text : what.elementText;
    if (const std::string track = XmlAttributeValue(line, "track"); !track.empty()) {
        text += ", track " + track;
    }
    if (listedTexts.insert(text).second) {
        sink.addChild(what.root, text);
    }
}

} // namespace

bool namesStem(const TagLine& line, const std::string& EvoStem) {
    // A stem may begin with blanks, so it is looked for in the line as shown.
    return !EvoStem.empty() && isElement(line) && contains(shownTagLine(line), EvoStem);
}

const char* treeRootText(TreeRoot root) {
    static constexpr std::array<const char*, kTreeRoots.size()> texts{"Info", "Video", "Audio",
                                                                      "Subtitle", "Chapter"};
    return texts[static_cast<std::size_t>(root)];
}

std::optional<std::size_t> stagedTitleStart(const std::vector<TagLine>& lines,
                                            const std::string& EvoStem) {
    const auto anchor = std::find_if(lines.begin(), lines.end(),
                                     [&](const TagLine& line) { return namesStem(line, EvoStem); });
    if (anchor == lines.end() || anchor == lines.begin()) {
        return std::nullopt;
    }
    // The anchor line itself is not a candidate: the search starts one line above it.
    for (auto line = anchor; line != lines.begin();) {
        --line;
        if (isElement(*line) && contains(upperAscii(line->text), "<TITLE ")) {
            return static_cast<std::size_t>(line - lines.begin());
        }
    }
    return 0;
}

bool titleStage(std::vector<TagLine>& lines, const AttrLabels& labels,
                const std::string& PlaylistTitle, const std::string& EvoStem, Catalogue& catalogue,
                TitleStageSink& sink) {
    unlistFirstNumbers(catalogue.VideoStreams);
    unlistFirstNumbers(catalogue.AudioStreams);
    unlistFirstNumbers(catalogue.SubpictureStreams);

    const std::optional<std::size_t> first = stagedTitleStart(lines, EvoStem);
    if (!first) {
        return false;
    }
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(*first));
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(titleEnd(lines, 0)), lines.end());
    listTitle(lines, labels, PlaylistTitle, catalogue, sink);
    return true;
}

std::size_t titleEnd(const std::vector<TagLine>& lines, std::size_t first) {
    // "</TITLE" has no blank, so </TitleSet> and the like end the title too.
    for (std::size_t i = first + 1; i < lines.size(); ++i) {
        if (isEndTag(lines[i]) && contains(upperAscii(lines[i].text), "</TITLE")) {
            return i + 1;
        }
    }
    return lines.size();
}

void listTitle(const std::vector<TagLine>& titleLines, const AttrLabels& labels,
               const std::string& PlaylistTitle, Catalogue& catalogue, TitleStageSink& sink) {
    unlistFirstNumbers(catalogue.VideoStreams);
    unlistFirstNumbers(catalogue.AudioStreams);
    unlistFirstNumbers(catalogue.SubpictureStreams);
    sink.clearTree();
    for (const TreeRoot root : kTreeRoots) {
        sink.addRoot(root, treeRootText(root));
    }
    if (!PlaylistTitle.empty()) {
        sink.addChild(TreeRoot::Info, "Title: " + PlaylistTitle);
    }

    static constexpr StreamLineKind video{StreamKind::Video, "track", TreeRoot::Video, "Video"};
    static constexpr StreamLineKind audio{StreamKind::Audio, "streamNumber", TreeRoot::Audio,
                                          "Audio"};
    static constexpr StreamLineKind subtitle{StreamKind::Subpicture, "streamNumber",
                                             TreeRoot::Subtitle, "Subtitle"};
    ContainerState container;
    std::set<std::string> listedTexts;
    // The names looked for begin with "<" and the attributes' names with a letter: the
    // tag's own text answers as the indented line would. Only elements are listed; a
    // closing tag still ends a container, and the rest (comments and what they hold) is
    // passed over.
    for (const TagLine& tagLine : titleLines) {
        if (tagLine.kind == TagKind::Other) {
            continue;
        }
        const std::string& line = tagLine.text;
        const std::string upper = upperAscii(line);
        container.enter(tagLine, upper);
        if (!isElement(tagLine)) {
            continue;
        }
        if (contains(upper, "<TITLE ")) {
            sink.addChild(TreeRoot::Info, "Name: " + XmlAttributeValue(line, "displayName"));
            sink.addChild(TreeRoot::Info, "Duration: " + XmlAttributeValue(line, "titleDuration"));
        }
        if (contains(upper, "<VIDEO ")) {
            listStream(tagLine, video, catalogue.VideoStreams, labels.VideoAttrLabels, sink);
        }
        if (contains(upper, "<AUDIO ")) {
            listAudioOrSubtitle(tagLine, audio, container, catalogue.AudioStreams,
                                labels.AudioAttrLabels, listedTexts, sink);
        }
        if (contains(upper, "<SUBTITLE ")) {
            listAudioOrSubtitle(tagLine, subtitle, container, catalogue.SubpictureStreams,
                                labels.SubpictureAttrLabels, listedTexts, sink);
        }
        if (contains(upper, "<CHAPTER ")) {
            sink.addChild(TreeRoot::Chapter, XmlAttributeValue(line, "titleTimeBegin") + ": " +
                                                 XmlAttributeValue(line, "displayName"));
        }
    }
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
