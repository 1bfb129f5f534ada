// The command vocabulary of the graph managers: every request that is not one
// of a manager's own operations travels as (code, pointer argument) through
// CGraphManager::Command. One number space serves every manager, component,
// sub-channel graph and playback graph: a manager answers its own codes,
// passes component codes unchanged to the owning component and the rest to
// the base handler, which answers 0 to anything it does not know.
//
// Each number is defined exactly once, in TVX_GRAPH_COMMANDS below; the
// GraphCommandName switch refuses to compile if two names share a number.
// Names that some device families use for the same request stand after the
// table as aliases of the defined name.
//
// Groups: 100-229 capture, tuning, picture controls and sound; 300-314 fetches
// of control interfaces (a manager sends them to itself when it acquires its
// interfaces); 400-531 recording; 595-634 sub-channels, video window,
// renderer and picture filters; 700-704 channel tables, table tuner and device
// slot; 1000-1030 playback; 1100-1107 card register and line access;
// 1500-1519 disc burning; 1600-1624 reception system and satellite tuning;
// 2000-2020 hardware encoder and analog bypass.
//
// Codes whose meaning depends on who answers them (both meanings hold; each
// manager answers what its own family defines):
//   156  GMC_IS_SIGNAL_LOCKED: answers whether the tuner is locked (argument
//        not read). The DVB-S digital capture instead tunes the frequency the
//        argument points to and answers the lock (GMC_DVBS_TUNE_CHECK_LOCK).
//   435  GMC_REC_SET_SECOND_FILE_NAME: the hybrid, DVB-S and dual-card
//        recorders keep a second output path. The analog-family recorders and
//        the digital-family recorders keep the file name of a Windows Media
//        profile in "rc" instead (GMC_REC_SET_PROFILE_FILE), read by 528.
//   484  GMC_REC_SET_AUDIO_BITRATE: the recorders store an index into their
//        MPEG audio bit-rate table (GMC_REC_SET_AUDIO_BITRATE_INDEX); the
//        codec dialog sends a bit rate in bit/s (224000) under the same code.
//   520/521 GMC_SET_DIRECT_BURN / GMC_GET_DIRECT_BURN: named as the
//        disc-burning switch; the analog-family captures and recorders define
//        them as the use of the software MPEG encoder, default on
//        (GMC_SET_MPEG_ENCODER / GMC_GET_MPEG_ENCODER). Every recorder that
//        answers 520 stores that flag and creates or removes its MPEG encoder.
//   1102 GMC_WRITE_REGISTER: the hybrid analog capture writes the register
//        address and reads one byte back through the capture filter's BDA I2C
//        property; on the M630 family 1102-1105 are register read, register
//        write, block read and block write through the card's I2C object.
//   1107 GMC_ACCESS2_WRITE: the M630 manager sets GPIO line argument[0] to
//        argument[1] on its card's GPIO object (1106 reads a line); no other
//        manager answers it.
//   1    GMC_DVBS_TEST_TUNE: answered only by the DVB-S digital capture (a
//        test tune at 12460000 kHz, result 0); the other managers hand code 1
//        to their encoder part, which does not answer it.
#pragma once
#include <cstdint>

