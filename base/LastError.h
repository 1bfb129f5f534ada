// The program-wide last device error: graph and recording code write a code
// when an operation fails, the main control panel copies it for the error
// dialog ("Error Code = 0x%08X" with a message chosen by the code's family).
#pragma once
#include <cstdint>

// Families: 0x1FFFnnnn, the upper word says where the failure was.
enum : int32_t {
    LASTERR_FAMILY_DEVICE = 0x1000,   // device and graph creation
    LASTERR_FAMILY_FILTER = 0x1001,   // creating, adding, finding pins, connecting
    LASTERR_FAMILY_STREAM = 0x1002,   // stream parts of the capture components
    LASTERR_FAMILY_FILE = 0x1003,     // output file of a recording
    LASTERR_FAMILY_RECSTART = 0x1004, // recording start

    LASTERR_NO_CAPTURE_DEVICE = 0x10000001,
    LASTERR_NO_GRAPH = 0x10000100,
    LASTERR_OUTPUT_FILE = 0x10030001,
    LASTERR_SINK_WRITE = 0x10030003, // the sink could not write (dump-error report)
    LASTERR_RECORD_START = 0x10040001,
};

class CLastError {
public:
    CLastError() = default;
    virtual ~CLastError() = default;

    void SetError(int32_t code) { m_nCode = code; }
    int32_t GetError() const { return m_nCode; }
    void Clear() { m_nCode = 0; }
    // The family (upper 16 bits) of the current code, 0 when none is set.
    int32_t GetFamily() const { return static_cast<int32_t>(static_cast<uint32_t>(m_nCode) >> 16); }

    int32_t m_nCode = 0;
    int32_t m_nReserved = 0;
};

extern CLastError g_LastError;
