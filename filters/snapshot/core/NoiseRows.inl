// The row loops of the kernels, written once over a block policy `Ops`:
//   uint32_t Ops::SumTemporal(c, p)   block sum by the variant's law
//   uint32_t Ops::SumFull(c, p)       full block sum
//   void Ops::Gain(c, p, G)           the gain law's new bytes into c
//   void Ops::Clamp(o, a, b, c, t8, chroma8)  ClampFilterRow of 8 bytes
//   void Ops::Average(o, a, b)        AverageRowPair of 8 bytes
//   uint32_t Ops::Difference(a, b)    FrameDifference of 8 bytes
//   void Ops::Prefetch(p)             a hint, or nothing
//   void Ops::End()                   leaves the MMX state clean
// Each variant file defines its Ops and includes this file inside its own
// unnamed namespace, so the loops are compiled with that file's instruction
// set. Everything not in blocks of 8 is done with the plain per-byte rules.
// (The including file has <cstring>.)

template <class Ops>
void TemporalRows(const NoiseContext& ctx, uint32_t reciprocal) {
  const int b = ctx.bytesPerLine, blocks = b / 8;
  for (int r = 0; r < ctx.height; ++r) {
    uint8_t* c = ctx.current + size_t(r) * b;
    const uint8_t* p = ctx.previous + size_t(r) * b;
    Ops::Prefetch(c + b);
    Ops::Prefetch(p + b);
    for (int g = 0; g < blocks; ++g, c += 8, p += 8) {
      if ((g & 7) == 0) {
        Ops::Prefetch(c + 64);
        Ops::Prefetch(p + 64);
      }
      const uint32_t s = Ops::SumTemporal(c, p);
      Ops::Gain(c, p, GainFromProduct(uint64_t(s) * reciprocal));
    }
  }
  Ops::End();
}

inline uint16_t Word(const uint8_t* cell, int i) {
  uint16_t w;
  std::memcpy(&w, cell + 2 * i, 2);
  return w;
}
inline void SetWord(uint8_t* cell, int i, uint16_t w) { std::memcpy(cell + 2 * i, &w, 2); }
inline void AddEnergy(uint8_t* cell, uint32_t add) {
  const uint32_t sum = Word(cell, 0) + add;
  SetWord(cell, 0, uint16_t(sum > 0xFFFF ? 0xFFFF : sum));
}
inline int64_t FloorDiv65536(int64_t v) { return v >= 0 ? v / 65536 : -((-v + 65535) / 65536); }

template <class Ops>
void AdaptiveRows(const NoiseContext& ctx, const AdaptiveThresholds& t, uint8_t* map, uint32_t* hist) {
  const int b = ctx.bytesPerLine, h = ctx.height, blocks = b / 8;
  for (int r = 1; r <= h - 3; ++r) {
    uint8_t* c = ctx.current + size_t(r) * b;
    const uint8_t* p = ctx.previous + size_t(r) * b;
    uint8_t* cells = map + size_t(r + 1) * b;
    Ops::Prefetch(c + b);
    Ops::Prefetch(p + b);
    for (int g = 0; g + 1 < blocks; ++g, c += 8, p += 8) {
      uint8_t* cell = cells + 8 * g;
      const uint32_t e = Word(cell, 0), q = Word(cell, 3);
      uint32_t energy = Ops::SumFull(c, p) + e;
      if (energy > 0xFFFF) energy = 0xFFFF;
      if (energy > uint32_t(t.cap)) energy = uint32_t(t.cap);
      const uint32_t side = uint32_t((uint64_t(energy) * uint32_t(t.k1)) >> 16);
      const uint32_t vertical = uint32_t((uint64_t(energy) * uint32_t(t.k2)) >> 16);
      AddEnergy(cell + 8, side);
      if (g > 0) AddEnergy(cell - 8, side);
      AddEnergy(cell + b, vertical);
      AddEnergy(cell - b, vertical);
      bool clipped = false;
      for (int i = 0; i < 4; ++i) clipped |= c[i] <= 32 || c[i] >= 240;
      ++hist[clipped ? 1023 : (energy > 1023 ? 1023 : energy)];
      int64_t u = int64_t(energy) - t.t0 - FloorDiv65536(int64_t(t.t1) * q);
      if (u < 0) u = 0;
      int64_t w = int64_t(t.r1) - FloorDiv65536(int64_t(t.r1 - t.r2) * q);
      if (w < 0) w = 0;
      const uint32_t gain = GainFromProduct(uint64_t(u) * uint64_t(w));
      SetWord(cell, 0, 0);
      SetWord(cell, 3, uint16_t((uint64_t(gain) * gain) >> 16));
      Ops::Gain(c, p, gain);
    }
  }
  Ops::End();
}

inline uint8_t TrailingByte(uint8_t a, uint8_t b, uint8_t c, bool chroma) {
  const int v = a / 4 + b / 2 + c / 4 + (chroma ? 2 : 0);
  return uint8_t(v > 255 ? 255 : v);
}

template <class Ops>
void AverageRow(uint8_t* o, const uint8_t* a, const uint8_t* b, int bytes) {
  int i = 0;
  for (; i + 8 <= bytes; i += 8) Ops::Average(o + i, a + i, b + i);
  for (; i < bytes; ++i) o[i] = AverageByte(a[i], b[i]);
}

template <class Ops>
void FieldRows(const NoiseContext& ctx, int threshold) {
  const int n = 2 * ctx.halfHeight;
  if (n < 2) return;
  const int b = ctx.bytesPerLine;
  const size_t step = size_t(ctx.outputRowStep);
  const int t = threshold < 0 ? 0 : threshold > 255 ? 255 : threshold;
  uint64_t t8 = 0;
  for (int i = 0; i < 8; ++i) t8 |= uint64_t(t) << (8 * i);
  // Chroma bytes get +2: the even bytes of UYVY, the odd ones of YUY2;
  // RGB24 has none.
  const int chromaParity = ctx.formatIndex == kFormatUyvy ? 0 : ctx.formatIndex == kFormatYuy2 ? 1 : -1;
  uint64_t chroma8 = 0;
  if (chromaParity >= 0)
    for (int i = chromaParity; i < 8; i += 2) chroma8 |= uint64_t(2) << (8 * i);
  const int groups = b / 4, blockBytes = (groups / 2) * 8;
  const uint8_t* src = ctx.current;
  const uint8_t* prev = ctx.previous;
  uint8_t* out = ctx.output;

  AverageRow<Ops>(out, prev, prev + b, b);
  for (int k = 1; k <= n - 2; ++k) {
    const uint8_t* ra = src + size_t(k - 1) * b;
    const uint8_t* rb = src + size_t(k) * b;
    const uint8_t* rc = src + size_t(k + 1) * b;
    uint8_t* o = out + size_t(k) * step;
    Ops::Prefetch(rc + b);
    int i = 0;
    for (; i < blockBytes; i += 8) Ops::Clamp(o + i, ra + i, rb + i, rc + i, t8, chroma8);
    for (; i < b; ++i) o[i] = TrailingByte(ra[i], rb[i], rc[i], chromaParity >= 0 && (i & 1) == chromaParity);
  }
  AverageRow<Ops>(out + size_t(n - 1) * step, prev + size_t(n - 2) * b, prev + size_t(n - 1) * b, b);
  Ops::End();
}

template <class Ops>
uint32_t DifferenceRow(const uint8_t* a, const uint8_t* b, int bytes) {
  uint32_t sum = 0;
  for (int i = 0; i + 8 <= bytes; i += 8) sum += Ops::Difference(a + i, b + i);
  Ops::End();
  return sum;
}
