// The encoding stand-ins as one registered COM server.
#include "AsfWriter.h"
#include "InterVideo.h"
#include "Mp3Encoder.h"
#include "MpegEncoder.h"

// The class factory looks filters up here by CLSID and calls the matching CreateInstance. The
// sixth value, a category list, is given for the InterVideo video encoder alone; the other entries
// leave it out.
CFactoryTemplate g_Templates[] = {
    {L"Zorir MPEG Encoder", &CLSID_ZorirMpegEncoder, CZorirMpegEncoder::CreateInstance, nullptr,
     &g_ZorirMpegEncoderSetup},
    {TVX_ZORIR_MP3_ENCODER_NAME, &CLSID_ZorirMp3Encoder, CZorirMp3Encoder::CreateInstance, nullptr,
     &g_ZorirMp3EncoderSetup},
    {TVX_INTERVIDEO_ENCODER_NAME, &CLSID_InterVideoVideoEncoder, CInterVideoEncoder::CreateInstance, nullptr,
     &g_InterVideoEncoderSetup, g_InterVideoEncoderCategory},
    {TVX_INTERVIDEO_MUX_NAME, &CLSID_InterVideoMultiplexer, CInterVideoMultiplexer::CreateInstance, nullptr,
     &g_InterVideoMuxSetup},
    {TVX_INTERVIDEO_WRITER_NAME, &CLSID_InterVideoFileWriter, CInterVideoFileWriter::CreateInstance, nullptr,
     &g_InterVideoWriterSetup},
    {L"WM ASF Writer", &TVX_CLSID_WMAsfWriter, CAsfWriter::CreateInstance, nullptr, &g_AsfWriterSetup},
};
// Taken from the array's size, so a new entry above is counted without a second edit.
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
