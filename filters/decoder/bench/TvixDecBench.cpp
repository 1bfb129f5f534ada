// Decode-and-convert speed of the decoder against libmpeg2 alone, in one
// process on one thread:
//   tvixdec_bench CLIP.m2v [repeats]
// Prints frames per second for libmpeg2's bare parse loop, the decoder's
// loop with YUY2 conversion in deinterlace modes 0 (blend on interlaced
// input) and 1 (copy), and the overhead ratios.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" {
#include <inttypes.h>
#include "mpeg2.h"
}

#include "Mpeg2Engine.h"
#include "OutputConvert.h"
#include "StreamFiles.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

int BareLibmpeg2(const Bytes& es) {
  mpeg2dec_t* dec = mpeg2_init();
  const mpeg2_info_t* info = mpeg2_info(dec);
  mpeg2_buffer(dec, const_cast<uint8_t*>(es.data()), const_cast<uint8_t*>(es.data()) + es.size());
  int frames = 0;
  for (;;) {
    const mpeg2_state_t s = mpeg2_parse(dec);
    if (s == STATE_BUFFER) break;
    if ((s == STATE_SLICE || s == STATE_END || s == STATE_INVALID_END) && info->display_fbuf) ++frames;
  }
  mpeg2_close(dec);
  return frames;
}

struct Yuy2Sink : tvxdec::IPictureSink {
  int mode = 0;
  int frames = 0;
  std::vector<uint8_t> out;
  int DeinterlaceMode() override { return mode; }
  long DeliverPicture(const tvxdec::DecodedPicture& p) override {
    out.resize(size_t(p.width) * p.height * 2);
    OutputTarget t{out.data(), out.size(), OutputKind::YUY2, p.width, p.height, 16};
    ConvertPicture({p.y, p.u, p.v, p.stride, p.width, p.height}, t, p.fieldWise);
    ++frames;
    return 0;
  }
};

int ThroughDecoder(const Bytes& es, int mode) {
  Yuy2Sink sink;
  sink.mode = mode;
  tvxdec::CMpeg2Engine engine(&sink);
  engine.Create();
  engine.Reset(nullptr, 0);
  // Samples of the size a demultiplexer delivers, the first one stamped.
  const size_t chunk = 8192;
  for (size_t pos = 0; pos < es.size(); pos += chunk) {
    const size_t n = std::min(chunk, es.size() - pos);
    tvxdec::InputSample s{es.data() + pos, n, pos == 0, 0, false};
    engine.Decode(s, VideoSubtype::Mpeg2Video);
  }
  return sink.frames;
}

template <class F>
double BestFps(int repeats, int& frames, F&& run) {
  double best = 0;
  for (int i = 0; i < repeats; ++i) {
    const auto a = Clock::now();
    frames = run();
    const double fps = frames / Seconds(a, Clock::now());
    if (fps > best) best = fps;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tvixdec_bench CLIP.m2v [repeats]\n");
    return 2;
  }
  const Bytes es = ReadFileBytes(argv[1]);
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
  if (es.empty()) {
    std::fprintf(stderr, "tvixdec_bench: cannot read %s\n", argv[1]);
    return 1;
  }
  std::printf("libmpeg2 acceleration mask 0x%x\n", unsigned(tvxdec::CMpeg2Engine::Acceleration()));
  int n0 = 0, n1 = 0, n2 = 0;
  const double bare = BestFps(repeats, n0, [&] { return BareLibmpeg2(es); });
  const double blend = BestFps(repeats, n1, [&] { return ThroughDecoder(es, 0); });
  const double copy = BestFps(repeats, n2, [&] { return ThroughDecoder(es, 1); });
  std::printf("libmpeg2 alone            %5d frames %8.1f fps\n", n0, bare);
  std::printf("decoder + YUY2, mode 0    %5d frames %8.1f fps  overhead %5.1f%%\n", n1, blend,
              (bare / blend - 1) * 100);
  std::printf("decoder + YUY2, mode 1    %5d frames %8.1f fps  overhead %5.1f%%\n", n2, copy,
              (bare / copy - 1) * 100);
  std::printf("RESULT bare=%.1f mode0=%.1f mode1=%.1f\n", bare, blend, copy);
  return 0;
}
