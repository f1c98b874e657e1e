// The seam check of a title demux where clips lack a stream, overlap, or carry no title time;
// the times are worked out by hand at 50fps, where a count is 1/50 s.
#include "commands/TitleDemux.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

constexpr std::uint64_t kSecond = 90000;

// A stream in one clip: its first PTS and how long it runs, in 90 kHz ticks.
struct Span {
    std::uint64_t first;
    std::uint64_t length;
};

OutputPartTimes partOf(std::optional<Span> span) {
    OutputPartTimes part;
    if (span) {
        part.times.add(span->first);
        part.times.add(span->first + span->length);
    }
    return part;
}

DemuxOutput output(BoxId box, const std::string& caption,
                   const std::vector<std::optional<Span>>& spans) {
    DemuxOutput result;
    result.box = box;
    result.caption = caption;
    for (const auto& span : spans) {
        result.parts.push_back(partOf(span));
    }
    return result;
}

Title titleOf(const std::vector<std::string>& begins) {
    Title title{};
    title.number = 1;
    title.timeBase = "50fps";
    for (std::size_t k = 0; k < begins.size(); ++k) {
        title.clips.push_back(
            {std::string(1, static_cast<char>('A' + k)) + ".EVO", begins[k], "", "00:00:00:00"});
    }
    return title;
}

TEST(TitleSeamTest, StreamsAreComparedWherePlaylistAndClipsDisagree) {
    const BoxId video{StreamKind::Video, 0};
    const BoxId audio{StreamKind::Audio, 0};
    const BoxId subpicture{StreamKind::Subpicture, 0};
    // Each clip's video starts at PTS 1 s and runs 9.96 s; the clips begin 10 s apart.
    const Span clipVideo{kSecond, 9 * kSecond + 86400};
    const struct {
        const char* what;
        std::vector<std::string> begins;
        std::vector<DemuxOutput> outputs;
        std::vector<std::string> warnings;
    } cases[] = {
        {"clips that play on",
         {"00:00:00:00", "00:00:10:00", "00:00:20:00"},
         {output(video, "VC-1.stream.0", {clipVideo, clipVideo, clipVideo}),
          output(audio, "DD.stream.00",
                 {Span{kSecond + 9000, 9 * kSecond}, Span{kSecond, 9 * kSecond + 81000},
                  Span{kSecond + 9000, 9 * kSecond}})},
         {}},
        // The audio of B lasts 1 s of its 10: C's audio starts 9 s after it ends.
        {"a clip whose stream ends early",
         {"00:00:00:00", "00:00:10:00", "00:00:20:00"},
         {output(audio, "DD.stream.00",
                 {Span{kSecond, 10 * kSecond}, Span{kSecond, kSecond}, Span{kSecond, kSecond}})},
         {"a00 DD.stream.00 does not follow on in C.EVO: the playlist starts it at 0:00:20.000 "
          "of the title, B.EVO ends at 0:00:11.000 (+0:00:09.000)"}},
        // B holds no audio: C's is compared with A's end. Subpictures are never compared.
        {"a clip without the stream",
         {"00:00:00:00", "00:00:10:00", "00:00:20:00"},
         {output(video, "VC-1.stream.0", {clipVideo, clipVideo, clipVideo}),
          output(audio, "DD.stream.00", {clipVideo, std::nullopt, clipVideo}),
          output(subpicture, "Subpicture.00", {clipVideo, std::nullopt, clipVideo})},
         {"a00 DD.stream.00 does not follow on in C.EVO: the playlist starts it at 0:00:20.000 "
          "of the title, A.EVO ends at 0:00:09.960 (+0:00:10.040)"}},
        // B begins 1.5 s (75 counts) before A's video ends.
        {"clips that overlap",
         {"00:00:00:00", "00:00:08:23"},
         {output(video, "VC-1.stream.0", {clipVideo, clipVideo})},
         {"v0 VC-1.stream.0 does not follow on in B.EVO: the playlist starts it at 0:00:08.460 "
          "of the title, A.EVO ends at 0:00:09.960 (-0:00:01.500)"}},
        // No seam touching B is checked: its place in the title is unknown.
        {"a clip without a title time",
         {"00:00:00:00", "soon", "00:00:40:00"},
         {output(video, "VC-1.stream.0", {clipVideo, clipVideo, clipVideo})},
         {"B.EVO: titleTimeBegin 'soon' is no title time; its seams are not checked"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DemuxResult result;
        const Title title = titleOf(c.begins);
        for (const TitleClip& clip : title.clips) {
            result.parts.push_back(clip.evo);
        }
        result.outputs = c.outputs;
        EXPECT_EQ(titleSeamWarnings(result, title), c.warnings);
    }
}

TEST(TitleSeamTest, OnlyAClipPlayedFromInsideItsFileWarns) {
    Title title = titleOf({"00:00:00:00", "00:00:10:00", "00:00:20:00"});
    title.clips[1].clipTimeBegin = "00:00:01:10";
    title.clips[2].clipTimeBegin = "";
    EXPECT_EQ(clipRangeWarnings(title),
              (std::vector<std::string>{
                  "B.EVO is played from 00:00:01:10 of the clip (clipTimeBegin), but written "
                  "whole"}));
    EXPECT_EQ(titleStem(title.number), "Title_1");
}

} // namespace
} // namespace quorvel
