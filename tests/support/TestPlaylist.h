// Playlists written for the tests: two titles, the second of which plays FEATURE_1 with
// labelled streams (one description holding path characters) and chapters; and one in the
// forms real discs write.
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

// A playlist in the forms of real discs: a feature of three clips (two layers and a black
// clip) whose Video and Audio elements leave out mediaAttr, text subtitles without a
// streamNumber, an entity in names, a clip that starts inside its file, and titles in a
// 50fps TitleSet, one without a titleNumber.
inline constexpr const char* kRealDiscPlaylist = R"(<?xml version="1.0" encoding="UTF-8"?>
<Playlist xmlns="http://www.dvdforum.org/2005/HDDVDVideo/Playlist" majorVersion="1" minorVersion="0" displayName="Tom &amp; Jerry's Disc">
  <Configuration>
    <StreamingBuffer size="0"/>
  </Configuration>
  <MediaAttributeList>
    <VideoAttributeItem index="1" codec="VC-1"/>
    <AudioAttributeItem index="1" codec="DD+" channels="6"/>
    <SubpictureAttributeItem index="1" codec="2bitRLE"/>
  </MediaAttributeList>
  <TitleSet timeBase="60fps" tickBase="24fps" defaultLanguage="en">
    <Title id="Feature" titleNumber="1" displayName="Tom &amp; Jerry" titleDuration="01:47:32:12" tickBase="24fps">
      <PrimaryAudioVideoClip titleTimeBegin="00:00:00:00" titleTimeEnd="01:00:00:00" src="file:///dvddisc/HVDVD_TS/L0_mainMovie.MAP" clipTimeBegin="00:00:00:00" dataSource="Disc">
        <Video track="1"/>
        <Audio track="1" streamNumber="1" langcode="en:00" description="English"/>
        <Subtitle track="1" streamNumber="1" mediaAttr="1" langcode="en:00" description="English"/>
      </PrimaryAudioVideoClip>
      <PrimaryAudioVideoClip titleTimeBegin="01:00:00:00" titleTimeEnd="01:47:32:00" src="file:///dvddisc/HVDVD_TS/L1_mainMovie.MAP" clipTimeBegin="00:00:00:00" dataSource="Disc">
        <Video track="1"/>
        <Audio track="1" streamNumber="1" langcode="en:00" description="English"/>
      </PrimaryAudioVideoClip>
      <PrimaryAudioVideoClip titleTimeBegin="01:47:32:00" titleTimeEnd="01:47:32:12" src="file:///dvddisc/HVDVD_TS/black.map" clipTimeBegin="00:00:00:00" dataSource="Disc">
        <Video track="1"/>
      </PrimaryAudioVideoClip>
      <AdvancedSubtitleSegment titleTimeBegin="00:00:00:00" titleTimeEnd="01:47:32:12" src="file:///dvddisc/ADV_OBJ/SUBS/en.xas">
        <Subtitle track="1"></Subtitle>
        <Subtitle track="2"/>
      </AdvancedSubtitleSegment>
      <ChapterList>
        <Chapter titleTimeBegin="00:00:00:00" displayName="Opening"/>
        <Chapter titleTimeBegin="01:00:00:00" displayName="Cat &amp; Mouse &#x263A;"/>
        <Chapter titleTimeBegin="01:47:31:57" displayName="End"/>
      </ChapterList>
    </Title>
    <Title id="Bonus" titleNumber="2" displayName="Bonus" titleDuration="00:02:00:00">
      <PrimaryAudioVideoClip titleTimeBegin="00:00:00:00" titleTimeEnd="00:02:00:00" src="file:///dvddisc/HVDVD_TS/BONUS.MAP" clipTimeBegin="00:00:10:00">
        <Audio track="1" streamNumber="2" mediaAttr="1" description="Commentary"/>
      </PrimaryAudioVideoClip>
    </Title>
  </TitleSet>
  <TitleSet timeBase="50fps" defaultLanguage="de">
    <Title id="Pal" displayName="PAL Trailer" titleDuration="00:00:30:25">
      <PrimaryAudioVideoClip titleTimeBegin="00:00:00:00" titleTimeEnd="00:00:30:25" src="file:///dvddisc/HVDVD_TS/TRAILER.MAP" clipTimeBegin="00:00:00:00">
        <Video track="1" mediaAttr="1"/>
      </PrimaryAudioVideoClip>
    </Title>
  </TitleSet>
</Playlist>
)";

} // namespace quorvel::testmux
