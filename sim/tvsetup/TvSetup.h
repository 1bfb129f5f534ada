// Prepares a Wine prefix and a program folder so that TelvixDTV shows live
// DVB-T on the simulated hybrid card, as the end-to-end test and the run
// command do: the multiplex table of a composed stream, a channel file with
// that stream's first service, the hybrid card as the stored device, and the
// renderer setting that Wine can draw.
#pragma once
#include <string>

// The frequency (kHz) the demo multiplex is sent on.
constexpr int kDemoFrequencyKHz = 474000;
// The composed stream it carries.
constexpr const char kDemoStream[] = "basic188";

// Writes the multiplex table file and points the BDA simulation to it.
bool SimWriteDemoMuxTable(const std::string& tablePath, std::string* error);
// When programFolder\rc\channel.bin is missing: writes one with the demo
// stream's first service as digital channel 1. True when it exists after.
bool SimWriteDemoChannels(const std::string& programFolder, std::string* error);
// When no device is stored: the hybrid card's capture device ("VideoDev",
// "DisplayName", "DevIndex") and "TunerType" 2.
bool SimStoreDemoDevice(std::string* error);
// "VMRMode" 0, whatever is stored: the overlay chain (the Overlay Mixer
// stand-in, TelvixSimOverlay.dll, registered, and Wine's Video Renderer)
// draws into the display window; Wine's VMR-9 presents every frame there but
// leaves the child window unpainted on Xvfb.
bool SimChooseDemoRenderer(std::string* error);

// Two multiplexes: the demo stream and the composed second multiplex.
constexpr int kSecondFrequencyKHz = 490000;
constexpr const char kSecondStream[] = "second";
// The table of both multiplexes.
bool SimWriteTwoMuxTable(const std::string& tablePath, std::string* error);
// A channel file with the services of both multiplexes in manifest order:
// the demo stream's at positions 1, 2, ..., then the second's. Replaces
// an existing file. *count: the channels written.
bool SimWriteTwoMuxChannels(const std::string& programFolder, int* count, std::string* error);

// Four TV services of their own colours on one multiplex, beside the second
// multiplex.
constexpr int kFourFrequencyKHz = 506000;
constexpr const char kFourStream[] = "four";
// The table of the four-service multiplex and the second one.
bool SimWriteFourMuxTable(const std::string& tablePath, std::string* error);
// A channel file with the four services at positions 1 to 4 and the second
// multiplex's after them. Replaces an existing file. *count: the channels written.
bool SimWriteFourMuxChannels(const std::string& programFolder, int* count, std::string* error);
