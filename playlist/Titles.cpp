// The titles of a playlist and the clock of their times.
#include "playlist/Titles.h"

#include "engine/Catalogue.h"
#include "platform/AsciiText.h"
#include "playlist/TitleStage.h"
#include "playlist/XmlAttribute.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace quorvel {

namespace {

// Builds title records from a playlist's tag lines and converts title times to nanoseconds in
// integer arithmetic. Titles come in two passes: titlesAsWritten reads the title, TitleSet and
// clip lines, then countListed runs listTitle over a title's own lines with a counting sink, so
// the counts follow the stage's listing rules. playlistTitles does both for the whole playlist,
// while titleStageNumbered counts just the chosen title and then lists it into the caller's
// catalogue and sink. Line indexes in a Title refer to the uncut lines, so any cut must come after
// the titles are read.
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// A field of one or more decimal digits, at most `most` of them; -1 otherwise.
std::int64_t decimalField(std::string_view text, std::size_t most) {
    // The length cap also bounds the value, so the sum below cannot overflow at the caps of 2, 3
    // and 6 digits used here.
    if (text.empty() || text.size() > most) {
        return -1;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// One count of the frame field lasts numerator/denominator seconds.
struct TitleClock {
    // Limits the frame field and turns whole seconds into counts. At 60 a count is slightly longer
    // than 1/60 s, so 00:00:01:00 is 60 counts lasting 1.001 s.
    int framesPerSecond;
    std::int64_t numerator;
    std::int64_t denominator;
};

TitleClock titleClock(std::string_view timeBase) {
    const int rate = timeBaseFramesPerSecond(timeBase);
    // The discs' 60fps is the NTSC field rate: clip lengths match the EVO files only so.
    if (rate == 60) {
        return {rate, 1001, 60000};
    }
    return {rate, 1, rate};
}

// What the title stage lists, counted.
class CountingSink final : public TitleStageSink {
public:
    // Indexed by the TreeRoot enumerator's value, so the enumerators must keep running from 0
    // without gaps.
    std::array<int, kTreeRoots.size()> children{};

    void clearTree() override { children.fill(0); }
    void addRoot(TreeRoot, const std::string&) override {}
    void addChild(TreeRoot root, const std::string&) override {
        ++children[static_cast<std::size_t>(root)];
    }
    void log(const std::string&) override {}
    void setBox(StreamKind, int, const std::string&, bool) override {}
    int count(TreeRoot root) const { return children[static_cast<std::size_t>(root)]; }
};

// "file:///dvddisc/HVDVD_TS/FEATURE_1.MAP" gives "FEATURE_1.EVO"; a name of another kind
// stays as written.
std::string evoOfSource(std::string_view src) {
    const std::size_t slash = src.find_last_of("/\\");
    std::string name(slash == std::string_view::npos ? src : src.substr(slash + 1));
    constexpr std::string_view map = ".MAP";
    // The suffix matches in either letter case while the stem keeps its own: "feature_1.map" gives
    // "feature_1.EVO".
    if (upperAscii(name).ends_with(map)) {
        name.replace(name.size() - map.size(), map.size(), ".EVO");
    }
    return name;
}

} // namespace

int timeBaseFramesPerSecond(std::string_view timeBase) {
    if (timeBase.empty()) {
        return kDefaultFramesPerSecond;
    }
    constexpr std::string_view unit = "FPS";
    const std::string upper = upperAscii(timeBase);
    // The min keeps the subtraction from wrapping when the text is shorter than the unit. "60fps"
    // leaves 2 digits; a bare "fps" leaves none, which decimalField refuses.
    const std::size_t digits = upper.size() - std::min(upper.size(), unit.size());
    const std::int64_t rate = upper.ends_with(unit) ? decimalField(upper.substr(0, digits), 3) : -1;
    // Zero is refused as well, because titleClock uses the rate as a denominator.
    if (rate <= 0) {
        throw PlaylistError("TitleSet timeBase '" + std::string(timeBase) +
                            "' is not a frame rate such as 60fps");
    }
    return static_cast<int>(rate);
}

std::optional<std::int64_t> titleTimeNanoseconds(std::string_view text, std::string_view timeBase) {
    // Taken before the text is looked at, so a bad timeBase raises its error even when the time is
    // malformed too.
    const TitleClock clock = titleClock(timeBase);
    std::array<std::int64_t, 4> fields{};
    std::size_t start = 0;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        // The last field runs to the end of the text, so a further colon lands inside it and fails
        // the digit test.
        const std::size_t colon = k + 1 < fields.size() ? text.find(':', start) : text.size();
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        // The widths are upper limits: "1:2:3:4" reads the same as "01:02:03:04".
        fields[k] = decimalField(text.substr(start, colon - start), k == 0 ? 6 : 2);
        if (fields[k] < 0) {
            return std::nullopt;
        }
        start = colon + 1;
    }
    const auto [hours, minutes, seconds, frames] = fields;
    if (hours > kMostTitleHours || minutes > 59 || seconds > 59 ||
        frames >= clock.framesPerSecond) {
        return std::nullopt;
    }
    const std::int64_t counts =
        ((hours * 60 + minutes) * 60 + seconds) * clock.framesPerSecond + frames;
    // counts * numerator / denominator seconds, with the nanoseconds' factor reduced first
    // so that the product stays in range.
    const std::int64_t common = std::gcd(kNanosecondsPerSecond, clock.denominator);
    const std::int64_t denominator = clock.denominator / common;
    // Adding half the denominator rounds to the nearest. At 60fps the common factor is 20000,
    // leaving a factor of 50000 over 3: one count gives (1 * 1001 * 50000 + 1) / 3 = 16683333 ns.
    return (counts * clock.numerator * (kNanosecondsPerSecond / common) + denominator / 2) /
           denominator;
}

namespace {

// The titles without their counts: what their own title lines, TitleSet and clip lines say.
std::vector<Title> titlesAsWritten(const std::vector<TagLine>& lines) {
    std::vector<Title> titles;
    const TagLine* titleSet = nullptr; // the nearest TitleSet line so far
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!isElement(lines[i])) {
            continue;
        }
        const std::string& text = lines[i].text;
        const std::string upper = upperAscii(text);
        if (contains(upper, "<TITLESET")) {
            titleSet = &lines[i];
        }
        // The blank after the name keeps a "<TITLESET" line from starting a title.
        if (!contains(upper, "<TITLE ")) {
            continue;
        }
        Title title{};
        // This title is not in the vector yet, hence the + 1: a third title without a number
        // becomes 3, whatever numbers the first two carry.
        title.number = hasXmlAttribute(text, "titleNumber")
                           ? integerAttribute(text, "titleNumber", lines[i].fileLine)
                           : static_cast<std::int32_t>(titles.size() + 1);
        title.name = XmlAttributeValue(text, "displayName");
        title.duration = XmlAttributeValue(text, "titleDuration");
        if (titleSet != nullptr) {
            title.timeBase = XmlAttributeValue(titleSet->text, "timeBase");
            title.defaultLanguage = XmlAttributeValue(titleSet->text, "defaultLanguage");
        }
        title.firstLine = i;
        title.endLine = titleEnd(lines, i);
        for (std::size_t k = i; k < title.endLine; ++k) {
            const std::string& line = lines[k].text;
            if (isElement(lines[k]) && contains(upperAscii(line), "<PRIMARYAUDIOVIDEOCLIP ")) {
                title.clips.push_back({evoOfSource(XmlAttributeValue(line, "src")),
                                       XmlAttributeValue(line, "titleTimeBegin"),
                                       XmlAttributeValue(line, "titleTimeEnd"),
                                       XmlAttributeValue(line, "clipTimeBegin")});
            }
        }
        titles.push_back(std::move(title));
    }
    return titles;
}

