// The output table beside the stream types: for each stream type the formats its payload can
// be written in, each with its extension, the writer that makes it and whether mkvmerge
// reads the result. A new output format is one row here and one writer.
#pragma once

#include "engine/StreamTypes.h"
#include "outputs/Writer.h"

#include <span>
#include <string>

namespace quorvel {

enum class OutputFormat { Raw, Wav, Pgs };

// One row per stream type and format, the raw payload first for every type:
//
//   type        format  extension             writer                   mkvmerge reads
//   MPEG-2      raw     the kind's (mpv)      the file itself          yes
//   H.264       raw     the kind's            the file itself          yes
//   VC-1        raw     the kind's            the file itself          yes (on its input list)
//   DD          raw     the kind's (mpa)      the file itself          yes
//   DTS-HD      raw     the kind's            the file itself          yes
//   DD+         raw     the kind's            the file itself          yes
//   LPCM        raw     the kind's            the file itself          no: no header says
//                                                                      rate, depth or channels
//   LPCM        WAV     wav                   LpcmWavOutput            yes
//   MLP         raw     the kind's            the file itself          yes
//   subpicture  raw     the kind's (sup)      the file itself          no
//   subpicture  PGS     sup                   PgsOutput                yes
//
// Tried with mkvmerge 74 on elementary streams; VC-1 is on its list of inputs, with no
// encoder here to try it.
struct OutputFormatInfo {
    StreamType type;
    OutputFormat format;
    const char* name;      // "raw", "WAV"
    const char* extension; // null: the extension the user gives the stream's kind
    MakeWriter makeWriter; // null: the payload goes to the file as it is
    bool mkvmergeReads;
};

// The rows of one stream type, raw first.
std::span<const OutputFormatInfo> outputFormats(StreamType type);

// The row of a type in a format; null when the type cannot be written in it.
const OutputFormatInfo* outputFormat(StreamType type, OutputFormat format);

// The raw row of a type (every type has one).
const OutputFormatInfo& rawFormat(StreamType type);

// The conversions a job writes in place of the raw payload, where a stream's type has them.
struct OutputChoice {
    bool wav = false; // LPCM as WAV
    bool pgs = false; // subpictures as PGS
};

// The row a stream of this type is written by: the conversion the choice names, where the
// type has it; else the raw payload. Every job and face takes its rows from here.
const OutputFormatInfo& chosenFormat(StreamType type, OutputChoice choice);

// The extension of a row's files: its own, or the one given for the stream's kind.
std::string outputExtension(const OutputFormatInfo& row, const std::string& kindExtension);

} // namespace quorvel
