// The byte loop. Rules are tried in a fixed order; the first whose condition holds decides
// what a byte means. A comment names each rule by the field it reads.
#include "engine/Scanner.h"

#include <algorithm>

namespace quorvel {

namespace {

// Packs are 2048 bytes on the disc.
constexpr std::size_t kPackBytes = 2048;
constexpr std::size_t kCacheLine = 64;

inline void prefetch(const std::uint8_t* at) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(at);
#else
    (void)at;
#endif
}

class ByteLoop {
public:
    ByteLoop(ScannerState& state, ScanListener& listener, LookAhead lookAhead)
        : s_(state), listener_(listener), lookAhead_(lookAhead) {}

    void run(const std::uint8_t* block, std::size_t n) {
        std::size_t i = 0;
        // Only a stretch's own first byte enters ShiftRegister; were the byte that opens a
        // block inside a stretch to enter it as well, where a read is cut would decide what
        // the bytes after the payload spell.
        if (n > 0 && s_.InPayload && s_.PayloadBegun) {
            i = payloadStep(block, n);
        }
        while (i < n) {
            const std::uint8_t b = block[i];
            s_.ShiftRegister = (s_.ShiftRegister << 8) | b;

            if (s_.InPayload) {
                const std::size_t k = payloadStep(block + i, n - i);
                if (k > 0) {
                    i += k;
                    askAhead(block, i, n);
                    continue;
                }
                // Nothing handed over: b, already in the register, is examined under the
                // other rules without entering it a second time.
            }
            if (s_.SkipLeft > 0) {
                i += skipStep(block + i, n - i);
                continue;
            }
            if (startCode(b)) {
                ++i;
                continue;
            }
            ++i;
            if (!headerByte(b)) {
                i = betweenPackets(block, i, n);
            }
        }
    }

private:
    // The bytes after a payload stretch were read by another thread and are not yet in this
    // processor's cache; waiting for each pack's header in turn was most of the loop's time.
    // So the pack after next is asked for while this one is worked through.
    void askAhead(const std::uint8_t* block, std::size_t i, std::size_t n) const {
        const std::size_t from = i + 2 * kPackBytes;
        const std::size_t span = lookAhead_ == LookAhead::Packs ? kPackBytes : 1;
        const std::size_t to = std::min(n, from + span);
        for (std::size_t at = from; at < to; at += kCacheLine) {
            prefetch(block + at);
        }
    }

    // Between packets a byte changes nothing but ShiftRegister until the register holds a
    // start code prefix, so the bytes up to the one after that prefix are only shifted in.
    // Returns where the rules take over again.
    std::size_t betweenPackets(const std::uint8_t* block, std::size_t i, std::size_t n) {
        std::uint32_t shift = s_.ShiftRegister;
        while (i < n && (shift & 0xFFFFFFu) != 0x000001u) {
            shift = (shift << 8) | block[i];
            ++i;
        }
        s_.ShiftRegister = shift;
        return i;
    }

    // Hands over as much of the payload as the block holds. Returns how far the loop moves
    // on; 0 when the header used up the whole packet, so that the byte is examined under the
    // other rules. A length field smaller than the header (BytesLeft below zero)
    // hands over nothing and ends the packet.
    std::size_t payloadStep(const std::uint8_t* data, std::size_t available) {
        if (s_.PacketHasPts) {
            s_.PacketHasPts = false;
            listener_.presentationTime(s_, s_.PacketPts);
        }
        std::size_t k = 0;
        if (s_.BytesLeft > 0) {
            k = std::min(static_cast<std::size_t>(s_.BytesLeft), available);
            listener_.payload(s_, data, k);
            s_.BytesLeft -= static_cast<std::int32_t>(k);
        }
        if (s_.BytesLeft <= 0) {
            s_.InPayload = false;
        }
        s_.PayloadBegun = s_.InPayload;
        return k;
    }

    // A packet passed over by its length. Its bytes still pass through ShiftRegister, so
    // the register ends holding the last four of them.
    std::size_t skipStep(const std::uint8_t* data, std::size_t available) {
        const std::size_t k = std::min(static_cast<std::size_t>(s_.SkipLeft), available);
        for (std::size_t j = k > 4 ? k - 4 : 1; j < k; ++j) {
            s_.ShiftRegister = (s_.ShiftRegister << 8) | data[j];
        }
        s_.BytesLeft -= static_cast<std::int32_t>(k);
        s_.SkipLeft -= static_cast<std::int32_t>(k);
        return k;
    }

