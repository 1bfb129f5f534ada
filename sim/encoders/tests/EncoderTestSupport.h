// Helpers of the encoding stand-ins' tests: generated pictures (a frame
// counter drawn in), a tone, their media types, a feeder that sends both in
// time order through two test sources, and ffprobe/ffmpeg reading what the
// stand-ins wrote.
#pragma once
#include <windows.h>

#include <strmif.h>

#include <dvdmedia.h>
#include <mmreg.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DsHarness.h"
#include "ProbeSupport.h"
#include "RecordingTestSupport.h"
#include "RegisteredLibraries.h"

namespace tvx::enc::test {

using tvx::rec::test::FindByFriendlyName;
using tvx::rec::test::RunUnix;
using tvx::rec::test::UnixPath;

// Gives null when `u` is null or refuses the interface, so a failed PinNamed can be passed
// straight in. A non-null result carries the reference QueryInterface added, which the caller must
// Release.
template <class T> T* Query(IUnknown* u, REFIID iid)
{
    T* p = nullptr;
    if (u)
        u->QueryInterface(iid, reinterpret_cast<void**>(&p));
    return p;
}

// The filter's pin of that name; the filter keeps the reference.
inline IPin* PinNamed(IBaseFilter* f, const wchar_t* name)
{
    IPin* pin = nullptr;
    if (FAILED(f->FindPin(name, &pin)) || !pin)
        return nullptr;
    // FindPin added a reference. Dropping it here lets callers nest the call inside ConnectDirect
    // without a Release, but the pointer is good only as long as the filter lives.
    pin->Release();
    return pin;
}

// Luma of pixel (x, y) of generated frame n: a diagonal ramp, a bright
// square moving with n, and n in binary as 12 black or white bars at the
// top.
inline uint8_t Luma(int x, int y, int width, int height, int n)
{
    // The top eighth holds the counter, highest bit at the left. For n = 5, bar 9 tests bit 2 and
    // bar 11 bit 0, so those two are white and the rest black. The number repeats after 4096
    // frames.
    if (y < height / 8) {
        const int bar = x * 12 / width;
        return ((n >> (11 - bar)) & 1) ? 235 : 16;
    }
    // The modulus keeps the whole square inside the picture: at width 720 it is 120 wide and its
    // left edge stays below 600, so it is back at 0 in frame 75.
    const int bx = (n * 8) % (width - width / 6), by = height / 3;
    if (x >= bx && x < bx + width / 6 && y >= by && y < by + height / 4)
        return 220;
    // x + y stays below width + height, so the ramp runs from 32 to at most 191, darker than the
    // square's 220.
    return uint8_t(32 + ((x + y) * 160) / (width + height));
}

// Frame n as UYVY or YUY2 (rows padded to 4 bytes).
inline std::vector<uint8_t> Picture(int width, int height, int n, bool uyvy = true)
{
    // An odd width is rounded up to a whole pixel pair: 721 pixels take 722 * 2 = 1444 bytes.
    // VideoType works out its image size by the same sum, so change both together.
    const long stride = ((((width + 1) & ~1) * 2) + 3) & ~3;
    // The fill remains visible only where the loop writes nothing: with an odd width, the last two
    // bytes of each row.
    std::vector<uint8_t> p(size_t(stride) * height, 0x80);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = p.data() + size_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            const uint8_t Y = Luma(x, y, width, height, n);
            if (uyvy) {
                row[x * 2 + 1] = Y;
                // Two pixels share one U and one V: even x writes U, fixed at 140, and odd x
                // writes V, which steps from 100 to 149 with the frame number and then starts
                // again.
                row[x * 2] = (x & 1) ? uint8_t(100 + n % 50) : uint8_t(140);
            } else {
                row[x * 2] = Y;
                row[x * 2 + 1] = (x & 1) ? uint8_t(100 + n % 50) : uint8_t(140);
            }
        }
    }
    return p;
}

// `frame` is the picture time in 100 ns units; the default 400000 is 40 ms, or 25 pictures a
// second. The size and subtype must agree with what Picture produces for the samples sent under
// this type.
inline CMediaType VideoType(int width, int height, const GUID& sub = MEDIASUBTYPE_UYVY, REFERENCE_TIME frame = 400000)
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&sub);
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    vih->AvgTimePerFrame = frame;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 16;
    // For a YUV subtype such as UYVY or YUY2, the GUID's first field is the FOURCC itself.
    vih->bmiHeader.biCompression = sub.Data1;
    vih->bmiHeader.biSizeImage = DWORD(((((width + 1) & ~1) * 2 + 3) & ~3) * height);
    mt.SetSampleSize(vih->bmiHeader.biSizeImage);
    return mt;
}

