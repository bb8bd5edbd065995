// SPDX-License-Identifier: GPL-3.0-or-later
#include "fli_format.h"

#include "animation/chunks.h"
#include "formats/fli.h"
#include "palette_reduce.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kScreen = FLI_FRAME_BYTES;

void put_chunk(Bytes& frame, int type, const Bytes& body) {
    uint8_t header[CHUNK_HEADER_BYTES];
    encode_chunk_header(FliChunkHeader{uint32_t(body.size() + CHUNK_HEADER_BYTES), uint16_t(type)},
                        header);
    frame.insert(frame.end(), header, header + CHUNK_HEADER_BYTES);
    put_bytes(frame, body);
}

Bytes colour_chunk(const uint8_t palette[768]) {
    Bytes body;
    put_u16(body, 1);
    put_u8(body, 0);
    put_u8(body, 0);  // 256 colours
    for (int i = 0; i < 768; ++i) put_u8(body, palette[i] >> 2);
    return body;
}

// Packets are chosen for the player: the decoder spends about as long on a packet as memcpy
// spends on a couple of hundred bytes, so a line is cut into as few packets as the file's
// size allows. Each line is encoded at the least cost, a packet counting PACKET_COST bytes on
// top of its own: short runs ride in literal packets, and a delta's changed stretches swallow
// short unchanged gaps as literal bytes (they decode to the same pixels). At 3 the course's
// files are a little larger than the fewest bytes would make them; a heavier weight makes
// them grow faster than their packets fall.
constexpr int PACKET_COST = 3;
// A byte-run chunk is a whole picture: the first frame of every animation, and any frame
// that changes too much for a delta. Its rows hold thousands of packets where a delta's hold
// hundreds, so its packets are weighed heavier: flat stretches of a few pixels ride in
// literal packets. The file grows (the course's first frames by about 13 kB each) but
// compresses as small as before, and such a frame is drawn in less than half the time.
constexpr int BYTE_RUN_PACKET_COST = 24;
constexpr int kWidth = FLI_WIDTH;
constexpr int LONGEST_RUN = 127;  // either packet kind, in either chunk kind
constexpr int LONGEST_SKIP = 255;
constexpr int MOST_PACKETS = 255;  // a line's packet count is one byte
constexpr int UNREACHED = 1 << 30;

// The least cost in a window of positions that slides to the right: positions are pushed in
// increasing order and the window's start never moves back.
class WindowMin {
public:
    void push(int at, int cost) {
        while (size_ > head_ && cost_[size_ - 1] >= cost) --size_;
        at_[size_] = at;
        cost_[size_] = cost;
        ++size_;
    }
    // The position of least cost at or after `from`; -1 when the window is empty.
    int best(int from) {
        while (head_ < size_ && at_[head_] < from) ++head_;
        return head_ < size_ ? at_[head_] : -1;
    }

private:
    int at_[kWidth + 1];
    int cost_[kWidth + 1];
    int head_ = 0, size_ = 0;
};

enum PacketKind : uint8_t { LITERAL, REPLICATE };
struct Packet {
    int skip = 0;  // delta only: unchanged pixels before the packet
    int from = 0, to = 0;
    PacketKind kind = LITERAL;
};

// A chunk of pixels, weighed as the player pays for it.
struct PixelChunk {
    Bytes body;
    int type = CHUNK_COPY;
    size_t packets = 0;
    size_t cost() const { return body.size() + packets * PACKET_COST; }
};

// Appends a line's packets with their count; false when there are too many for one line.
using PacketWriter = void (*)(Bytes& out, const Packet& packet, const uint8_t* row);
bool put_line(PixelChunk& out, const std::vector<Packet>& packets, const uint8_t* row,
              PacketWriter write) {
    if (packets.size() > size_t(MOST_PACKETS)) return false;
    put_u8(out.body, unsigned(packets.size()));
    for (const Packet& packet : packets) write(out.body, packet, row);
    out.packets += packets.size();
    return true;
}

