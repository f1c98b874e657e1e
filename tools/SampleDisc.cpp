// quorvel-sample-disc OUTDIR: writes a small HD DVD-like disc for demos - a feature split over
// FEATURE_1.EVO and FEATURE_2.EVO, and the playlist VPLST000.XPL that describes it.
#include "tests/support/DiscStream.h"
#include "tests/support/TestMuxer.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace {

// Audio stream n of the playlist is audio slot n - 1 of the EVO files: 1 DD+ 0xC0, 2 DD 0x81,
// 3 DTS-HD 0x8A, 4 LPCM 0xA3, 5 MLP 0xB4; subtitle n is subpicture 0x20 + n - 1.
constexpr const char* kPlaylistHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<Playlist xmlns="http://www.dvdforum.org/2005/HDDVDVideo/Playlist" majorVersion="1" minorVersion="0" displayName="Quorvel Sample Disc">
  <Configuration>
    <StreamingBuffer size="0"/>
    <Aperture size="1920x1080"/>
    <MainVideoDefaultColor color="108080"/>
  </Configuration>
  <MediaAttributeList>
    <VideoAttributeItem index="1" codec="VC-1" sampleAspectRatio="16:9" horizontalResolution="1920" verticalResolution="1080" encodedFrameRate="24" sourceFrameRate="24" bitrate="18000"/>
    <AudioAttributeItem index="1" codec="DD+" sampleFrequency="48" sampleDepth="16" channels="6" bitrate="640"/>
    <AudioAttributeItem index="2" codec="DD" sampleFrequency="48" sampleDepth="16" channels="2" bitrate="192"/>
    <AudioAttributeItem index="3" codec="DTS-HD" sampleFrequency="48" sampleDepth="24" channels="6" bitrate="1509"/>
    <AudioAttributeItem index="4" codec="LPCM" sampleFrequency="96" sampleDepth="24" channels="2"/>
    <AudioAttributeItem index="5" codec="MLP" sampleFrequency="48" sampleDepth="24" channels="8"/>
    <SubpictureAttributeItem index="1" codec="2bitRLE"/>
  </MediaAttributeList>
  <TitleSet timeBase="24fps" defaultLanguage="en">
    <Title id="Trailer" titleNumber="1" displayName="Theatrical Trailer" titleDuration="00:02:10:00" onEnd="Feature">
      <PrimaryAudioVideoClip src="file:///dvddisc/HVDVD_TS/TRAILER_1.MAP" titleTimeBegin="00:00:00:00" titleTimeEnd="00:02:10:00" dataSource="Disc">
        <Video track="1" mediaAttr="1"/>
        <Audio track="1" streamNumber="1" mediaAttr="1" langcode="en:00" description="English"/>
      </PrimaryAudioVideoClip>
      <ChapterList>
        <Chapter titleTimeBegin="00:00:00:00" displayName="Trailer"/>
      </ChapterList>
    </Title>
    <Title id="Feature" titleNumber="2" displayName="Main Feature" titleDuration="01:47:32:12">
)";

// The streams of each part of the feature.
constexpr const char* kFeatureStreams = R"(        <Video track="1" mediaAttr="1"/>
        <Audio track="1" streamNumber="1" mediaAttr="1" langcode="en:00" description="English"/>
        <Audio track="2" streamNumber="2" mediaAttr="2" langcode="en:01" description="English Commentary"/>
        <Audio track="3" streamNumber="3" mediaAttr="3" langcode="fr:00" description="French"/>
        <Audio track="4" streamNumber="4" mediaAttr="4" langcode="de:00" description="German"/>
        <Audio track="5" streamNumber="5" mediaAttr="5" langcode="ja:00" description="Japanese"/>
        <Subtitle track="1" streamNumber="1" mediaAttr="1" langcode="en:00" description="English"/>
        <Subtitle track="2" streamNumber="2" mediaAttr="1" langcode="fr:00" description="French"/>
)";

constexpr const char* kPlaylistTail = R"(      <ChapterList>
        <Chapter titleTimeBegin="00:00:00:00" displayName="Chapter 1"/>
        <Chapter titleTimeBegin="00:12:41:08" displayName="Chapter 2"/>
        <Chapter titleTimeBegin="00:31:05:17" displayName="Chapter 3"/>
        <Chapter titleTimeBegin="00:58:04:00" displayName="Chapter 4"/>
        <Chapter titleTimeBegin="01:20:47:03" displayName="Chapter 5"/>
        <Chapter titleTimeBegin="01:39:12:20" displayName="Chapter 6"/>
      </ChapterList>
    </Title>
    <Title id="Extras" titleNumber="3" displayName="Behind the Scenes" titleDuration="00:14:05:00">
      <PrimaryAudioVideoClip src="file:///dvddisc/HVDVD_TS/EXTRAS_1.MAP" titleTimeBegin="00:00:00:00" titleTimeEnd="00:14:05:00" dataSource="Disc">
        <Video track="1" mediaAttr="1"/>
        <Audio track="1" streamNumber="1" mediaAttr="2" langcode="en:00" description="English"/>
      </PrimaryAudioVideoClip>
      <ChapterList>
        <Chapter titleTimeBegin="00:00:00:00" displayName="Chapter 1"/>
      </ChapterList>
    </Title>
  </TitleSet>
</Playlist>
)";

// One part of the feature: its EVO file and the stretch of the title it plays.
std::string featureClip(const char* name, const char* begin, const char* end) {
    return std::string("      <PrimaryAudioVideoClip src=\"file:///dvddisc/HVDVD_TS/") + name +
           ".MAP\" titleTimeBegin=\"" + begin + "\" titleTimeEnd=\"" + end +
           "\" dataSource=\"Disc\">\n" + kFeatureStreams + "      </PrimaryAudioVideoClip>\n";
}

std::string playlist() {
    return kPlaylistHead + featureClip("FEATURE_1", "00:00:00:00", "00:58:04:00") +
           featureClip("FEATURE_2", "00:58:04:00", "01:47:32:12") + kPlaylistTail;
}

// Groups of 128 KiB: about 3.9 MB and 2.6 MB.
constexpr std::uint64_t kFirstFileGroups = 30;
constexpr std::uint64_t kSecondFileGroups = 20;

void writeText(const std::filesystem::path& path, const std::string& text) {
    quorvel::testmux::writeFile(
        path.string(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvel-sample-disc OUTDIR\n");
        return 2;
    }
    try {
        const std::filesystem::path root = argv[1];
        std::filesystem::create_directories(root / "HVDVD_TS");
        std::filesystem::create_directories(root / "ADV_OBJ");

        // One muxer for both files: the second goes on with the same streams where the
        // first stops, as a feature split over two EVO files does.
        quorvel::testmux::Muxer mux(2006, quorvel::testmux::Muxer::Recording::BytesOnly);
        quorvel::testmux::DiscWriter disc(mux);
        disc.writeGroups(kFirstFileGroups);
        quorvel::testmux::writeFile((root / "HVDVD_TS" / "FEATURE_1.EVO").string(), mux.take());
        disc.writeGroups(kSecondFileGroups);
        quorvel::testmux::writeFile((root / "HVDVD_TS" / "FEATURE_2.EVO").string(), mux.take());
        writeText(root / "ADV_OBJ" / "VPLST000.XPL", playlist());
        std::printf("Sample disc written to %s\n", root.string().c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel-sample-disc: %s\n", e.what());
        return 1;
    }
}
