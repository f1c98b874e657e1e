// The title stage of Read XPL: pick the title that plays the chosen EVO file, cut the
// lines down to it, and report its tree, stream labels and boxes to a face.
#pragma once

#include "engine/Catalogue.h"
#include "engine/StreamTypes.h"
#include "playlist/XplReader.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// The roots of the information tree, in the order they are added.
enum class TreeRoot { Info, Video, Audio, Subtitle, Chapter };

inline constexpr std::array<TreeRoot, 5> kTreeRoots{
    TreeRoot::Info, TreeRoot::Video, TreeRoot::Audio, TreeRoot::Subtitle, TreeRoot::Chapter};

// "Info", "Video", "Audio", "Subtitle", "Chapter".
const char* treeRootText(TreeRoot root);

// What the window and the command-line tool do with the stage's results. The calls come
// in the order in which their effects must happen, so that an error part-way leaves
// exactly the effects made before it.
class TitleStageSink {
public:
    virtual ~TitleStageSink() = default;
    // Remove every node of the tree.
    virtual void clearTree() = 0;
    // Add a collapsed root node with this text at the end of the tree.
    virtual void addRoot(TreeRoot root, const std::string& text) = 0;
    // Add a node at the end of the root's children.
    virtual void addChild(TreeRoot root, const std::string& text) = 0;
    // One line in the message log.
    virtual void log(const std::string& line) = 0;
    // Enable the box, check it (its click reaction runs when the mark changes), set its
    // caption to the label and, when setHint, its hint too. kind Video: box 0 only, no
    // hint; Audio and Subpicture: box 0 to 15, with hint.
    virtual void setBox(StreamKind kind, int box, const std::string& label, bool setHint) = 0;
};

// What Read XPL reports beside the title stage's results.
class ReadXplFace : public TitleStageSink {
public:
    // The reading of the playlist begins.
    virtual void readingStarted() {}
    // After each chunk read: "65536/200000 bytes".
    virtual void readProgress(const std::string& text) { (void)text; }
    // The whole playlist's tag lines, once read, before the title stage cuts them down.
    virtual void playlistRead(const std::vector<TagLine>& lines) { (void)lines; }
    // The tag lines as the command leaves them, once, however it ends: complete after a
    // normal end (cut down to the title when one plays the EVO file), as far as they were
    // read when an error ends it.
    virtual void tagLinesRead(const std::vector<TagLine>& lines, bool complete) {
        (void)lines;
        (void)complete;
    }
};

// Marks the stage leaves in the first 16 entries of each catalogue table.
inline constexpr StreamCode kNumberListed = 1;
inline constexpr int kListedNumbers = 16;

// Whether the line names the EVO file's stem (exact case; an empty stem matches nothing):
// an element's line only, so a comment that mentions the file chooses no title.
bool namesStem(const TagLine& line, const std::string& EvoStem);

// The title stage. Sets the first 16 entries of VideoStreams, AudioStreams and
// SubpictureStreams to -1 (later entries are not touched), then looks for the first line
// that names EvoStem. Without one, or when it is the first line, it returns false with the
// lines kept and no call to the sink. Otherwise it cuts `lines` down to the title (from the
// nearest element line holding "<TITLE " above the anchor to the first later closing tag
// holding "</TITLE"), clears the tree, adds the five roots and lists the title's names,
// streams and chapters, and returns true. Only element lines are listed.
//
// Numbers the tables have no room for pass over the stream line as if it were not there:
// a track or streamNumber outside 1 to 16 is skipped before mediaAttr is read (so a bad
// mediaAttr on it raises nothing), and a mediaAttr outside 1 to 8 gives no node, log line
// or box and leaves the number's mark at -1, so a later line of that number can list it.
// The other tests of the same line (title, chapter) still run.
//
// A track, streamNumber or mediaAttr that is missing or not an integer raises
// PlaylistError naming the line of the file and the attribute; the sink then holds the effects of
// the lines before it. mediaAttr is read only for a number not listed yet, after its mark has been
// set.
// Where the title stage cuts the lines for EvoStem: the nearest "<TITLE " element line above
// the first element line that names it (the first line when none is above). Nothing when no
// line but the first names it, or the stem is empty.
std::optional<std::size_t> stagedTitleStart(const std::vector<TagLine>& lines,
                                            const std::string& EvoStem);

bool titleStage(std::vector<TagLine>& lines, const AttrLabels& labels,
                const std::string& PlaylistTitle, const std::string& EvoStem, Catalogue& catalogue,
                TitleStageSink& sink);

// The title stage over a title whose lines are given already cut (from its title line to
// its closing line): sets the first 16 entries of the three catalogue tables to -1, clears
// the tree, adds the five roots and lists the title's names, streams and chapters, as
// titleStage does after its cut.
//
// Real discs leave out attributes: a stream line without mediaAttr is labelled with an
// empty codec part (".stream.00.English"); an Audio or Subtitle line without streamNumber
// names no stream of the EVO file (a text subtitle, substitute audio) and is listed only in
// the tree, as what it is ("Advanced subtitle, track 1"), once, with no log line and no box.
// A mediaAttr or streamNumber that is present but not an integer still raises PlaylistError.
void listTitle(const std::vector<TagLine>& titleLines, const AttrLabels& labels,
               const std::string& PlaylistTitle, Catalogue& catalogue, TitleStageSink& sink);

// The end (exclusive) of the title whose title line is lines[first]: one past the first
// later closing tag holding "</TITLE", or the end of the lines.
std::size_t titleEnd(const std::vector<TagLine>& lines, std::size_t first);

// One root of the tree with its children.
struct TreeNode {
    std::string text;
    std::vector<std::string> children;
    bool operator==(const TreeNode&) const = default;
};

// One box that the stage enabled, checked and labelled.
struct BoxSetting {
    StreamKind kind;
    int box;
    std::string label;
    bool setHint;
    bool operator==(const BoxSetting&) const = default;
};

// A face that keeps what it is told: the tree as data, the log lines and the boxes, each in
// the order of the calls, and what Read XPL hands over. The command-line tool prints it;
// tests compare it.
class RecordingSink : public ReadXplFace {
public:
    std::vector<TreeNode> tree;
    std::vector<std::string> logLines;
    std::vector<BoxSetting> boxes;
    std::vector<std::string> progressTexts;
    std::vector<TagLine> tagLines;
    bool tagLinesComplete = false;

    void clearTree() override;
    void addRoot(TreeRoot root, const std::string& text) override;
    void addChild(TreeRoot root, const std::string& text) override;
    void log(const std::string& line) override;
    void setBox(StreamKind kind, int box, const std::string& label, bool setHint) override;
    void readProgress(const std::string& text) override { progressTexts.push_back(text); }
    void tagLinesRead(const std::vector<TagLine>& lines, bool complete) override {
        tagLines = lines;
        tagLinesComplete = complete;
    }

private:
    // Index into `tree` of each root, -1 until it is added.
    std::array<int, kTreeRoots.size()> rootIndex_{-1, -1, -1, -1, -1};
};

} // namespace quorvel