// The cheapest byte-run packets for a row.
std::vector<Packet> byte_run_packets(const uint8_t* row) {
    int cost[kWidth + 1];
    Packet last[kWidth + 1];
    cost[0] = 0;
    WindowMin literal, replicate;
    int run_start = 0;  // where the run of equal pixels that ends at x begins
    for (int x = 1; x <= kWidth; ++x) {
        if (x > 1 && row[x - 1] != row[x - 2]) run_start = x - 1;
        literal.push(x - 1, cost[x - 1] - (x - 1));
        replicate.push(x - 1, cost[x - 1]);
        const int l = literal.best(x - LONGEST_RUN);
        const int r = replicate.best(std::max(run_start, x - LONGEST_RUN));
        const int by_literal = cost[l] + BYTE_RUN_PACKET_COST + 1 + (x - l);
        const int by_replicate = r >= 0 ? cost[r] + BYTE_RUN_PACKET_COST + 2 : UNREACHED;
        if (by_replicate <= by_literal) {
            cost[x] = by_replicate;
            last[x] = Packet{0, r, x, REPLICATE};
        } else {
            cost[x] = by_literal;
            last[x] = Packet{0, l, x, LITERAL};
        }
    }
    std::vector<Packet> packets;
    for (int x = kWidth; x > 0; x = last[x].from) packets.push_back(last[x]);
    std::reverse(packets.begin(), packets.end());
    return packets;
}

void put_byte_run_packet(Bytes& out, const Packet& packet, const uint8_t* row) {
    const int n = packet.to - packet.from;
    if (packet.kind == REPLICATE) {
        put_u8(out, unsigned(n));
        put_u8(out, row[packet.from]);
    } else {
        put_u8(out, unsigned(256 - n));
        out.insert(out.end(), row + packet.from, row + packet.to);
    }
}

PixelChunk byte_run_chunk(const std::vector<uint8_t>& f) {
    PixelChunk chunk;
    chunk.type = CHUNK_BYTE_RUN;
    for (int y = 0; y < FLI_HEIGHT; ++y) {
        const uint8_t* row = &f[size_t(y) * kWidth];
        if (!put_line(chunk, byte_run_packets(row), row, put_byte_run_packet)) {
            // Cannot happen at a positive packet cost; the line still goes out, in literals.
            std::vector<Packet> literals;
            for (int x = 0; x < kWidth; x += LONGEST_RUN)
                literals.push_back(Packet{0, x, std::min(kWidth, x + LONGEST_RUN), LITERAL});
            put_line(chunk, literals, row, put_byte_run_packet);
        }
    }
    return chunk;
}

// The cheapest delta packets that turn row a into row b. A packet is a skip over unchanged
// pixels, then literal or replicated pixels; its cost is paid at the skip.
std::vector<Packet> delta_packets(const uint8_t* a, const uint8_t* b) {
    int cost[kWidth + 1];     // every pixel before x in place, the last packet ending at x
    int ready[kWidth + 1];    // the same, a new packet's skip having brought the pixels to x
    Packet last[kWidth + 1];  // the packet that ends at x, by its data
    int skip_from[kWidth + 1];
    cost[0] = 0;
    ready[0] = PACKET_COST + 2;
    skip_from[0] = 0;
    WindowMin skipping, literal, replicate;
    int unchanged_from = 0, run_start = 0;
    for (int x = 1; x <= kWidth; ++x) {
        if (a[x - 1] != b[x - 1]) unchanged_from = x;
        if (x > 1 && b[x - 1] != b[x - 2]) run_start = x - 1;
        skipping.push(x - 1, cost[x - 1]);
        literal.push(x - 1, ready[x - 1] - (x - 1));
        replicate.push(x - 1, ready[x - 1]);
        const int s = skipping.best(std::max(unchanged_from, x - LONGEST_SKIP));
        const int skipped = s >= 0 ? cost[s] + PACKET_COST + 2 : UNREACHED;
        const int l = literal.best(x - LONGEST_RUN);
        const int r = replicate.best(std::max(run_start, x - LONGEST_RUN));
        const int by_literal = ready[l] + (x - l);
        const int by_replicate = r >= 0 ? ready[r] + 1 : UNREACHED;
        cost[x] = std::min({skipped, by_literal, by_replicate});
        if (cost[x] == by_replicate)
            last[x] = Packet{0, r, x, REPLICATE};
        else if (cost[x] == by_literal)
            last[x] = Packet{0, l, x, LITERAL};
        else
            last[x] = Packet{0, x, x, LITERAL};  // an empty packet, for a skip that long
        ready[x] = std::min(skipped, cost[x] + PACKET_COST + 2);
        skip_from[x] = ready[x] == skipped ? s : x;
    }
    // Unchanged pixels at the end of the row need no packet.
    int end = kWidth;
    for (int x = unchanged_from; x <= kWidth; ++x)
        if (cost[x] < cost[end]) end = x;
    std::vector<Packet> packets;
    for (int x = end; x > 0;) {
        Packet packet = last[x];
        packet.skip = packet.from - skip_from[packet.from];
        packets.push_back(packet);
        x = skip_from[packet.from];
    }
    std::reverse(packets.begin(), packets.end());
    return packets;
}