// Describes the 16-bit interleaved samples Tone makes. 48000 Hz stereo gives a block of 4 bytes
// and 192000 bytes a second.
inline CMediaType PcmType(int rate, int channels)
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    wf->wFormatTag = WAVE_FORMAT_PCM;
    wf->nChannels = WORD(channels);
    wf->nSamplesPerSec = DWORD(rate);
    wf->wBitsPerSample = 16;
    wf->nBlockAlign = WORD(channels * 2);
    wf->nAvgBytesPerSec = DWORD(rate * channels * 2);
    mt.SetSampleSize(wf->nBlockAlign);
    return mt;
}

// A 1 kHz tone: `frames` samples from sample `first` on.
inline std::vector<uint8_t> Tone(int rate, int channels, int64_t first, int frames)
{
    std::vector<uint8_t> out(size_t(frames) * channels * 2);
    auto* s = reinterpret_cast<int16_t*>(out.data());
    // The phase comes from the absolute sample number, so consecutive chunks join without a click.
    // Each channel gets the same value, at about a quarter of full scale.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[size_t(i) * channels + c] = int16_t(8000 * sin(2 * 3.14159265358979 * 1000 * double(first + i) / rate));
    return out;
}

// Sends `seconds` of pictures and tone in time order; `hook(second)` runs
// before the first sample at or after each whole second.
struct Feeder {
    // Either source may be null and is then left out. The pointers are borrowed: the caller keeps
    // the sources alive through Run, and sets the fields below to match the types they were
    // connected with.
    CTestSource* video = nullptr;
    CTestSource* audio = nullptr;
    int width = 720, height = 576;
    bool uyvy = true;
    int rateNum = 25, rateDen = 1;
    int sampleRate = 48000, channels = 2;
    std::function<void(int)> hook;

    HRESULT Run(double seconds)
    {
        const REFERENCE_TIME end = REFERENCE_TIME(seconds * 1e7);
        int64_t n = 0, a = 0;
        // 40 ms of sound a chunk: 1920 samples at 48000 Hz, 1764 at 44100 Hz.
        const int chunk = sampleRate / 25;
        int nextSecond = 1;
        for (;;) {
            // Times are derived from the running counts, not summed up, so rounding does not build
            // up: at 30000/1001, frame 1 starts at 333666 and frame 3 at exactly 1001000. A
            // missing source sits at `end`, so it is not chosen below while the other still has
            // samples to send.
            const REFERENCE_TIME tv = video ? n * 10000000LL * rateDen / rateNum : end;
            const REFERENCE_TIME ta = audio ? a * 10000000LL / sampleRate : end;
            const REFERENCE_TIME t = std::min(tv, ta);
            if (t >= end)
                break;
            // Runs on the feeding thread before the sample is sent. At 25 pictures a second
            // hook(1) comes just ahead of frame 25; second 0 gets no call.
            if (hook && t >= REFERENCE_TIME(nextSecond) * 10000000) {
                hook(nextSecond);
                ++nextSecond;
            }
            CTestSource::Sample s;
            s.timed = true;
            // On equal times the picture goes first.
            if (tv <= ta) {
                s.data = Picture(width, height, int(n), uyvy);
                s.start = tv;
                s.stop = (n + 1) * 10000000LL * rateDen / rateNum;
                ++n;
                HRESULT hr = video->Send(s);
                if (FAILED(hr))
                    return hr;
            } else {
                s.data = Tone(sampleRate, channels, a, chunk);
                s.start = ta;
                s.stop = (a + chunk) * 10000000LL / sampleRate;
                a += chunk;
                HRESULT hr = audio->Send(s);
                if (FAILED(hr))
                    return hr;
            }
        }
        // Reached only when each Send succeeded; a failed one returns above without ending either
        // stream. Both streams must end before a graph can report completion.
        if (video)
            video->EndOfStream();
        if (audio)
            audio->EndOfStream();
        return S_OK;
    }
};

// ffprobe's view of a file: streams with their sizes, rates and bit rates.
struct MediaInfo {
    // False when the path could not be mapped or ffprobe failed. Values of -1 below mean that
    // ffprobe gave none.
    bool ran = false;
    std::string raw, format;
    double duration = -1;
    double bitRate = -1;
    struct Stream {
        std::string codec, type;
        int width = 0, height = 0, sampleRate = 0, channels = 0;
        double frameRate = 0, bitRate = -1;
    };
    std::vector<Stream> streams;
    // The first stream of that type, or null. The pointer goes into `streams`, so it is lost once
    // this object is assigned anew.
    const Stream* Find(const char* type) const
    {
        for (const Stream& s : streams)
            if (s.type == type)
                return &s;
        return nullptr;
    }
};

