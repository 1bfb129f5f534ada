// Test streams made at build time (make_streams.sh) and the ways a graph
// hands them to the decoder: elementary chunks, program-stream packs and
// PES packets reassembled from a transport stream.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline std::string StreamPath(const std::string& name)
{
    return "tvixdec_streams/" + name;
}

inline Bytes ReadFileBytes(const std::string& path)
{
    Bytes out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.insert(out.end(), buf, buf + n);
        std::fclose(f);
    }
    return out;
}

// One frame of libmpeg2's reference decode, at the coded size.
struct RefFrame {
    int width = 0, height = 0; // coded
    Bytes y, u, v;
};

inline std::vector<RefFrame> ReadReference(const std::string& path)
{
    const Bytes all = ReadFileBytes(path);
    std::vector<RefFrame> frames;
    size_t pos = 0;
    while (pos < all.size()) {
        int w = 0, h = 0, maxval = 0, used = 0;
        if (std::sscanf(reinterpret_cast<const char*>(&all[pos]), "P5\n%d %d\n%d\n%n", &w, &h, &maxval, &used) < 3)
            break;
        pos += used;
        RefFrame f;
        f.width = w;
        f.height = h * 2 / 3;
        const int cw = w / 2, ch = f.height / 2;
        if (pos + size_t(w) * h > all.size())
            break;
        f.y.assign(&all[pos], &all[pos] + size_t(w) * f.height);
        pos += size_t(w) * f.height;
        for (int r = 0; r < ch; ++r, pos += w) {
            f.u.insert(f.u.end(), &all[pos], &all[pos] + cw);
            f.v.insert(f.v.end(), &all[pos + cw], &all[pos + w]);
        }
        frames.push_back(std::move(f));
    }
    return frames;
}

// Elementary data cut into chunks of changing size.
inline std::vector<Bytes> SplitChunks(const Bytes& es)
{
    std::vector<Bytes> out;
    size_t size = 1000;
    for (size_t pos = 0; pos < es.size(); pos += size, size = 700 + (size * 7919) % 6000)
        out.emplace_back(es.begin() + pos, es.begin() + std::min(es.size(), pos + size));
    return out;
}

// Program stream cut at every pack start code.
inline std::vector<Bytes> SplitPacks(const Bytes& ps)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 <= ps.size(); ++i)
        if (ps[i] == 0 && ps[i + 1] == 0 && ps[i + 2] == 1 && ps[i + 3] == 0xBA)
            starts.push_back(i);
    std::vector<Bytes> out;
    for (size_t k = 0; k < starts.size(); ++k)
        out.emplace_back(ps.begin() + starts[k], k + 1 < starts.size() ? ps.begin() + starts[k + 1] : ps.end());
    return out;
}

// PES packets of one PID of a transport stream.
inline std::vector<Bytes> TransportPes(const Bytes& ts, int pid)
{
    std::vector<Bytes> out;
    for (size_t p = 0; p + 188 <= ts.size(); p += 188) {
        const uint8_t* t = &ts[p];
        if (t[0] != 0x47 || (((t[1] & 0x1F) << 8) | t[2]) != pid || !(t[3] & 0x10))
            continue;
        size_t off = 4;
        if (t[3] & 0x20)
            off += 1 + t[4];
        if (off >= 188)
            continue;
        if (t[1] & 0x40)
            out.emplace_back();
        if (!out.empty())
            out.back().insert(out.back().end(), t + off, t + 188);
    }
    return out;
}

// One coded picture of an elementary stream, with the sequence and GOP
// headers before it, in coded order.
struct CodedPicture {
    Bytes data;
    int codingType; // 1 I, 2 P, 3 B
};

inline std::vector<CodedPicture> SplitPictures(const Bytes& es)
{
    std::vector<size_t> cuts;
    std::vector<int> types;
    size_t headers = es.size(); // where the headers before the next picture begin
    for (size_t i = 0; i + 6 <= es.size(); ++i) {
        if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1)
            continue;
        const uint8_t code = es[i + 3];
        if ((code == 0xB3 || code == 0xB8) && headers == es.size())
            headers = i;
        if (code == 0x00) {
            cuts.push_back(headers != es.size() ? headers : i);
            types.push_back((es[i + 5] >> 3) & 7);
            headers = es.size();
        }
    }
    std::vector<CodedPicture> out;
    for (size_t k = 0; k < cuts.size(); ++k) {
        const size_t from = k == 0 ? 0 : cuts[k], to = k + 1 < cuts.size() ? cuts[k + 1] : es.size();
        out.push_back({Bytes(es.begin() + from, es.begin() + to), types[k]});
    }
    return out;
}