void put_delta_packet(Bytes& out, const Packet& packet, const uint8_t* row) {
    const int n = packet.to - packet.from;
    put_u8(out, unsigned(packet.skip));
    if (packet.kind == REPLICATE) {
        put_u8(out, unsigned(256 - n));
        put_u8(out, row[packet.from]);
    } else {
        put_u8(out, unsigned(n));
        out.insert(out.end(), row + packet.from, row + packet.to);
    }
}

// Empty when the frame needs more than 255 packets on a line.
PixelChunk delta_chunk(const std::vector<uint8_t>& prev, const std::vector<uint8_t>& f, bool& any) {
    int first = -1, last = -1;
    for (int y = 0; y < FLI_HEIGHT; ++y) {
        if (std::memcmp(&prev[size_t(y) * kWidth], &f[size_t(y) * kWidth], kWidth) != 0) {
            if (first < 0) first = y;
            last = y;
        }
    }
    any = first >= 0;
    PixelChunk chunk;
    chunk.type = CHUNK_DELTA;
    if (!any) return chunk;
    put_u16(chunk.body, unsigned(first));
    put_u16(chunk.body, unsigned(last - first + 1));
    for (int y = first; y <= last; ++y) {
        const uint8_t* a = &prev[size_t(y) * kWidth];
        const uint8_t* b = &f[size_t(y) * kWidth];
        if (!put_line(chunk, delta_packets(a, b), b, put_delta_packet))
            return PixelChunk{Bytes(), CHUNK_DELTA, 0};
    }
    return chunk;
}

Bytes frame_bytes(const std::vector<Bytes>& chunks, const std::vector<int>& types) {
    Bytes all;
    for (size_t i = 0; i < chunks.size(); ++i) put_chunk(all, types[i], chunks[i]);
    FliFrameHeader header;
    header.size = uint32_t(all.size() + FLI_FRAME_HEADER_BYTES);
    header.chunk_count = uint16_t(chunks.size());
    Bytes frame(FLI_FRAME_HEADER_BYTES);
    encode_fli_frame_header(header, frame.data());
    put_bytes(frame, all);
    return frame;
}

// The picture of a frame: byte-run, or the plain copy when the player would take longer
// over the byte runs than over copying the screen.
PixelChunk full_picture(const std::vector<uint8_t>& f) {
    PixelChunk brun = byte_run_chunk(f);
    if (brun.cost() < size_t(kScreen)) return brun;
    return PixelChunk{Bytes(f.begin(), f.end()), CHUNK_COPY, 0};
}

