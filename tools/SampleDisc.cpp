// quorvel-sample-disc OUTDIR [--streams DIR]: writes a small HD DVD-like disc for demos - a
// feature of real streams (encoded by ffmpeg when the project was built) split over
// FEATURE_1.EVO and FEATURE_2.EVO, and the playlist VPLST000.XPL that describes it.
#include "tests/support/ElementaryStreams.h"
#include "tests/support/SubpictureUnits.h"
#include "tests/support/TestMuxer.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The feature is the disc's longest title, as a real disc's is.
// Audio stream n of the playlist is audio slot n - 1 of the EVO files: 1 DD+ 0xC0, 2 DD 0x81,
// 3 DTS-HD 0x8A, 4 LPCM 0xA3, 5 MLP 0xB4; subtitle n is subpicture 0x20 + n - 1. The
// attributes are those of the streams tools/make-sample-streams encodes.
constexpr const char* kPlaylistHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<Playlist xmlns="http://www.dvdforum.org/2005/HDDVDVideo/Playlist" majorVersion="1" minorVersion="0" displayName="Quorvel Sample Disc">
  <Configuration>
    <StreamingBuffer size="0"/>
    <Aperture size="1920x1080"/>
    <MainVideoDefaultColor color="108080"/>
  </Configuration>
  <MediaAttributeList>
    <VideoAttributeItem index="1" codec="MPEG-2" sampleAspectRatio="16:9" horizontalResolution="640" verticalResolution="360" encodedFrameRate="24" sourceFrameRate="24" bitrate="1500"/>
    <AudioAttributeItem index="1" codec="DD+" sampleFrequency="48" sampleDepth="16" channels="6" bitrate="384"/>
    <AudioAttributeItem index="2" codec="DD" sampleFrequency="48" sampleDepth="16" channels="2" bitrate="192"/>
    <AudioAttributeItem index="3" codec="DTS-HD" sampleFrequency="48" sampleDepth="16" channels="6" bitrate="1411"/>
    <AudioAttributeItem index="4" codec="LPCM" sampleFrequency="96" sampleDepth="24" channels="2"/>
    <AudioAttributeItem index="5" codec="MLP" sampleFrequency="48" sampleDepth="16" channels="6"/>
    <SubpictureAttributeItem index="1" codec="8bitRLE"/>
  </MediaAttributeList>
  <TitleSet timeBase="24fps" defaultLanguage="en">
)";

constexpr const char* kPlaylistTail = R"(  </TitleSet>
</Playlist>
)";

// The feature's streams, in each of its parts.
constexpr const char* kFeatureStreams = R"(        <Video track="1" mediaAttr="1"/>
        <Audio track="1" streamNumber="1" mediaAttr="1" langcode="en:00" description="English"/>
        <Audio track="2" streamNumber="2" mediaAttr="2" langcode="en:01" description="English Commentary"/>
        <Audio track="3" streamNumber="3" mediaAttr="3" langcode="fr:00" description="French"/>
        <Audio track="4" streamNumber="4" mediaAttr="4" langcode="de:00" description="German"/>
        <Audio track="5" streamNumber="5" mediaAttr="5" langcode="ja:00" description="Japanese"/>
        <Subtitle track="1" streamNumber="1" mediaAttr="1" langcode="en:00" description="English"/>
        <Subtitle track="2" streamNumber="2" mediaAttr="1" langcode="fr:00" description="French"/>
)";

// The trailer's and the extras' streams: the video and one English audio stream.
constexpr const char* kTrailerStreams = R"(        <Video track="1" mediaAttr="1"/>
        <Audio track="1" streamNumber="1" mediaAttr="1" langcode="en:00" description="English"/>
)";
constexpr const char* kExtrasStreams = R"(        <Video track="1" mediaAttr="1"/>
        <Audio track="1" streamNumber="1" mediaAttr="2" langcode="en:00" description="English"/>
)";

// A title's clip: the EVO file named by its MAP, the stretch of the title it plays, and the
// streams it lists.
std::string clip(const char* name, const char* begin, const char* end, const char* streams) {
    return std::string("      <PrimaryAudioVideoClip src=\"file:///dvddisc/HVDVD_TS/") + name +
           ".MAP\" titleTimeBegin=\"" + begin + "\" titleTimeEnd=\"" + end +
           "\" dataSource=\"Disc\">\n" + streams + "      </PrimaryAudioVideoClip>\n";
}

struct Chapter {
    const char* begin;
    const char* name;
};

// A title with the attributes given as written, its clips and its chapters.
std::string title(const char* attributes, const std::string& clips,
                  std::initializer_list<Chapter> chapters) {
    std::string text =
        std::string("    <Title ") + attributes + ">\n" + clips + "      <ChapterList>\n";
    for (const Chapter& chapter : chapters) {
        text += std::string("        <Chapter titleTimeBegin=\"") + chapter.begin +
                "\" displayName=\"" + chapter.name + "\"/>\n";
    }
    return text + "      </ChapterList>\n    </Title>\n";
}

