// A playlist written for the tests: two titles, the second of which plays FEATURE_1 with
// labelled streams (one description holding path characters) and chapters.
#pragma once

namespace quorvel::testmux {

// A playlist of two titles: the first plays another file, the second this feature.
inline constexpr const char* kTwoTitlePlaylist = R"(<?xml version="1.0" encoding="UTF-8"?>
<Playlist xmlns="http://www.dvdforum.org/2005/HDDVDVideo/Playlist" majorVersion="1" minorVersion="0" displayName="Sample Disc">
  <Configuration/>
  <MediaAttributeList>
    <VideoAttributeItem index="1" codec="VC-1"/>
    <AudioAttributeItem index="1" codec="DD+" channels="6"/>
    <AudioAttributeItem index="2" codec="DTS-HD" channels="8"/>
    <SubpictureAttributeItem index="1" codec="2bitRLE"/>
  </MediaAttributeList>
  <TitleSet>
    <Title id="Trailer" displayName="Trailer" titleDuration="00:02:00:00">
      <PrimaryAudioVideoClip src="file:///dvddisc/HVDVD_TS/TRAILER.MAP">
        <Video track="1" mediaAttr="1"/>
        <Audio track="1" streamNumber="1" mediaAttr="1" description="Trailer"/>
      </PrimaryAudioVideoClip>
    </Title>
    <Title id="Feature" displayName="The Feature" titleDuration="01:30:00:00">
      <PrimaryAudioVideoClip src="file:///dvddisc/HVDVD_TS/FEATURE_1.MAP">
        <Video track="1" mediaAttr="1"/>
        <Audio track="1" streamNumber="3" mediaAttr="1" description="English"/>
        <Audio track="2" streamNumber="2" mediaAttr="2" description="../../escape"/>
        <Subtitle track="1" streamNumber="1" mediaAttr="1" description="a/b\c:d"/>
      </PrimaryAudioVideoClip>
      <ChapterList>
        <Chapter titleTimeBegin="00:00:00:00" displayName="Opening"/>
        <Chapter titleTimeBegin="00:12:30:00" displayName="Middle"/>
      </ChapterList>
    </Title>
  </TitleSet>
</Playlist>
)";

} // namespace quorvel::testmux