    bool startCode(std::uint8_t id) {
        if ((s_.ShiftRegister >> 8) != 0x000001u) {
            return false;
        }
        switch (s_.ShiftRegister) {
        case startcode::kMpeg2Video0:
        case startcode::kMpeg2Video1:
            beginVideo(StreamType::Mpeg2Video, id);
            break;
        case startcode::kH264Video0:
        case startcode::kH264Video1:
            beginVideo(StreamType::H264Video, id);
            break;
        case startcode::kExtendedStreamId:
            s_.PacketKind = KindVideo; // the slot comes with the extension-2 field
            s_.PacketType = StreamType::Vc1Video;
            break;
        case startcode::kPrivateStream1:
            s_.PacketKind = KindPrivate1;
            s_.PacketType.reset();
            break;
        case startcode::kProgramStreamMap:
        case startcode::kPadding:
        case startcode::kPrivateStream2:
            s_.PacketKind = KindSkipPacket;
            break;
        default:
            if (s_.ShiftRegister >= startcode::kMpegAudioFirst &&
                s_.ShiftRegister <= startcode::kMpegAudioLast) {
                s_.PacketKind = KindMpegAudio;
                break;
            }
            return false;
        }
        s_.LengthBytesPending = 2;
        s_.PacketHasPts = false;
        s_.SubstreamHeaderSize = 0;
        return true;
    }

    void beginVideo(StreamType type, std::uint8_t id) {
        s_.PacketKind = KindVideo;
        s_.PacketType = type;
        s_.VideoSlot = id & 1;
        listener_.streamFound(type, s_.VideoSlot, id);
    }

    // Returns false for a byte between packets, which no rule reads.
    bool headerByte(std::uint8_t b) {
        if (s_.LengthBytesPending == 2) {
            s_.LengthBytesPending = 1;
        } else if (s_.LengthBytesPending == 1) {
            lengthField();
        } else if (s_.FixedHeaderLeft > 0) {
            fixedHeader(b);
        } else if (s_.PtsBytesLeft > 0) {
            timeStamps(s_.PtsBytesLeft, b, 0);
        } else if (s_.PtsDtsBytesLeft > 0) {
            timeStamps(s_.PtsDtsBytesLeft, b, 5);
        } else if (s_.ExtensionFlagsPending == 1) {
            extensionFlags(b);
        } else if (s_.PstdBytesLeft > 0) {
            pstdBuffer();
        } else if (s_.Extension2BytesLeft > 0) {
            extension2(b);
        } else if (s_.HeaderDataLeft > 0) {
            consumeHeaderByte();
            if (s_.HeaderDataLeft == 0) {
                endOfHeader();
            }
        } else if (s_.SubstreamHeaderLeft > 0) {
            substreamHeader(b);
        } else if (s_.LpcmHeaderLeft > 0) {
            keepSubstreamHeaderByte(b);
            audioHeaderTail(s_.LpcmHeaderLeft);
        } else if (s_.MlpHeaderLeft > 0) {
            keepSubstreamHeaderByte(b);
            audioHeaderTail(s_.MlpHeaderLeft);
        } else {
            return false;
        }
        return true;
    }

    void lengthField() {
        s_.LengthBytesPending = 0;
        s_.BytesLeft = static_cast<std::int32_t>(s_.ShiftRegister & 0xFFFFu);
        if (s_.PacketKind == KindSkipPacket) {
            s_.SkipLeft = s_.BytesLeft;
        } else {
            s_.FixedHeaderLeft = 3;
        }
    }

    // The three fixed bytes: flags (unused), PTS_DTS_flags..PES_extension_flag, and
    // PES_header_data_length.
    void fixedHeader(std::uint8_t b) {
        --s_.BytesLeft;
        --s_.FixedHeaderLeft;
        if (s_.FixedHeaderLeft == 1) {
            s_.HeaderFlags = b;
        } else if (s_.FixedHeaderLeft == 0) {
            s_.HeaderDataLeft = b;
            const unsigned timeFlags = s_.HeaderFlags >> 6;
            if (timeFlags == 0b10) {
                s_.PtsBytesLeft = 5;
            }
            if (timeFlags == 0b11) {
                s_.PtsDtsBytesLeft = 10;
            }
            if ((s_.HeaderFlags & 0x01) && timeFlags == 0b00) {
                s_.ExtensionFlagsPending = 1;
            }
            if (s_.HeaderDataLeft == 0) {
                endOfHeader();
            }
        }
    }

    void consumeHeaderByte() {
        --s_.BytesLeft;
        --s_.HeaderDataLeft; // wraps like the 8-bit field it counts down
    }

    // PTS (5 bytes) or PTS and DTS (10 bytes, the PTS first); the counter reaches
    // `ptsEnd` after the PTS's last byte. The DTS is passed over.
    void timeStamps(std::uint8_t& counter, std::uint8_t b, std::uint8_t ptsEnd) {
        consumeHeaderByte();
        if (counter > ptsEnd) {
            s_.PtsField = (s_.PtsField << 8) | b;
        }
        --counter;
        if (counter == ptsEnd) {
            // '001x' PTS[32..30] 1, PTS[29..15] 1, PTS[14..0] 1
            const std::uint64_t field = s_.PtsField;
            s_.PacketPts = ((field >> 33) & 0x7) << 30 | ((field >> 17) & 0x7FFF) << 15 |
                           ((field >> 1) & 0x7FFF);
            s_.PacketHasPts = true;
        }
        if (counter != 0) {
            return;
        }
        if (s_.HeaderDataLeft == 0) {
            endOfHeader();
        } else if (s_.PacketKind == KindVideo && (s_.HeaderFlags & 0x01)) {
            s_.ExtensionFlagsPending = 1;
        }
    }