std::string playlist() {
    return kPlaylistHead +
           title(
               R"(id="Trailer" titleNumber="1" displayName="Theatrical Trailer" titleDuration="00:00:01:00" onEnd="Feature")",
               clip("TRAILER_1", "00:00:00:00", "00:00:01:00", kTrailerStreams),
               {{"00:00:00:00", "Trailer"}}) +
           title(
               R"(id="Feature" titleNumber="2" displayName="Main Feature" titleDuration="00:00:03:00")",
               clip("FEATURE_1", "00:00:00:00", "00:00:02:00", kFeatureStreams) +
                   clip("FEATURE_2", "00:00:02:00", "00:00:03:00", kFeatureStreams),
               {{"00:00:00:00", "Opening"},
                {"00:00:01:00", "The Tone Rises"},
                {"00:00:02:00", "Second Part"}}) +
           title(
               R"(id="Extras" titleNumber="3" displayName="Behind the Scenes" titleDuration="00:00:02:12")",
               clip("EXTRAS_1", "00:00:00:00", "00:00:02:12", kExtrasStreams),
               {{"00:00:00:00", "Chapter 1"}}) +
           kPlaylistTail;
}

constexpr std::uint64_t kSecond = 90000;
// The feature's first PTS; FEATURE_2.EVO goes on from two seconds into it.
constexpr std::uint64_t kStart = kSecond;
constexpr std::uint64_t kSecondFileFrom = kStart + 2 * kSecond;

// A subtitle stream in HD DVD subpicture units (no encoder here makes them): a picture
// under the video every second, each shown for about 0.8 s.
quorvel::testmux::ElementaryStream subtitles(std::uint8_t substreamId, std::uint64_t startPts,
                                             std::uint32_t seed) {
    quorvel::testmux::ElementaryStream stream;
    stream.ref = {0xBD, substreamId};
    stream.startPts = startPts;
    stream.unitPerPacket = true;
    for (std::uint32_t n = 0; n < 3; ++n) {
        quorvel::testmux::SpuPicture picture =
            quorvel::testmux::patternPicture(seed + n, 160, 290, 320, 40);
        picture.stopDelay = static_cast<std::uint16_t>(kSecond * 8 / 10 / 1024);
        const std::vector<std::uint8_t> unit = quorvel::testmux::spuBytes(picture);
        stream.units.push_back({stream.bytes.size(), n * kSecond});
        stream.bytes.insert(stream.bytes.end(), unit.begin(), unit.end());
    }
    return stream;
}

// The feature's streams, each audio stream at a delay of its own to the video (in ms).
std::vector<quorvel::testmux::ElementaryStream> featureStreams(const std::filesystem::path& dir) {
    using quorvel::testmux::Codec;
    using quorvel::testmux::loadElementaryStream;
    const auto at = [](int ms) { return kStart + static_cast<std::uint64_t>(ms * 90); };
    std::vector<quorvel::testmux::ElementaryStream> streams{
        loadElementaryStream(dir, Codec::Mpeg2, 0, at(0)),
        loadElementaryStream(dir, Codec::Eac3, 0, at(33)),
        loadElementaryStream(dir, Codec::Ac3, 1, at(0)),
        loadElementaryStream(dir, Codec::Dts, 2, at(-32)),
        loadElementaryStream(dir, Codec::Lpcm24, 3, at(133)),
        loadElementaryStream(dir, Codec::TrueHd, 4, at(67)),
    };
    for (std::uint8_t n = 0; n < 2; ++n) {
        streams.push_back(
            subtitles(static_cast<std::uint8_t>(0x20 + n), at(434 + 100 * n), 2006u + n));
    }
    return streams;
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    quorvel::testmux::writeFile(
        path.string(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace

int main(int argc, char** argv) {
    std::filesystem::path streams = quorvel::testmux::sampleStreamFolder();
    if (argc == 4 && std::strcmp(argv[2], "--streams") == 0) {
        streams = argv[3];
    } else if (argc != 2) {
        std::fprintf(stderr, "usage: quorvel-sample-disc OUTDIR [--streams DIR]\n");
        return 2;
    }
    try {
        if (!quorvel::testmux::sampleStreamsPresent(streams)) {
            std::fprintf(stderr,
                         "quorvel-sample-disc: no encoded streams in %s: build the project "
                         "with ffmpeg installed (make deps)\n",
                         streams.string().c_str());
            return 1;
        }
        const std::filesystem::path root = argv[1];
        std::filesystem::create_directories(root / "HVDVD_TS");
        std::filesystem::create_directories(root / "ADV_OBJ");

        // One interleaver for both files: the second goes on with the same streams where the
        // first stops, as a feature split over two EVO files does.
        quorvel::testmux::Muxer mux(2006, quorvel::testmux::Muxer::Recording::BytesOnly);
        quorvel::testmux::PackInterleaver disc(mux, featureStreams(streams), 1, 5);
        disc.writeUntil(kSecondFileFrom);
        quorvel::testmux::writeFile((root / "HVDVD_TS" / "FEATURE_1.EVO").string(), mux.take());
        disc.writeUntil();
        quorvel::testmux::writeFile((root / "HVDVD_TS" / "FEATURE_2.EVO").string(), mux.take());
        writeText(root / "ADV_OBJ" / "VPLST000.XPL", playlist());
        std::printf("Sample disc written to %s\n", root.string().c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel-sample-disc: %s\n", e.what());
        return 1;
    }
}
