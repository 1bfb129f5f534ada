// The cards' digital side, simulated (TelvixSimBdaCards.dll): a BDA tuner
// filter and a BDA receiver (capture) filter for every card family, bound
// from the device monikers of the BDA categories. The family comes from the
// moniker's FriendlyName; a family without a tuner filter (the Q120) has a
// receiver that is its own tuner.
//
// Tuner: pin 0 "Antenna In" (from the network provider), pin 1 "MPEG2
// Transport" (to the receiver). IBDA_Topology control nodes between pins 0
// and 1: node type 0 (IBDA_FrequencyFilter, IBDA_SignalStatistics, and
// IBDA_LNBInfo on satellite tuners) and node type 1 (IBDA_DigitalDemodulator,
// IBDA_SignalStatistics); IBDA_DeviceControl (a tune takes effect at
// CommitChanges). Property sets: KSPROPSETID_BdaFrequencyFilter (0
// frequency, 1 polarity, 4 bandwidth), PROPSETID_TVX_VENDOR_CMD, and
// PROPSETID_TVX_DISEQC on satellite tuners.
//
// Receiver: an input pin (from the tuner, or from the provider when it is its
// own tuner) and the output "MPEG2 Transport" (MEDIATYPE_Stream, BDA
// transport subtype), which delivers the tuned multiplex's file in real time,
// looping, while the graph runs and the signal is locked; nothing otherwise.
// The first sample after a new multiplex (or the loop back to the file's
// start) is a discontinuity. Property sets: PROPSETID_TVX_VENDOR_CMD, and
// PROPSETID_TVX_DVBT_CMD on the R410's receivers.
//
// What is received comes from the multiplex table (SimMuxTable.h) named by
// the settings below, read again at every tune. Every property-set call and
// every tune is recorded (ITvxSimCallRecord, and the "CallLog" file).
#pragma once
#include <windows.h>
#include <objbase.h>

// {6A8B1C20-4D3E-4F5A-8B7C-9D0E1F2A3B01}
inline const GUID CLSID_TvxSimBdaTuner = {0x6A8B1C20, 0x4D3E, 0x4F5A, {0x8B, 0x7C, 0x9D, 0x0E, 0x1F, 0x2A, 0x3B, 0x01}};
// {6A8B1C20-4D3E-4F5A-8B7C-9D0E1F2A3B02}
inline const GUID CLSID_TvxSimBdaReceiver = {
    0x6A8B1C20, 0x4D3E, 0x4F5A, {0x8B, 0x7C, 0x9D, 0x0E, 0x1F, 0x2A, 0x3B, 0x02}};

// Settings of the simulation, under HKEY_CURRENT_USER:
//   "MuxTable"  REG_SZ     path of the multiplex table
//   "LockDelay" REG_DWORD  milliseconds from a tune to lock, over the table's
//   "NotReady"  REG_DWORD  non-zero: the vendor status query answers "not ready"
//   "NoVendorSet" REG_DWORD non-zero: the filters offer no vendor property set
//   "RefuseTune" REG_DWORD non-zero: the network providers refuse every tune
//                          request (read by TelvixSimBda.dll)
//   "CallLog"   REG_SZ     a file every recorded call is appended to
#define TVX_SIM_BDA_SETTINGS_KEY L"Software\\Telvix\\Simulation\\BDA"

// The record of one card filter: one line per call, oldest first, e.g.
//   Set {85551A18-A51C-4F2D-955F-3F36372ADB5C} 0 inst=... data=... -> 0x00000000
//   Get {71985F47-1CA1-11D3-9CC8-00C04F7971E0} 4 inst=... data=04000000 -> 0x00000000
//   DiSEqC 35 0 port 1
//   Tune 474000 kHz bw 8 pol 0 sr 0 lo 0/0/0 port 1 -> line 3
// (bytes in hexadecimal; "-> none" for a tune that finds no multiplex).
MIDL_INTERFACE("6A8B1C20-4D3E-4F5A-8B7C-9D0E1F2A3B10")
ITvxSimCallRecord : public IUnknown
{
    // The lines, each ending in "\n", as task memory the caller frees.
    virtual HRESULT STDMETHODCALLTYPE GetRecord(char** text) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearRecord() = 0;
};
__CRT_UUID_DECL(ITvxSimCallRecord, 0x6A8B1C20, 0x4D3E, 0x4F5A, 0x8B, 0x7C, 0x9D, 0x0E, 0x1F, 0x2A, 0x3B, 0x10)

// What a tuner hands its receiver.
struct TvxSimSignal {
    ULONGLONG generation; // changes at every new multiplex
    BOOL present;
    BOOL locked;
    LONG strength;
    LONG quality;
    char file[520]; // the multiplex's transport-stream file
};

MIDL_INTERFACE("6A8B1C20-4D3E-4F5A-8B7C-9D0E1F2A3B11")
ITvxSimFrontEnd : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE ReadSignal(TvxSimSignal * signal) = 0;
};
__CRT_UUID_DECL(ITvxSimFrontEnd, 0x6A8B1C20, 0x4D3E, 0x4F5A, 0x8B, 0x7C, 0x9D, 0x0E, 0x1F, 0x2A, 0x3B, 0x11)
