// SPDX-License-Identifier: GPL-3.0-or-later
#include "fli_writer.h"

#include <cstdio>
#include <stdexcept>

// Serialises an FLI animation from the inside out: the chunk builders encode screens or colours,
// then each outer level puts its own header before the bytes of the level below. A level's body is
// built before its header because the size field needs the finished length. Multi-byte fields go
// out low byte first whatever the host's byte order. Non-negative overrides replace a size or
// count field but leave the bytes after it unchanged, and the byte-run and delta encoders share
// one packet splitter.
void put_u16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// The low half goes first, so 0x11223344 is stored as 44 33 22 11.
void put_u32(Bytes& out, uint32_t value) {
    put_u16(out, static_cast<uint16_t>(value));
    put_u16(out, static_cast<uint16_t>(value >> 16));
}

FliChunk raw_chunk(uint16_t type, Bytes data) {
    return FliChunk{type, std::move(data)};
}

FliChunk colour_chunk(const std::vector<ColourPacket>& packets) {
    Bytes data;
    put_u16(data, static_cast<uint16_t>(packets.size()));
    for (const ColourPacket& packet : packets) {
        // An empty packet would store the same count byte, 0, as one of 256 colours, so it is
        // refused.
        if (packet.colours.empty() || packet.colours.size() > 256)
            throw std::invalid_argument("a colour packet holds 1 to 256 colours");
        data.push_back(packet.skip);
        data.push_back(static_cast<uint8_t>(packet.colours.size() & 0xFF));
        for (const auto& rgb : packet.colours) data.insert(data.end(), rgb.begin(), rgb.end());
    }
    return FliChunk{11, data};
}

FliChunk black_chunk() {
    return FliChunk{13, {}};
}

FliChunk copy_chunk(const Screen& screen) {
    return FliChunk{16, Bytes(screen.begin(), screen.end())};
}

// Needs at least one readable pixel. The cap of 127 is the largest positive signed size byte, so
// 320 equal pixels become runs of 127, 127 and 66.
static int run_length(const uint8_t* p, int left) {
    int n = 1;
    while (n < left && n < 127 && p[n] == p[0]) ++n;
    return n;
}

// Encodes pixels [0, n) of one line or segment as packets; `repeat_sign` is +1 when repeat
// packets have positive sizes (byte-run chunks) and -1 when they are negative (delta chunks).
// Each packet is written through emit(size_byte, payload) so the caller can add skips.
template <typename Emit>
static void encode_runs(const uint8_t* p, int n, int min_run, int repeat_sign, Emit emit) {
    int x = 0;
    while (x < n) {
        int run = run_length(p + x, n - x);
        if (run >= min_run) {
            // A run of 5 is stored as 0x05 with repeat_sign +1 and as 0xFB with -1; literal
            // packets get the opposite sign.
            emit(static_cast<uint8_t>(static_cast<int8_t>(repeat_sign * run)), Bytes{p[x]});
            x += run;
            continue;
        }
        // The run at x is known to be too short here, so the literal takes at least one pixel and
        // the outer loop advances. With min_run 3, the pixels 1 1 2 2 2 give a literal of 2, then
        // a repeat of 3.
        int start = x;
        while (x < n && x - start < 127 && run_length(p + x, n - x) < min_run) ++x;
        int count = x - start;
        emit(static_cast<uint8_t>(static_cast<int8_t>(-repeat_sign * count)),
             Bytes(p + start, p + x));
    }
}

FliChunk byte_run_chunk(const Screen& screen, int min_run) {
    // With min_run 2 the densest line alternates single pixels and pairs, 213 packets at most,
    // which fits the count byte.
    if (min_run < 2) throw std::invalid_argument("runs of 1 would need too many packets");
    Bytes data;
    for (int row = 0; row < 200; ++row) {
        Bytes line;
        int packets = 0;
        encode_runs(screen.data() + row * 320, 320, min_run, +1,
                    [&](uint8_t size, const Bytes& payload) {
                        line.push_back(size);
                        line.insert(line.end(), payload.begin(), payload.end());
                        ++packets;
                    });
        if (packets > 255) throw std::invalid_argument("too many packets in a line");
        data.push_back(static_cast<uint8_t>(packets));
        data.insert(data.end(), line.begin(), line.end());
    }
    return FliChunk{15, data};
}

