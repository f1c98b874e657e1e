// Two streams that one stream box stands for: the warning the command line prints.
#pragma once

#include "engine/StreamTypes.h"

#include <string>

namespace quorvel {

// "box a00 holds two streams, DD.stream 0x80 and LPCM.stream 0xA0: both are written to its
// one output". DVD-style numbering starts AC-3 at 0x80 and LPCM at 0xA0, so both fall into
// audio slot 0; HD DVD numbering never does this.
std::string sharedBoxWarning(StreamKind kind, int slot, StreamCode held, StreamCode code);

} // namespace quorvel
