// The card clock's power-up alarm: a DS1337-shaped clock at 0xD0 on the bus
// of a tuner card. The card is found by trying access paths in turn (the
// scheduler tries every family's, TelvixDTV its device's); the clock logic
// here is platform-free, the paths come from an IWakeAlarmBackends.
#pragma once
#include <cstdint>
#include <memory>

#include "CardAccess.h"

struct WakeClockTime {
    int year = 2000; // full year
    int month = 1;   // 1-12
    int day = 1;     // 1-31
    int weekday = 1; // 1-7, 1 = Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The card families' access paths, in the order they are tried.
class IWakeAlarmBackends {
public:
    virtual ~IWakeAlarmBackends() = default;
    virtual int BackendCount() const = 0;
    // Opens backend index; true when its bus object (and, where the family
    // has one, its line object) is ready. What it made is handed over even
    // on failure, so that it can be released before the next try.
    virtual bool OpenBackend(int index, std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio) = 0;
    // Releases what the backends keep besides the two objects (a device).
    virtual void ReleaseDevice() = 0;
    virtual void Wait(int milliseconds) = 0;
    virtual WakeClockTime LocalTime() = 0;
};

class CWakeAlarm {
public:
    enum : int {
        kClockAddress = 0xD0,
        kWakeLine = 23
    };

    explicit CWakeAlarm(IWakeAlarmBackends& backends);
    virtual ~CWakeAlarm();
    CWakeAlarm(const CWakeAlarm&) = delete;
    CWakeAlarm& operator=(const CWakeAlarm&) = delete;

    bool SetAlarm(int day, int hour, int minute);
    bool ClearAlarm();
    bool ProbeClock();
    bool IsReady() const { return m_bReady != 0; }
    // The backend in use, -1 when none.
    int Backend() const { return m_nBackend; }

    static uint8_t Bcd(int value) { return static_cast<uint8_t>((value / 10) * 16 + value % 10); }

protected:
    bool WriteControl(uint8_t value);
    bool ClearStatus();
    bool ResetWakeLatch();
    bool SetClock();
    void ReleaseBackends();

private:
    bool WriteClock(uint8_t reg, uint16_t length, const uint8_t* bytes);
    bool Usable() const { return m_bReady && m_pI2C; }

    IWakeAlarmBackends& m_backends;
    std::unique_ptr<CCardI2C> m_pI2C;
    std::unique_ptr<CCardGpio> m_pGpio;
    int m_bReady = 0;
    int m_nBackend = -1;
};
