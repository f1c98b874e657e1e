// Two streams that one stream box stands for, and a stream whose first units change format:
// the warnings both faces give.
#pragma once

#include "engine/Catalogue.h"
#include "engine/StreamDetails.h"
#include "engine/StreamTypes.h"

#include <string>

namespace quorvel {

// "box a00 holds two streams, DD.stream 0x80 and LPCM.stream 0xA0: both are written to its
// one output". DVD-style numbering starts AC-3 at 0x80 and LPCM at 0xA0, so both fall into
// audio slot 0; HD DVD numbering never does this.
std::string sharedBoxWarning(StreamKind kind, int slot, StreamCode held, StreamCode code);

// "a00 DD+.stream.00 changes its format in its first units (...): its details are the first
// unit's", the stream named by its box and Read EVO's caption.
std::string formatChangeLine(StreamKind kind, int slot, const Catalogue& catalogue,
                             const StreamDetails& first, const StreamDetails& later);

} // namespace quorvel