Bytes next_frame(const std::vector<uint8_t>& prev, const std::vector<uint8_t>& f) {
    std::vector<Bytes> chunks;
    std::vector<int> types;
    bool any = false;
    PixelChunk delta = delta_chunk(prev, f, any);
    if (any) {
        PixelChunk full = full_picture(f);
        const PixelChunk& best = !delta.body.empty() && delta.cost() < full.cost() ? delta : full;
        chunks.push_back(best.body);
        types.push_back(best.type);
    }
    return frame_bytes(chunks, types);
}
}  // namespace

Bytes encode_fli(const std::vector<std::vector<uint8_t>>& frames, const uint8_t palette[768],
                 int speed) {
    Bytes body;
    {
        PixelChunk picture = full_picture(frames[0]);
        std::vector<Bytes> chunks{colour_chunk(palette), picture.body};
        std::vector<int> types{CHUNK_COLOUR, picture.type};
        put_bytes(body, frame_bytes(chunks, types));
    }
    for (size_t i = 1; i < frames.size(); ++i)
        put_bytes(body, next_frame(frames[i - 1], frames[i]));
    put_bytes(body, next_frame(frames.back(), frames[0]));  // the ring frame
    FliHeader header;
    header.size = uint32_t(body.size() + FLI_HEADER_BYTES);
    header.frame_count = uint16_t(frames.size());
    header.speed = uint16_t(speed);
    Bytes out(FLI_HEADER_BYTES);
    encode_fli_header(header, out.data());
    put_bytes(out, body);
    return out;
}

namespace {
void write_palette(void* context, int index, const uint8_t* levels, size_t bytes) {
    auto* palette = static_cast<uint8_t*>(context);
    for (size_t k = 0; k < bytes; ++k)
        palette[(size_t(index) * 3 + k) % 768] = widen6(levels[k] & 63);
}
}  // namespace

bool decode_fli(const Bytes& data, FliInfo& info, std::string& error) {
    if (data.size() < size_t(FLI_HEADER_BYTES + FLI_FRAME_HEADER_BYTES)) {
        error = "too short for an animation";
        return false;
    }
    const FliHeader header = decode_fli_header(data.data());
    info.frame_count = header.frame_count;
    info.speed = header.speed;
    info.frames.clear();
    std::vector<uint8_t> screen(kScreen, 0);
    uint8_t palette[768] = {};
    const ChunkTarget target{screen.data(), write_palette, palette};
    size_t at = FLI_HEADER_BYTES;
    for (int f = 0; f < info.frame_count; ++f) {
        if (at + FLI_FRAME_HEADER_BYTES > data.size()) {
            error = "frame " + std::to_string(f) + " is missing";
            return false;
        }
        const FliFrameHeader frame_header = decode_fli_frame_header(&data[at]);
        size_t end = at + size_low16(frame_header.size);
        if (size_low16(frame_header.size) < FLI_FRAME_HEADER_BYTES || end > data.size()) {
            error = "frame " + std::to_string(f) + " is damaged";
            return false;
        }
        FliFrame frame;
        size_t c = at + FLI_FRAME_HEADER_BYTES;
        for (unsigned k = 0; k < frame_header.chunk_count; ++k) {
            if (c + CHUNK_HEADER_BYTES > end) {
                error = "a chunk of frame " + std::to_string(f) + " is cut off";
                return false;
            }
            ChunkSpan span;
            const size_t chunk_size = size_low16(decode_chunk_header(&data[c]).size);
            if (chunk_size < size_t(CHUNK_HEADER_BYTES) || c + chunk_size > end ||
                !find_chunk(&data[c], data.data() + end, span) ||
                !decode_chunk_data(target, span, 0, FLI_HEIGHT - 1)) {
                error =
                    "chunk " + std::to_string(k) + " of frame " + std::to_string(f) + " is damaged";
                return false;
            }
            frame.chunk_types.push_back(span.type);
            c += chunk_size;
        }
        frame.pixels = screen;
        std::memcpy(frame.palette, palette, 768);
        info.frames.push_back(std::move(frame));
        at = end;
    }
    return true;
}
