// The playlist reader and the title stage over any bytes, read whole and read in pieces cut
// where the fuzzer chooses: lines, title, labels, the staged tree, boxes and marks, and any
// error must be the same, and the same again for the input's text in UTF-16. No label the stage
// gives a box may name an output file outside the output folder. Every title's listing, clip and
// chapter times and exported texts are worked out too: none may fault, and every exported text is
// UTF-8.
#include "commands/DemuxJob.h"
#include "commands/SourcePaths.h"
#include "fuzz/FuzzInput.h"
#include "platform/DisplayText.h"
#include "playlist/Chapters.h"
#include "playlist/TitleStage.h"
#include "playlist/Titles.h"
#include "playlist/XmlAttribute.h"
#include "playlist/XplReader.h"
#include "tests/support/Utf16Text.h"

#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace quorvel;

// The stem of the sample disc's feature, which the seeds' titles name.
constexpr const char* kEvoStem = "FEATURE_1";

struct Outcome {
    std::vector<TagLine> lines;
    std::string PlaylistTitle;
    AttrLabels labels;
    std::optional<std::string> readError;
    bool staged = false;
    std::vector<TreeNode> tree;
    std::vector<std::string> logLines;
    std::vector<BoxSetting> boxes;
    Catalogue catalogue;
    std::optional<std::string> stageError;

    bool operator==(const Outcome& other) const {
        return lines == other.lines && PlaylistTitle == other.PlaylistTitle &&
               labels.VideoAttrLabels == other.labels.VideoAttrLabels &&
               labels.AudioAttrLabels == other.labels.AudioAttrLabels &&
               labels.SubpictureAttrLabels == other.labels.SubpictureAttrLabels &&
               readError == other.readError && staged == other.staged && tree == other.tree &&
               logLines == other.logLines && boxes == other.boxes &&
               catalogue.VideoStreams == other.catalogue.VideoStreams &&
               catalogue.AudioStreams == other.catalogue.AudioStreams &&
               catalogue.SubpictureStreams == other.catalogue.SubpictureStreams &&
               stageError == other.stageError;
    }
};

Outcome readAndStage(const std::vector<std::span<const std::uint8_t>>& pieces) {
    Outcome outcome;
    XplReader reader(outcome.lines, outcome.labels, outcome.PlaylistTitle);
    try {
        for (const auto piece : pieces) {
            // A buffer of its own per piece, so that a read past a piece's end is caught.
            const std::vector<std::uint8_t> chunk(piece.begin(), piece.end());
            reader.feed(chunk.data(), chunk.size());
        }
    } catch (const PlaylistError& error) {
        outcome.readError = error.what();
        return outcome; // Read XPL stops before its title stage
    }
    RecordingSink sink;
    try {
        outcome.staged = titleStage(outcome.lines, outcome.labels, outcome.PlaylistTitle, kEvoStem,
                                    outcome.catalogue, sink);
    } catch (const PlaylistError& error) {
        outcome.stageError = error.what();
    }
    outcome.tree = sink.tree;
    outcome.logLines = sink.logLines;
    outcome.boxes = sink.boxes;
    return outcome;
}

// The name composed for a box's label stays a file name inside the output folder, for
// either kind of path, within the file systems' length, and UTF-8 when the label is.
void checkOutputName(const std::string& label, PathSyntax syntax) {
    const std::string folder = std::string("out") + syntax.native;
    for (const bool continues : {false, true}) {
        const std::string name =
            outputName(outputPrefix("out", kEvoStem, continues, syntax), label, "mpa", syntax);
        if (name.compare(0, folder.size(), folder) != 0 ||
            name.find_first_of(syntax.separators, folder.size()) != std::string::npos ||
            name.find('\0') != std::string::npos ||
            fileNamePart(name, syntax).size() > kFileNameLimit ||
            (isValidUtf8(label) && !isValidUtf8(name))) {
            std::abort();
        }
    }
}

void checkExported(const std::string& bytes) {
    if (!isValidUtf8(exportedText(bytes))) {
        std::abort();
    }
}

// The titles of the playlist, their times at their clock and their exported texts.
void workOutTitles(std::span<const std::uint8_t> bytes) {
    std::vector<TagLine> lines;
    AttrLabels labels;
    std::string PlaylistTitle;
    std::vector<Title> titles;
    try {
        XplReader reader(lines, labels, PlaylistTitle);
        reader.feed(bytes.data(), bytes.size());
        titles = playlistTitles(lines, labels);
    } catch (const PlaylistError&) {
        return; // the listing stops as Read XPL does
    }
    checkExported(PlaylistTitle);
    for (const Title& title : titles) {
        checkExported(title.name);
        try {
            for (const TitleClip& clip : title.clips) {
                checkExported(clip.evo);
                (void)titleTimeNanoseconds(clip.titleTimeBegin, title.timeBase);
                (void)titleTimeNanoseconds(clip.titleTimeEnd, title.timeBase);
            }
            const std::vector<TagLine> own(
                lines.begin() + static_cast<std::ptrdiff_t>(title.firstLine),
                lines.begin() + static_cast<std::ptrdiff_t>(title.endLine));
            const std::vector<Chapter> chapters = titleChapters(own, title.timeBase);
            (void)chaptersText(chapters, ChapterFormat::MatroskaXml, "und");
            if (!isValidUtf8(chaptersText(chapters, ChapterFormat::Ogm, "und"))) {
                std::abort();
            }
        } catch (const PlaylistError&) {
            // a timeBase or chapter time that is not one: the chapter export's error
        }
    }
}

// A UTF-8 input that the reader takes byte for byte (it opens with no 16-bit "<?") reads the
// same from its UTF-16 form.
void checkUtf16Form(std::span<const std::uint8_t> bytes, const Outcome& whole) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!isValidUtf8(text) || text.starts_with(std::string_view("<\0?\0", 4)) ||
        text.starts_with(std::string_view("\0<\0?", 4))) {
        return;
    }
    const std::string form = test::utf16Text(text, false, true);
    const auto* formBytes = reinterpret_cast<const std::uint8_t*>(form.data());
    if (!(readAndStage({std::span(formBytes, form.size())}) == whole)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::CutInput input = fuzz::cutInput(data, size);
    const Outcome whole = readAndStage({input.bytes});
    const Outcome cut = readAndStage(input.pieces());
    if (!(cut == whole)) {
        std::abort();
    }
    checkUtf16Form(input.bytes, whole);
    for (const BoxSetting& box : whole.boxes) {
        checkOutputName(box.label, PathSyntax::posix());
        checkOutputName(box.label, PathSyntax::windows());
        checkExported(box.label);
    }
    workOutTitles(input.bytes);
    return 0;
}