// X(name, number): one line per code, in numerical order.
#define TVX_GRAPH_COMMANDS(X)                                                                                          \
    X(GMC_DVBS_TEST_TUNE, 1)                                                                                           \
    X(GMC_BUILD_GRAPH, 100)              /* capture part builds its source chain */                                    \
    X(GMC_SET_AUDIO_CAPTURE_DEVICE, 101) /* device entry or friendly name */                                           \
    X(GMC_SET_AUDIO_GAIN, 102)           /* double* 0..1 */                                                            \
    X(GMC_GET_YC_SUPPORT, 103)           /* Pulse capture: 1 when its USB chip separates Y/C */                        \
    X(GMC_IS_ANALOG_MODE, 104)                                                                                         \
    X(GMC_SET_PREVIEW_SIZE, 105)                                                                                       \
    X(GMC_SELECT_CAPTURE_KIND, 106) /* side bit 0x1000 analog, 0x2000 digital */                                       \
    X(GMC_IS_DIGITAL_MODE, 107)                                                                                        \
    X(GMC_GET_AVAILABLE_TV_FORMATS, 110)                                                                               \
    X(GMC_GET_AVAILABLE_TUNER_MODES, 111)                                                                              \
    X(GMC_GET_HW_TV_AUDIO_MODES, 112)                                                                                  \
    X(GMC_GET_AVAILABLE_TV_AUDIO_MODES, 113)                                                                           \
    X(GMC_REC_REMOVE_SINK, 114)                                                                                        \
    X(GMC_REC_CREATE_SINK, 115) /* creates the sink when there is none */                                              \
    X(GMC_GET_MAX_CHANNEL, 120)                                                                                        \
    X(GMC_GET_MIN_CHANNEL, 121)                                                                                        \
    X(GMC_GET_ANALOG_CHANNEL, 122)                                                                                     \
    X(GMC_SET_ANALOG_CHANNEL, 123)                                                                                     \
    X(GMC_GET_COUNTRY_CODE, 124)                                                                                       \
    X(GMC_SET_COUNTRY_CODE, 125)                                                                                       \
    X(GMC_GET_TUNER_MODE, 126)                                                                                         \
    X(GMC_SET_TUNER_MODE, 127)                                                                                         \
    X(GMC_GET_INPUT_TYPE, 128)                                                                                         \
    X(GMC_SET_INPUT_TYPE, 129) /* 0 cable, 1 antenna */                                                                \
    X(GMC_GET_TV_FORMAT, 130)                                                                                          \
    X(GMC_SET_TV_FORMAT, 131)                                                                                          \
    X(GMC_GET_VIDEO_CONNECTOR, 132)                                                                                    \
    X(GMC_SELECT_VIDEO_CONNECTOR, 133) /* physical connector type */                                                   \
    X(GMC_GET_TV_AUDIO_MODE, 134)                                                                                      \
    X(GMC_SET_TV_AUDIO_MODE, 135)                                                                                      \
    X(GMC_SAVE_SNAPSHOT, 136) /* char* BMP path */                                                                     \
    X(GMC_CANCEL_SNAPSHOT, 137)                                                                                        \
    X(GMC_TUNE_AND_WAIT_LOCK, 138)                                                                                     \
    X(GMC_WAIT_GRAPH_EVENT, 139) /* long* event code */                                                                \
    X(GMC_SET_CAPTURE_MODE, 140) /* graph mode told to the capture part */                                             \
    X(GMC_SET_CLOSED_CAPTIONS, 141)                                                                                    \
    X(GMC_GET_CLOSED_CAPTIONS, 142)                                                                                    \
    X(GMC_GET_VIDEO_SIZES, 143)                                                                                        \
    X(GMC_SET_PREVIEW_SIZE_ON, 144)                                                                                    \
    X(GMC_CAPTURE_ACCEPT_145, 145) /* M630 capture: no effect, 1 with an argument */                                   \
    X(GMC_SET_AUDIO_PREVIEW, 147)                                                                                      \
    X(GMC_GET_AUDIO_PREVIEW, 148)                                                                                      \
    X(GMC_RENDER_USE_DECOMPRESSOR, 149)                                                                                \
    X(GMC_RENDER_USE_OVERLAY, 150)                                                                                     \
    X(GMC_SET_SETTLE_FRAMES, 151)                                                                                      \
    X(GMC_SET_CHANNEL_COUNT, 152)                                                                                      \
    X(GMC_SET_DTV_CHANNEL, 153)   /* int32[5] frequency, bandwidth, sid, video, audio PID */                           \
    X(GMC_SET_DTV_BANDWIDTH, 154) /* MHz */                                                                            \
    X(GMC_GET_SIGNAL_OBJECT, 155) /* the PSI parser's status once locked */                                            \
    X(GMC_IS_SIGNAL_LOCKED, 156)  /* DVB-S capture: see the notes above */                                             \
    X(GMC_GET_SIGNAL_QUALITY, 157)                                                                                     \
    X(GMC_GET_SERVICE_TABLE, 158) /* 102,400-byte buffer of 512-byte records */                                        \
    X(GMC_GET_SERVICE_COUNT, 159)                                                                                      \
    X(GMC_SET_RECORD_KIND, 160)                                                                                        \
    X(GMC_GET_RECORD_KIND, 161) /* the kind the last connection built */                                               \
    X(GMC_GET_PRESENT_EVENT, 162)                                                                                      \
    X(GMC_GET_EVENT_LIST, 163)                                                                                         \
    X(GMC_POLL_GRAPH_EVENTS, 164)                                                                                      \
    X(GMC_GET_EVENT_COUNT, 165)                                                                                        \
    X(GMC_RESET_TUNING_STATE, 166) /* forget the tuned frequency and bandwidths */                                     \
    X(GMC_SET_AUDIO_DECODER_OPTION, 167)                                                                               \
    X(GMC_PSI_GET_VALUE, 168)                                                                                          \
    X(GMC_PSI_SET_VALUE, 169)                                                                                          \
    X(GMC_SET_AUDIO_CHANNEL, 170)                                                                                      \
    X(GMC_CREATE_SUBCHANNEL_GRAPH, 171)                                                                                \
    X(GMC_GET_FREE_SUBCHANNEL, 172)                                                                                    \
    X(GMC_DETACH_VIDEO_WINDOW, 173)                                                                                    \
    X(GMC_SET_MUTE, 174)                                                                                               \
    X(GMC_SET_LOCK_WAIT, 179)                                                                                          \
    X(GMC_SUSPEND_VIDEO_DECODERS, 183)                                                                                 \
    X(GMC_GET_AUDIO_PREVIEW_STATE, 184)                                                                                \
    X(GMC_GET_VOLUME, 185)                                                                                             \
    X(GMC_SET_VOLUME, 186)                                                                                             \
    X(GMC_GET_VOLUME_MAX, 187)                                                                                         \
    X(GMC_GET_VOLUME_MIN, 188)                                                                                         \
    X(GMC_GET_ENCODER_VIDEO_SIZES, 189)                                                                                \
    X(GMC_PROBE_TV_AUDIO_STANDARD, 190) /* W-series manager only */                                                    \
    X(GMC_GET_PROCAMP_SUPPORT, 199)                                                                                    \
    X(GMC_GET_PROCAMP_RANGE, 200) /* 200-209: + property 0-9 */                                                        \
    X(GMC_GET_PROCAMP, 210)       /* 210-219 */                                                                        \
    X(GMC_SET_PROCAMP, 220)       /* 220-229 */                                                                        \
    X(GMC_FETCH_TV_TUNER, 300)                                                                                         \
    X(GMC_FETCH_VIDEO_PROCAMP, 301)                                                                                    \
    X(GMC_FETCH_STREAM_CONFIG, 302)                                                                                    \
    X(GMC_FETCH_VIDEO_DECODER, 303)                                                                                    \
    X(GMC_FETCH_CROSSBAR, 304)                                                                                         \
    X(GMC_FETCH_TV_AUDIO, 305)                                                                                         \
    X(GMC_FETCH_MEDIA_SEEKING, 306)                                                                                    \
    X(GMC_FETCH_MEDIA_EVENT, 307)                                                                                      \
    X(GMC_FETCH_VIDEO_WINDOW, 310)                                                                                     \
    X(GMC_FETCH_BASIC_VIDEO, 311)                                                                                      \
    X(GMC_FETCH_MIXER_PIN_CONFIG, 312)                                                                                 \
    X(GMC_FETCH_LINE21_DECODER, 313)                                                                                   \
    X(GMC_FETCH_VMR_MIXER, 314)                                                                                        \
    X(GMC_REC_SELECT_VIDEO_ENCODER, 400)                                                                               \
    X(GMC_REC_VIDEO_ENCODER_HAS_PROPERTIES, 401)                                                                       \
    X(GMC_REC_SHOW_VIDEO_ENCODER_PROPERTIES, 402)                                                                      \
    X(GMC_REC_VIDEO_ENCODER_HAS_ABOUT, 403)                                                                            \
    X(GMC_REC_SHOW_VIDEO_ENCODER_ABOUT, 404)                                                                           \
    X(GMC_REC_SELECT_AUDIO_ENCODER, 410)                                                                               \
    X(GMC_REC_AUDIO_ENCODER_HAS_PROPERTIES, 411)                                                                       \
    X(GMC_REC_SHOW_AUDIO_ENCODER_PROPERTIES, 412)                                                                      \
    X(GMC_REC_GET_AUDIO_FORMATS, 413)                                                                                  \
    X(GMC_REC_SELECT_AUDIO_FORMAT, 414)                                                                                \
    X(GMC_REC_GET_VIDEO_ENCODERS, 420)                                                                                 \
    X(GMC_REC_GET_AUDIO_ENCODERS, 421)                                                                                 \
    X(GMC_REC_SET_FILE_NAME, 422)                                                                                      \
    X(GMC_REC_GET_FILE_NAME, 423)                                                                                      \
    X(GMC_REC_PREPARE_SINK, 424)                                                                                       \
    X(GMC_REC_GET_STATS, 425)                                                                                          \
    X(GMC_REC_SET_SPLIT_SIZE, 426)                                                                                     \
    X(GMC_REC_GET_SPLIT_ON, 427)                                                                                       \
    X(GMC_REC_GET_MUXER_NAME, 430)                                                                                     \
    X(GMC_REC_MUXER_HAS_PROPERTIES, 431)                                                                               \
    X(GMC_REC_SHOW_MUXER_PROPERTIES, 432)                                                                              \
    X(GMC_REC_GET_AUDIO_FORMAT_CHANGED, 433)                                                                           \
    X(GMC_REC_APPLY_AUDIO_FORMAT, 434)                                                                                 \
    X(GMC_REC_SET_SECOND_FILE_NAME, 435) /* or the profile file name: see the notes above */                           \
    X(GMC_REC_FORWARD_436, 436)          /* handed to the encoder part; no recorder answers it */                      \
    X(GMC_REC_SET_FORMAT, 450)                                                                                         \
    X(GMC_REC_SET_VIDEO_BITRATE, 451)                                                                                  \
    X(GMC_REC_SET_FRAME_RATE, 452)                                                                                     \
    X(GMC_REC_SET_VIDEO_SIZE, 453)                                                                                     \
    X(GMC_REC_SET_TV_SYSTEM, 454)                                                                                      \
    X(GMC_REC_SET_ENCODER_LEVEL, 455) /* one stored int (GOP or encode level) */                                       \
    X(GMC_REC_SET_VBR, 456)                                                                                            \
    X(GMC_REC_SET_AUDIO_PARAM1, 480)  /* MPEG audio layer */                                                           \
    X(GMC_REC_SET_AUDIO_PARAM2, 482)  /* MPEG audio mode */                                                            \
    X(GMC_REC_SET_AUDIO_BITRATE, 484) /* index or bit rate: see the notes above */                                     \
    X(GMC_REC_SET_AUDIO_SAMPLE_RATE, 486)                                                                              \
    X(GMC_REC_SET_PROFILE, 490) /* system-stream type of the MPEG encoder */                                           \
    X(GMC_REC_PAUSE, 491)                                                                                              \
    X(GMC_REC_RESUME, 492)                                                                                             \
    X(GMC_REC_APPLY_VIDEO_SETTINGS, 500)                                                                               \
    X(GMC_REC_APPLY_AUDIO_SETTINGS, 502)                                                                               \
    X(GMC_REC_APPLY_PROFILE, 504) /* system-stream type and split size */                                              \
    X(GMC_REC_IS_AVI_MUX, 506)                                                                                         \
    X(GMC_REC_CONFIGURE_AVI_MUX, 507)                                                                                  \
    X(GMC_SET_DIRECT_BURN, 520) /* software MPEG encoder flag: see the notes above */                                  \
    X(GMC_GET_DIRECT_BURN, 521)                                                                                        \
    X(GMC_REC_RELEASE_HW_ENCODER, 522)  /* renews the InterVideo multiplexer and sink */                               \
    X(GMC_REC_CONNECT_VIDEO_CHAIN, 523) /* puts the MPEG encoder into the graph */                                     \
    X(GMC_REC_REMOVE_VIDEO_CHAIN, 524)  /* takes the MPEG encoder and burn muxer out */                                \
    X(GMC_REC_CONNECT_AUDIO_CHAIN, 525) /* puts the compressors and multiplexer in */                                  \
    X(GMC_REC_REMOVE_AUDIO_CHAIN, 526)  /* takes them out */                                                           \
    X(GMC_REC_HAS_ENCODERS, 527)        /* 1 "AVI Stream", 2 Windows Media */                                          \
    X(GMC_REC_CONFIGURE_WMV_PROFILE, 528)                                                                              \
    X(GMC_REC_TEARDOWN, 529)                                                                                           \
    X(GMC_BUILD_VIDEO_SIZES, 530) /* USB captures */                                                                   \
    X(GMC_SET_TV_STANDARD, 531)   /* USB captures */                                                                   \
    X(GMC_BUILD_SUBCHANNELS, 595)                                                                                      \
    X(GMC_REMOVE_SUBCHANNELS, 596)                                                                                     \
    X(GMC_SET_VIDEO_OWNER, 600)                                                                                        \
    X(GMC_GET_VIDEO_OWNER, 601)                                                                                        \
    X(GMC_SET_MESSAGE_DRAIN, 602)                                                                                      \
    X(GMC_GET_MESSAGE_DRAIN, 603)                                                                                      \
    X(GMC_SET_VIDEO_POSITION, 604)                                                                                     \
    X(GMC_GET_VIDEO_POSITION, 605)                                                                                     \
    X(GMC_SET_FULL_SCREEN, 606)                                                                                        \
    X(GMC_GET_FULL_SCREEN, 607)                                                                                        \
    X(GMC_HIDE_CURSOR, 608)                                                                                            \
    X(GMC_IS_CURSOR_HIDDEN, 609)                                                                                       \
    X(GMC_SET_SOURCE_RECT, 620)                                                                                        \
    X(GMC_GET_SOURCE_RECT, 621)                                                                                        \
    X(GMC_SET_DEST_RECT, 622)                                                                                          \
    X(GMC_GET_DEST_RECT, 623)                                                                                          \
    X(GMC_RESET_SOURCE_RECT, 624)                                                                                      \
    X(GMC_RESET_DEST_RECT, 625)                                                                                        \
    X(GMC_GET_VIDEO_SIZE, 626)                                                                                         \
    X(GMC_HAS_VMR, 627)                                                                                                \
    X(GMC_SET_ALPHA_BITMAP, 628)                                                                                       \
    X(GMC_DELIVER_BLACK_FRAME, 629)                                                                                    \
    X(GMC_SET_RENDERER_ORDER, 630)                                                                                     \
    X(GMC_SET_NOISE_REDUCTION, 631)                                                                                    \
    X(GMC_SET_DEINTERLACE, 632) /* motion threshold: SetNoiseFilter(level << 24) */                                    \
    X(GMC_GET_COLOR_KEY, 633)                                                                                          \
    X(GMC_HAS_RENDERER, 634) /* renderer component: always 1 */                                                        \
    X(GMC_LOCATE_CHANNEL_TABLE, 700)                                                                                   \
    X(GMC_USE_TABLE_TUNER, 701)                                                                                        \
    X(GMC_GET_VIDEO_FREQUENCY, 702)                                                                                    \
    X(GMC_TUNE_CHIP, 703)                                                                                              \
    X(GMC_SET_DEVICE_UINUMBER, 704) /* device slot; the analog families' card number */                                \
    X(GMC_PLAY_SELECT_SOURCE, 1000)                                                                                    \
    X(GMC_PLAY_OPEN, 1001)                                                                                             \
    X(GMC_PLAY_GET_DURATION, 1002)                                                                                     \
    X(GMC_PLAY_GET_POSITION, 1003)                                                                                     \
    X(GMC_PLAY_SET_POSITION, 1004)                                                                                     \
    X(GMC_REC_GET_PVR_CHANNEL, 1020)                                                                                   \
    X(GMC_PLAY_SET_PVR_CHANNEL, 1021)                                                                                  \
    X(GMC_PLAY_SET_PVR_LAYOUT, 1022)                                                                                   \
    X(GMC_PLAY_REPOSITION, 1030)                                                                                       \
    X(GMC_OPEN_CARD_ACCESS, 1100)    /* M630 */                                                                        \
    X(GMC_WRITE_REGISTER, 1102)      /* see the notes above */                                                         \
    X(GMC_CARD_REGISTER_WRITE, 1103) /* M630 */                                                                        \
    X(GMC_CARD_BLOCK_READ, 1104)     /* M630 */                                                                        \
    X(GMC_CARD_BLOCK_WRITE, 1105)    /* M630 */                                                                        \
    X(GMC_CARD_GPIO_READ, 1106)      /* M630: line argument[0] into argument + 4 */                                    \
    X(GMC_ACCESS2_WRITE, 1107)       /* M630: line argument[0] := argument[1] */                                       \
    X(GMC_BURN_RELEASE, 1500)        /* out: burning interface available; result 0 */                                  \
    X(GMC_BURN_SET_MODE, 1501)                                                                                         \
    X(GMC_BURN_GET_MODE, 1502)                                                                                         \
    X(GMC_BURN_GET_DRIVE_COUNT, 1503)                                                                                  \
    X(GMC_BURN_GET_DRIVE_INFO, 1504)                                                                                   \
    X(GMC_BURN_SELECT_DRIVE, 1505)                                                                                     \
    X(GMC_BURN_REFRESH, 1506)                                                                                          \
    X(GMC_BURN_GET_DISC_INFO, 1507)                                                                                    \
    X(GMC_SET_BURN_TARGET, 1508)                                                                                       \
    X(GMC_GET_BURN_TARGET, 1509)                                                                                       \
    X(GMC_BURN_WRITE, 1510)                                                                                            \
    X(GMC_BURN_FINISH, 1511)                                                                                           \
    X(GMC_BURN_START, 1512)                                                                                            \
    X(GMC_BURN_SEND_RECORD, 1513)                                                                                      \
    X(GMC_BURN_GET_TIME_LEFT, 1514)                                                                                    \
    X(GMC_BURN_QUERY_RECORD, 1515)                                                                                     \
    X(GMC_BURN_SET_CALLBACK, 1516)                                                                                     \
    X(GMC_BURN_SEND_VALUE, 1517)                                                                                       \
    X(GMC_BURN_SEND_PAIR, 1518)                                                                                        \
    X(GMC_BURN_IS_AVAILABLE, 1519)                                                                                     \
    X(GMC_SUBCHANNEL_FORWARD, 1600) /* reception system; DVB-S answers 2 */                                            \
    X(GMC_DVBS_SET_FREQUENCY, 1610)                                                                                    \
    X(GMC_DVBS_SET_POLARISATION, 1611)                                                                                 \
    X(GMC_DVBS_SET_LOW_OSCILLATOR, 1612)                                                                               \
    X(GMC_DVBS_SET_HIGH_OSCILLATOR, 1613)                                                                              \
    X(GMC_DVBS_SET_LNB_SWITCH, 1614)                                                                                   \
    X(GMC_DVBS_SET_SPECTRAL_INVERSION, 1615)                                                                           \
    X(GMC_DVBS_SET_SYMBOL_RATE, 1616)                                                                                  \
    X(GMC_DVBS_SET_FEC_RATE, 1617)                                                                                     \
    X(GMC_DVBS_SET_MODULATION, 1618)                                                                                   \
    X(GMC_DVBS_SET_WEST_POSITION, 1619)                                                                                \
    X(GMC_DVBS_SET_TUNING, 1620)                                                                                       \
    X(GMC_DVBS_SEND_DISEQC, 1621)                                                                                      \
    X(GMC_DVBS_GET_SIGNAL, 1623)                                                                                       \
    X(GMC_MAP_IP_DATA_PID, 1624)                                                                                       \
    X(GMC_HWENC_GET_ENABLED, 2000)                                                                                     \
    X(GMC_HWENC_SET_ENABLED, 2001)                                                                                     \
    X(GMC_HWENC_REMOVE, 2002)                                                                                          \
    X(GMC_HWENC_CONNECT, 2003)                                                                                         \
    X(GMC_HWENC_APPLY, 2004)                                                                                           \
    X(GMC_HWENC_BUILD_DECODERS, 2005)                                                                                  \
    X(GMC_HWENC_RELEASE_PATH, 2006)                                                                                    \
    X(GMC_HWENC_ADD_ENCODER, 2007)                                                                                     \
    X(GMC_HWENC_REMOVE_ENCODER, 2008)                                                                                  \
    X(GMC_HWENC_GET_FORMAT, 2009)                                                                                      \
    X(GMC_HWENC_RECORD_FEED, 2010)                                                                                     \
    X(GMC_HWENC_TIMESHIFT_FEED, 2011)                                                                                  \
    X(GMC_HWENC_SET_CXF, 2012)                                                                                         \
    X(GMC_HWENC_GET_CXF, 2013)                                                                                         \
    X(GMC_HWENC_SET_656_FORMAT, 2014)                                                                                  \
    X(GMC_SET_ANALOG_BYPASS, 2020)