inline MediaInfo ProbeMedia(const std::wstring& file, const std::wstring& folder)
{
    MediaInfo m;
    const std::string unix = UnixPath(file);
    const std::string cmd = "/usr/bin/ffprobe -v error -show_entries "
                            "stream=codec_name,codec_type,width,height,r_frame_rate,bit_rate,sample_rate,channels:"
                            "format=format_name,duration,bit_rate -of default=nw=1 '" +
                            unix + "'";
    m.ran = !unix.empty() && RunUnix(cmd, folder, m.raw);
    // The output has no section marks, and bit_rate occurs for streams and for the file alike. So
    // codec_name opens a new stream, format_name opens the file's part, and this flag tells which
    // one a later key belongs to.
    bool inFormat = false;
    size_t at = 0;
    while (at < m.raw.size()) {
        size_t end = m.raw.find('\n', at);
        if (end == std::string::npos)
            end = m.raw.size();
        std::string l = m.raw.substr(at, end - at);
        at = end + 1;
        const size_t eq = l.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string k = l.substr(0, eq), v = l.substr(eq + 1);
        const double d = v == "N/A" ? -1 : atof(v.c_str());
        if (k == "codec_name") {
            m.streams.push_back({});
            m.streams.back().codec = v;
            inFormat = false;
        } else if (k == "format_name") {
            m.format = v;
            inFormat = true;
        } else if (inFormat || m.streams.empty()) {
            if (k == "duration")
                m.duration = d;
            else if (k == "bit_rate")
                m.bitRate = d;
        } else {
            MediaInfo::Stream& s = m.streams.back();
            if (k == "codec_type")
                s.type = v;
            else if (k == "width")
                s.width = int(d);
            else if (k == "height")
                s.height = int(d);
            else if (k == "sample_rate")
                s.sampleRate = int(d);
            else if (k == "channels")
                s.channels = int(d);
            else if (k == "bit_rate")
                s.bitRate = d;
            else if (k == "r_frame_rate") {
                // The rate is a fraction: "30000/1001" gives 29.97, as atof stops at the slash. A
                // zero denominator, as in the "0/0" of sound streams, gives 0.
                const size_t slash = v.find('/');
                const double num = atof(v.c_str()), den = slash == std::string::npos ? 1 : atof(v.c_str() + slash + 1);
                s.frameRate = den > 0 ? num / den : 0;
            }
        }
    }
    return m;
}

// PSNR of decoded picture `index` of `file` (luma, through ffmpeg at the
// encoded size) against generated frame `frame` scaled the same way.
inline double LumaPsnr(const std::wstring& file, const std::wstring& folder, int width, int height, int srcWidth,
                       int srcHeight, int frame)
{
    // Only the first picture is decoded, so `frame` must be the generated one expected there.
    const std::wstring out = folder + L"\\decoded.y";
    std::string log;
    const std::string cmd = "/usr/bin/ffmpeg -v error -y -i '" + UnixPath(file) +
                            "' -frames:v 1 -f rawvideo -pix_fmt gray '" + UnixPath(out) + "'";
    // Failures come back negative, so a test for a minimum PSNR fails on them: -1 when ffmpeg
    // fails, -2 when the picture has another size.
    if (!RunUnix(cmd, folder, log))
        return -1;
    const std::vector<uint8_t> y = tvx::rec::test::ReadFileBytes(out);
    DeleteFileW(out.c_str());
    if (y.size() != size_t(width) * height)
        return -2;
    double se = 0;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            // Nearest source pixel, rounded down: column 100 of 352 reads column 204 of 720.
            const int sx = int(int64_t(c) * srcWidth / width), sy = int(int64_t(r) * srcHeight / height);
            const double d = double(y[size_t(r) * width + c]) - Luma(sx, sy, srcWidth, srcHeight, frame);
            se += d * d;
        }
    const double mse = se / (double(width) * height);
    // Equal pictures would divide by zero, so they count as 99 dB. A mean squared error of 65.025
    // gives 30 dB.
    return mse <= 0 ? 99 : 10 * log10(255.0 * 255.0 / mse);
}

} // namespace tvx::enc::test
