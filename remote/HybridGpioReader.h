// The PCI hybrid and analog boards' IR receiver on GPIO lines: while a key is
// there its strobe line is low and six data lines carry the code. One
// CHybridGpioIrReader (with its own thread) per board, at most four, each
// owning a CHybridGpioAccess that finds its board and reads single lines
// through PROPSETID_TVX_GPIO. A board's whole reading (strobe, data, strobe,
// data) holds g_HybridGpioLock, so boards never interleave their reads.
#pragma once
#include <windows.h>

#include "DsComPtr.h"
#include "IrReaders.h"

// Debug lines "IR: ..." at or below the trace level (1-6).
extern int g_IrTraceLevel;
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void IrDebugTrace(int level, const char* format, ...);

class CHybridGpioAccess {
public:
    CHybridGpioAccess() = default;
    virtual ~CHybridGpioAccess() = default;
    // Attaches to the board-th matching board; present = the result.
    bool Open(int board);
    // Counts over all boards: every 101st line read walks the devices again.
    bool RecheckPresent();
    // 0 success, 1 failure.
    int ReadLine(int line, uint8_t* value);
    const char* DevicePath() const { return m_devicePath; }
    char* DevicePath() { return m_devicePath; }

private:
    TvxComPtr<IKsPropertySet> AttachBoard(int board);

    char m_devicePath[260] = {};
    int m_present = 0;
    TvxComPtr<IKsPropertySet> m_propertySet;
    TvxComPtr<ICreateDevEnum> m_deviceEnum;
};

class CHybridGpioIrReader : public CIrReader {
public:
    CHybridGpioIrReader() = default;
    ~CHybridGpioIrReader() override;
    uintptr_t Found() const override { return m_gpio ? 1 : 0; }
    bool Start(HWND window) override { return Start(window, 0); }
    bool Start(HWND window, int board);
    void Stop() override;
    void ChooseLines(char* devicePath);
    int StrobeLine() const { return m_strobeLine; }
    const int* DataLines() const { return m_dataLines; }

    // The lock shared by every board reader, made once per process.
    static void InitLock();

private:
    void Poll() override;
    // The six data lines; false when any read failed.
    bool ReadCode(uint32_t* code);

    int m_strobeLine = 0;
    int m_dataLines[6] = {};
    CHybridGpioAccess* m_gpio = nullptr;
};