// Copies the range, so the result stays valid when the caller assigns it back over `lines`. The
// title must have been read from these same lines.
std::vector<TagLine> ownLines(const std::vector<TagLine>& lines, const Title& title) {
    return {lines.begin() + static_cast<std::ptrdiff_t>(title.firstLine),
            lines.begin() + static_cast<std::ptrdiff_t>(title.endLine)};
}

void countListed(const std::vector<TagLine>& own, const AttrLabels& labels, Title& title) {
    Catalogue scratch;
    CountingSink counts;
    // The scratch catalogue takes the marks, leaving the caller's untouched. The playlist title
    // can be empty because the sink counts nodes and ignores their text.
    listTitle(own, labels, {}, scratch, counts);
    title.chapters = counts.count(TreeRoot::Chapter);
    title.streams = counts.count(TreeRoot::Video) + counts.count(TreeRoot::Audio) +
                    counts.count(TreeRoot::Subtitle);
    title.hasVideo = counts.count(TreeRoot::Video) > 0;
}

} // namespace

std::vector<Title> playlistTitles(const std::vector<TagLine>& lines, const AttrLabels& labels) {
    std::vector<Title> titles = titlesAsWritten(lines);
    for (Title& title : titles) {
        countListed(ownLines(lines, title), labels, title);
    }
    return titles;
}

std::optional<Title> titleStageNumbered(std::vector<TagLine>& lines, const AttrLabels& labels,
                                        const std::string& PlaylistTitle, std::int32_t number,
                                        Catalogue& catalogue, TitleStageSink& sink) {
    // The stage's first step, whether or not the title is there.
    std::fill_n(catalogue.VideoStreams.begin(), kListedNumbers, kNoStream);
    std::fill_n(catalogue.AudioStreams.begin(), kListedNumbers, kNoStream);
    std::fill_n(catalogue.SubpictureStreams.begin(), kListedNumbers, kNoStream);
    // Reads each title's number, so a malformed titleNumber on any title raises here, after the
    // marks are reset but with `lines` still whole.
    const std::vector<Title> titles = titlesAsWritten(lines);
    const Title* chosen = titleNumbered(titles, number);
    if (chosen == nullptr) {
        return std::nullopt;
    }
    // A copy, since the counts are filled in below and `titles` ends with this call.
    Title title = *chosen;
    // From here firstLine and endLine still give the title's place in the whole playlist and no
    // longer index `lines`.
    lines = ownLines(lines, title);
    // Counting comes before the real listing, so a malformed stream attribute raises its error
    // before the sink gets a call, though `lines` is already cut.
    countListed(lines, labels, title);
    listTitle(lines, labels, PlaylistTitle, catalogue, sink);
    return title;
}

const Title* titleNumbered(const std::vector<Title>& titles, std::int32_t number) {
    const auto title = std::find_if(titles.begin(), titles.end(),
                                    [number](const Title& t) { return t.number == number; });
    // The pointer refers into the caller's vector and holds only while that vector lives and is
    // not reallocated.
    return title == titles.end() ? nullptr : &*title;
}

} // namespace quorvel
