// What the "Zorir MPEG Encoder" stand-in keeps behind its settings
// interfaces: the blocks filled with the defaults of a record format and TV
// system, as the recorders read, change and write them back, and how the
// written values become the encoders' parameters.
//
// Record formats: 0 full picture (720 wide), 1 half picture (352), 2 the
// 480-wide picture, 3 and 4 the 352-wide picture of the small formats, all
// coded as MPEG-2 video with MPEG-1 audio. TV system 0 is the 525-line
// family (480 lines, 29.97 frames/s), 1 the 625-line one (576, 25).
#pragma once
#include "AvEncoders.h"
#include "ZorirEncoderInterfaces.h"

namespace tvx::enc {

enum : int {
    kZorirFormats = 5
};

bool ZorirVideoDefaults(int format, int tvSystem, ZorirVideoBlock& block);
// The format's rates: minimum, maximum and default, bit/s.
bool ZorirBitRateRange(int format, uint32_t& minimum, uint32_t& maximum, uint32_t& standard);
bool ZorirAudioDefaults(int format, ZorirAudioBlock& block);
bool ZorirSystemDefaults(int format, ZorirSystemBlock& block);

// Frame rate of a frame-rate code (1 23.976, 2 24, 3 25, 4 29.97, 5 30) as
// a fraction; unknown codes take the block's own rate, else 29.97.
void ZorirFrameRate(const ZorirVideoBlock& block, int& num, int& den);
// The encoder parameters a written block stands for; false for a block no
// encoder can take (size or rate out of range).
bool ZorirVideoParams(const ZorirVideoBlock& block, VideoParams& out);
// Audio-rate item 1 codes: 1 32 kHz, 2 44.1 kHz, 4 48 kHz.
int ZorirSampleRate(int rateCode);
bool ZorirAudioParams(const ZorirAudioBlock& block, int rateCode, AudioParams& out);

} // namespace tvx::enc