// Writes one line as a packet count and its packets, taking pixel values from `after`. An
// unchanged line becomes a single 0 byte, and unchanged pixels at the end of a line cost nothing
// because a skip is written only when a changed stretch follows.
static void delta_line(const uint8_t* before, const uint8_t* after, int min_run, Bytes& data) {
    Bytes line;
    int packets = 0;
    int x = 0, skip = 0;
    while (x < 320) {
        if (before[x] == after[x]) {
            ++skip;
            ++x;
            continue;
        }
        int end = x;
        while (end < 320 && before[end] != after[end]) ++end;
        // A gap of 300 becomes the pair 255, 0 and leaves 45 for the next real packet.
        while (skip > 255) {  // a gap longer than one skip byte: an empty packet bridges it
            line.push_back(255);
            line.push_back(0);
            ++packets;
            skip -= 255;
        }
        encode_runs(after + x, end - x, min_run, -1, [&](uint8_t size, const Bytes& payload) {
            line.push_back(static_cast<uint8_t>(skip));
            line.push_back(size);
            line.insert(line.end(), payload.begin(), payload.end());
            // The stretch's first packet carries the whole gap; its later packets adjoin it and
            // need a skip of 0.
            skip = 0;
            ++packets;
        });
        x = end;
    }
    if (packets > 255) throw std::invalid_argument("too many packets in a line");
    data.push_back(static_cast<uint8_t>(packets));
    data.insert(data.end(), line.begin(), line.end());
}

// If only rows 10 and 14 differ, the payload starts with 10 and 5, and rows 11 to 13 still need
// their 0 bytes to keep the line position right.
FliChunk delta_chunk(const Screen& before, const Screen& after, int min_run) {
    int first = -1, last = -1;
    for (int row = 0; row < 200; ++row) {
        bool changed = false;
        for (int x = 0; x < 320 && !changed; ++x)
            changed = before[row * 320 + x] != after[row * 320 + x];
        if (changed) {
            if (first < 0) first = row;
            last = row;
        }
    }
    Bytes data;
    // Identical screens give a valid chunk of two zero words, and the loop below does not run.
    put_u16(data, static_cast<uint16_t>(first < 0 ? 0 : first));
    put_u16(data, static_cast<uint16_t>(first < 0 ? 0 : last - first + 1));
    for (int row = first; first >= 0 && row <= last; ++row)
        delta_line(before.data() + row * 320, after.data() + row * 320, min_run, data);
    return FliChunk{12, data};
}

Bytes chunk_bytes(const FliChunk& chunk) {
    Bytes out;
    // The stored size counts the header too, so a chunk without data has size 6.
    uint32_t size = static_cast<uint32_t>(chunk.data.size() + 6);
    put_u32(out, chunk.size_override >= 0 ? static_cast<uint32_t>(chunk.size_override) : size);
    put_u16(out, chunk.type);
    out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    return out;
}

Bytes frame_bytes(const FliFrame& frame) {
    Bytes body;
    for (const FliChunk& chunk : frame.chunks) {
        Bytes c = chunk_bytes(chunk);
        body.insert(body.end(), c.begin(), c.end());
    }
    Bytes out;
    uint32_t size = static_cast<uint32_t>(body.size() + 16);
    put_u32(out, frame.size_override >= 0 ? static_cast<uint32_t>(frame.size_override) : size);
    put_u16(out, 0xF1FA);
    uint16_t count = static_cast<uint16_t>(frame.chunks.size());
    put_u16(out, frame.chunk_count_override >= 0 ? static_cast<uint16_t>(frame.chunk_count_override)
                                                 : count);
    // Pads the 8 bytes written so far to the full 16-byte header; this must come before the body
    // is appended.
    out.resize(16, 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes fli_file(const std::vector<FliFrame>& frames, uint16_t speed, const FliFrame* ring,
               int32_t frame_count_override) {
    Bytes body;
    for (const FliFrame& frame : frames) {
        Bytes f = frame_bytes(frame);
        body.insert(body.end(), f.begin(), f.end());
    }
    // The ring frame adds to the file size but not to the frame count in the header.
    if (ring) {
        Bytes f = frame_bytes(*ring);
        body.insert(body.end(), f.begin(), f.end());
    }
    Bytes out;
    put_u32(out, static_cast<uint32_t>(body.size() + 128));
    put_u16(out, 0xAF11);
    put_u16(out,
            static_cast<uint16_t>(frame_count_override >= 0 ? frame_count_override
                                                            : static_cast<int32_t>(frames.size())));
    put_u16(out, 320);
    put_u16(out, 200);
    put_u16(out, 8);
    put_u16(out, 0);
    put_u16(out, speed);
    out.resize(128, 0);  // bytes 18 and 19 stay zero: readers take 16 to 19 as one field
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void write_file(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    // Empty input still creates or truncates the file; the check keeps a possibly null data() away
    // from fwrite.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}