    void extensionFlags(std::uint8_t b) {
        consumeHeaderByte();
        s_.ExtensionFlagsPending = 0;
        s_.ExtensionFlags = b;
        if (b & 0x10) {
            s_.PstdBytesLeft = 2;
        } else if (b & 0x01) {
            s_.Extension2BytesLeft = 2;
        } else if (s_.HeaderDataLeft == 0) {
            // Nothing follows the flags: the header ends here like any other, so the
            // packet's payload is not lost.
            endOfHeader();
        }
    }

    void pstdBuffer() {
        consumeHeaderByte();
        --s_.PstdBytesLeft;
        if (s_.PstdBytesLeft != 0) {
            return;
        }
        if (s_.ExtensionFlags & 0x01) {
            s_.Extension2BytesLeft = 2;
        } else if (s_.HeaderDataLeft == 0) {
            // Like every other end of the header: a private stream 1 packet goes on to its
            // sub-stream header rather than losing its payload.
            endOfHeader();
        }
    }

    // The extension-2 field: its length byte, then stream_id_extension (VC-1: 0x55, 0x56).
    void extension2(std::uint8_t b) {
        consumeHeaderByte();
        --s_.Extension2BytesLeft;
        if (s_.Extension2BytesLeft != 0) {
            return;
        }
        const std::uint8_t extension = b & 0x7F;
        if (extension == kVc1ExtensionFirst || extension == kVc1ExtensionLast) {
            s_.VideoSlot = extension - kVc1ExtensionFirst;
            listener_.streamFound(StreamType::Vc1Video, s_.VideoSlot, extension);
            s_.PacketKind = KindVideo;
        } else {
            s_.PacketKind = KindIgnore;
        }
        if (s_.HeaderDataLeft == 0) {
            endOfHeader();
        }
    }

    void endOfHeader() {
        if (s_.PacketKind == KindPrivate1) {
            s_.SubstreamHeaderLeft = 4;
        } else {
            s_.InPayload = true;
        }
    }

    // Private stream 1: the sub-stream id and three more bytes (one byte for subpictures).
    void substreamHeader(std::uint8_t b) {
        keepSubstreamHeaderByte(b);
        --s_.BytesLeft;
        --s_.SubstreamHeaderLeft;
        if (s_.SubstreamHeaderLeft == 3) {
            if ((b & 0xE0) == 0x20) {
                s_.SubpictureSlot = b & 0x1F;
                listener_.streamFound(StreamType::Subpicture, s_.SubpictureSlot,
                                      kSubpicturePresent);
                s_.SubstreamHeaderLeft = 0;
                s_.PacketKind = KindSubpicture;
                s_.PacketType = StreamType::Subpicture;
                s_.InPayload = true;
            }
        } else if (s_.SubstreamHeaderLeft == 0) {
            classifyAudio(static_cast<std::uint8_t>(s_.ShiftRegister >> 24));
        }
    }

    void classifyAudio(std::uint8_t id) {
        for (const auto& range : kAudioSubstreams) {
            if (id < range.first || id > range.last) {
                continue;
            }
            s_.AudioKind = range.type;
            s_.PacketType = range.type;
            s_.AudioSlot = id - range.first;
            listener_.streamFound(range.type, s_.AudioSlot, id);
            if (range.type == StreamType::Lpcm) {
                s_.LpcmHeaderLeft = 3;
            } else if (range.type == StreamType::Mlp) {
                s_.MlpHeaderLeft = 1;
            } else {
                s_.PacketKind = KindAudio;
                s_.InPayload = true;
            }
            return;
        }
        // Unlisted ids: the upper LPCM and MLP ids follow the kind seen last.
        s_.AudioSlot = id & 0x0F;
        if (s_.AudioKind == StreamType::Lpcm && id >= kLpcmCarryFirst && id <= kLpcmCarryLast) {
            s_.PacketType = s_.AudioKind;
            s_.LpcmHeaderLeft = 3;
        } else if (s_.AudioKind == StreamType::Mlp && id >= kMlpCarryFirst && id <= kMlpCarryLast) {
            s_.PacketType = s_.AudioKind;
            s_.MlpHeaderLeft = 1;
        } else {
            s_.PacketKind = KindIgnore;
            s_.InPayload = true;
        }
    }

    // At most the sub-stream id, three bytes and LPCM's three more.
    void keepSubstreamHeaderByte(std::uint8_t b) {
        if (s_.SubstreamHeaderSize < s_.SubstreamHeader.size()) {
            s_.SubstreamHeader[s_.SubstreamHeaderSize++] = b;
        }
    }

    void audioHeaderTail(std::uint8_t& counter) {
        --s_.BytesLeft;
        --counter;
        if (counter == 0) {
            s_.PacketKind = KindAudio;
            s_.InPayload = true;
        }
    }

    ScannerState& s_;
    ScanListener& listener_;
    LookAhead lookAhead_;
};

} // namespace

void scanBlock(ScannerState& state, const std::uint8_t* block, std::size_t n,
               ScanListener& listener, LookAhead lookAhead) {
    ByteLoop(state, listener, lookAhead).run(block, n);
}

} // namespace quorvel