enum GraphCommand : int32_t {
#define TVX_GMC_ENUM(name, number) name = number,
    TVX_GRAPH_COMMANDS(TVX_GMC_ENUM)
#undef TVX_GMC_ENUM

    // Picture-control ranges: code = base + VideoProcAmp property (0-9).
    GMC_PROCAMP_PROPERTY_COUNT = 10,
    GMC_GET_PROCAMP_RANGE_LAST = GMC_GET_PROCAMP_RANGE + GMC_PROCAMP_PROPERTY_COUNT - 1,
    GMC_GET_PROCAMP_LAST = GMC_GET_PROCAMP + GMC_PROCAMP_PROPERTY_COUNT - 1,
    GMC_SET_PROCAMP_LAST = GMC_SET_PROCAMP + GMC_PROCAMP_PROPERTY_COUNT - 1,

    // Other names of the same requests, as some device families call them.
    GMC_QUERY_USB_CHIP = GMC_GET_YC_SUPPORT,
    GMC_REC_ENSURE_SINK = GMC_REC_CREATE_SINK,
    GMC_SELECT_INPUT_BY_TYPE = GMC_SELECT_VIDEO_CONNECTOR,
    GMC_SET_CAPTURE_GRAPH_MODE = GMC_SET_CAPTURE_MODE,
    GMC_VBI_PAUSE = GMC_SET_SETTLE_FRAMES,
    GMC_GET_PSI_STATUS = GMC_GET_SIGNAL_OBJECT,
    GMC_GET_SIGNAL_LEVEL = GMC_GET_SIGNAL_QUALITY,
    GMC_GET_SERVICES = GMC_GET_SERVICE_TABLE,
    GMC_GET_CONNECTED_RECORD_KIND = GMC_GET_RECORD_KIND,
    GMC_GET_CURRENT_EVENTS = GMC_GET_PRESENT_EVENT,
    GMC_RESET_SIGNAL_STATS = GMC_RESET_TUNING_STATE,
    GMC_RESET_TUNER_STATE = GMC_RESET_TUNING_STATE,
    GMC_RESET_TUNING = GMC_RESET_TUNING_STATE,
    GMC_SET_AUDIO_DECODER_VALUE = GMC_SET_AUDIO_DECODER_OPTION,
    GMC_GET_PSI_PROGRAM = GMC_PSI_GET_VALUE,
    GMC_GET_PSI_PROGRAM_VALUE = GMC_PSI_GET_VALUE,
    GMC_SET_PSI_PROGRAM = GMC_PSI_SET_VALUE,
    GMC_SET_PSI_PROGRAM_VALUE = GMC_PSI_SET_VALUE,
    GMC_SET_DECODER_OPTION = GMC_SUSPEND_VIDEO_DECODERS,
    GMC_PROBE_TV_STANDARD = GMC_PROBE_TV_AUDIO_STANDARD,
    GMC_REC_SET_PROFILE_FILE = GMC_REC_SET_SECOND_FILE_NAME,
    GMC_REC_SET_VIDEO_BIT_RATE = GMC_REC_SET_VIDEO_BITRATE,
    GMC_REC_SET_ENCODE_LEVEL = GMC_REC_SET_ENCODER_LEVEL,
    GMC_REC_SET_VIDEO_OPTION = GMC_REC_SET_ENCODER_LEVEL,
    GMC_REC_SET_VIDEO_PARAM = GMC_REC_SET_ENCODER_LEVEL,
    GMC_REC_SET_VARIABLE_BIT_RATE = GMC_REC_SET_VBR,
    GMC_REC_SET_AUDIO_LAYER = GMC_REC_SET_AUDIO_PARAM1,
    GMC_REC_SET_AUDIO_MODE = GMC_REC_SET_AUDIO_PARAM2,
    GMC_REC_SET_AUDIO_BITRATE_INDEX = GMC_REC_SET_AUDIO_BITRATE,
    GMC_REC_SET_AUDIO_BIT_RATE_INDEX = GMC_REC_SET_AUDIO_BITRATE,
    GMC_REC_SET_STREAM_TYPE = GMC_REC_SET_PROFILE,
    GMC_REC_PAUSE_ENCODER = GMC_REC_PAUSE,
    GMC_PAUSE_RECORDING = GMC_REC_PAUSE,
    GMC_REC_RESUME_ENCODER = GMC_REC_RESUME,
    GMC_RESUME_RECORDING = GMC_REC_RESUME,
    GMC_REC_APPLY_STREAM_SETTINGS = GMC_REC_APPLY_PROFILE,
    GMC_REC_GET_AVI_MUX = GMC_REC_IS_AVI_MUX,
    GMC_SET_MPEG_ENCODER = GMC_SET_DIRECT_BURN,
    GMC_GET_MPEG_ENCODER = GMC_GET_DIRECT_BURN,
    GMC_REC_RENEW_INTERVIDEO_MUXER = GMC_REC_RELEASE_HW_ENCODER,
    GMC_REC_ADD_MPEG_ENCODER = GMC_REC_CONNECT_VIDEO_CHAIN,
    GMC_REC_REMOVE_MPEG_ENCODER = GMC_REC_REMOVE_VIDEO_CHAIN,
    GMC_REC_ADD_COMPRESSORS = GMC_REC_CONNECT_AUDIO_CHAIN,
    GMC_REC_REMOVE_COMPRESSORS = GMC_REC_REMOVE_AUDIO_CHAIN,
    GMC_REC_GET_PSEUDO_ENCODER = GMC_REC_HAS_ENCODERS,
    GMC_REC_APPLY_WM_PROFILE = GMC_REC_CONFIGURE_WMV_PROFILE,
    GMC_REC_CONFIGURE_WRITER = GMC_REC_CONFIGURE_WMV_PROFILE,
    GMC_SET_VMR_ALPHA_BITMAP = GMC_SET_ALPHA_BITMAP,
    GMC_SET_NOISE_LEVEL = GMC_SET_NOISE_REDUCTION,
    GMC_SET_MOTION_NOISE = GMC_SET_DEINTERLACE,
    GMC_SET_MOTION_THRESHOLD = GMC_SET_DEINTERLACE,
    GMC_GET_OVERLAY_COLOR_KEY = GMC_GET_COLOR_KEY,
    GMC_LOAD_CHANNEL_TABLE = GMC_LOCATE_CHANNEL_TABLE,
    GMC_SET_TUNER_CHIP_ID = GMC_SET_DEVICE_UINUMBER,
    GMC_CARD_REGISTER_READ = GMC_WRITE_REGISTER,
    GMC_CARD_GPIO_WRITE = GMC_ACCESS2_WRITE,
    GMC_BURN_HAS_CONTROL = GMC_BURN_RELEASE,
    GMC_BURN_CHECK_AVAILABLE = GMC_BURN_RELEASE,
    GMC_BURN_EXTRA_1 = GMC_BURN_SEND_RECORD,
    GMC_BURN_EXTRA_2 = GMC_BURN_QUERY_RECORD,
    GMC_BURN_EXTRA_3 = GMC_BURN_SEND_VALUE,
    GMC_BURN_EXTRA_4 = GMC_BURN_SEND_PAIR,
    GMC_DVBS_TUNE_CHECK_LOCK = GMC_IS_SIGNAL_LOCKED,
    GMC_DVBS_MAP_IP_PID = GMC_MAP_IP_DATA_PID,
};

// The defined name of a code (the base name for the picture-control ranges),
// or null for a number no handler knows. Two names with one number make the
// switch fail to compile.
inline const char* GraphCommandName(int32_t code)
{
    if (code > GMC_GET_PROCAMP_RANGE && code <= GMC_SET_PROCAMP_LAST)
        code = GMC_GET_PROCAMP_RANGE +
               ((code - GMC_GET_PROCAMP_RANGE) / GMC_PROCAMP_PROPERTY_COUNT) * GMC_PROCAMP_PROPERTY_COUNT;
    switch (code) {
#define TVX_GMC_CASE(name, number)                                                                                     \
    case number: return #name;
        TVX_GRAPH_COMMANDS(TVX_GMC_CASE)
#undef TVX_GMC_CASE
    default: return nullptr;
    }
}
