#include "fli_format.h"

#include "animation/chunks.h"
#include "formats/fli.h"
#include "palette_reduce.h"

#include <cstring>

namespace {
constexpr int kScreen = FLI_FRAME_BYTES;

void put_chunk(Bytes& frame, int type, const Bytes& body) {
    uint8_t header[CHUNK_HEADER_BYTES];
    encode_chunk_header(FliChunkHeader{uint32_t(body.size() + CHUNK_HEADER_BYTES), uint16_t(type)}, header);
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

Bytes byte_run_chunk(const std::vector<uint8_t>& f) {
    Bytes body;
    for (int y = 0; y < 200; ++y) {
        const uint8_t* row = &f[size_t(y) * 320];
        Bytes line;
        int packets = 0;
        int x = 0;
        while (x < 320) {
            int n = 1;
            while (x + n < 320 && n < 127 && row[x + n] == row[x]) ++n;
            if (n >= 3 || x + n == 320) {
                put_u8(line, unsigned(n));
                put_u8(line, row[x]);
                x += n;
            } else {
                int start = x;
                int len = 0;
                while (x < 320 && len < 127) {
                    int m = 1;
                    while (x + m < 320 && m < 3 && row[x + m] == row[x]) ++m;
                    if (m >= 3) break;
                    ++x;
                    ++len;
                }
                put_u8(line, unsigned(256 - len));
                line.insert(line.end(), row + start, row + start + len);
            }
            ++packets;
        }
        put_u8(body, unsigned(packets));
        put_bytes(body, line);
    }
    return body;
}

// Empty when the frame needs more than 255 packets on a line.
Bytes delta_chunk(const std::vector<uint8_t>& prev, const std::vector<uint8_t>& f, bool& any) {
    int first = -1, last = -1;
    for (int y = 0; y < 200; ++y) {
        if (std::memcmp(&prev[size_t(y) * 320], &f[size_t(y) * 320], 320) != 0) {
            if (first < 0) first = y;
            last = y;
        }
    }
    any = first >= 0;
    Bytes body;
    if (!any) return body;
    put_u16(body, unsigned(first));
    put_u16(body, unsigned(last - first + 1));
    for (int y = first; y <= last; ++y) {
        const uint8_t* a = &prev[size_t(y) * 320];
        const uint8_t* b = &f[size_t(y) * 320];
        Bytes line;
        int packets = 0;
        int x = 0;
        while (true) {
            int skip_from = x;
            while (x < 320 && a[x] == b[x]) ++x;
            if (x >= 320) break;
            int skip = x - skip_from;
            while (skip > 255) {
                put_u8(line, 255);
                put_u8(line, 0);
                ++packets;
                skip -= 255;
            }
            // A changed stretch ends at three unchanged pixels in a row.
            int end = x;
            while (end < 320) {
                if (a[end] != b[end]) {
                    ++end;
                    continue;
                }
                int same = 0;
                while (end + same < 320 && a[end + same] == b[end + same] && same < 3) ++same;
                if (same >= 3 || end + same >= 320) break;
                end += same;
            }
            bool first_packet = true;
            while (x < end) {
                int n = 1;
                while (x + n < end && n < 127 && b[x + n] == b[x]) ++n;
                put_u8(line, first_packet ? unsigned(skip) : 0u);
                first_packet = false;
                if (n >= 3) {
                    put_u8(line, unsigned(256 - n));
                    put_u8(line, b[x]);
                    x += n;
                } else {
                    int start = x;
                    int len = 0;
                    while (x < end && len < 127) {
                        int m = 1;
                        while (x + m < end && m < 3 && b[x + m] == b[x]) ++m;
                        if (m >= 3) break;
                        ++x;
                        ++len;
                    }
                    put_u8(line, unsigned(len));
                    line.insert(line.end(), b + start, b + start + len);
                }
                ++packets;
            }
        }
        if (packets > 255) return Bytes();
        put_u8(body, unsigned(packets));
        put_bytes(body, line);
    }
    return body;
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

// The picture of a frame: byte-run, or the plain copy when that is smaller.
void full_picture(const std::vector<uint8_t>& f, std::vector<Bytes>& chunks, std::vector<int>& types) {
    Bytes brun = byte_run_chunk(f);
    if (brun.size() < size_t(kScreen)) {
        chunks.push_back(brun);
        types.push_back(CHUNK_BYTE_RUN);
    } else {
        chunks.push_back(Bytes(f.begin(), f.end()));
        types.push_back(CHUNK_COPY);
    }
}

Bytes next_frame(const std::vector<uint8_t>& prev, const std::vector<uint8_t>& f) {
    std::vector<Bytes> chunks;
    std::vector<int> types;
    bool any = false;
    Bytes delta = delta_chunk(prev, f, any);
    if (any) {
        std::vector<Bytes> full;
        std::vector<int> full_types;
        full_picture(f, full, full_types);
        if (!delta.empty() && delta.size() < full[0].size()) {
            chunks.push_back(delta);
            types.push_back(CHUNK_DELTA);
        } else {
            chunks = full;
            types = full_types;
        }
    }
    return frame_bytes(chunks, types);
}
}  // namespace

Bytes encode_fli(const std::vector<std::vector<uint8_t>>& frames, const uint8_t palette[768], int speed) {
    Bytes body;
    {
        std::vector<Bytes> chunks{colour_chunk(palette)};
        std::vector<int> types{CHUNK_COLOUR};
        full_picture(frames[0], chunks, types);
        put_bytes(body, frame_bytes(chunks, types));
    }
    for (size_t i = 1; i < frames.size(); ++i) put_bytes(body, next_frame(frames[i - 1], frames[i]));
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
    for (size_t k = 0; k < bytes; ++k) palette[(size_t(index) * 3 + k) % 768] = widen6(levels[k] & 63);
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
                error = "chunk " + std::to_string(k) + " of frame " + std::to_string(f) + " is damaged";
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
