/*
 * Finds a card clock over the first access path that opens, sets it to local time and programs its
 * alarm. All the work starts in the constructor, which opens a path, probes the clock and only
 * then marks the object ready. The public alarm calls return false on an object that is not ready.
 * The bus, the lines and the device behind them are held together and released together.
 */
#include "WakeAlarm.h"

CWakeAlarm::CWakeAlarm(IWakeAlarmBackends& backends) : m_backends(backends)
{
    bool opened = false;
    for (int i = 0; i < m_backends.BackendCount() && !opened; ++i) {
        // A failed try may have handed over objects, and they must go before the next path opens.
        if (i > 0)
            ReleaseBackends();
        opened = m_backends.OpenBackend(i, m_pI2C, m_pGpio);
        if (opened)
            m_nBackend = i;
    }
    // The probe runs even when no backend opened: it then finds no bus.
    const bool clock = ProbeClock();
    // Must be set before the two calls below, which do nothing unless Usable sees it.
    m_bReady = clock && opened ? 1 : 0;
    if (m_bReady) {
        ResetWakeLatch();
        SetClock();
    } else {
        ReleaseBackends();
        m_nBackend = -1;
    }
}

CWakeAlarm::~CWakeAlarm()
{
    // The latch is reset first because that needs the bus. An object that never became ready has
    // already released everything.
    if (m_bReady) {
        ResetWakeLatch();
        ReleaseBackends();
    }
}

void CWakeAlarm::ReleaseBackends()
{
    // The bus and line objects go before the device they may depend on.
    m_pGpio.reset();
    m_pI2C.reset();
    m_backends.ReleaseDevice();
}

bool CWakeAlarm::WriteClock(uint8_t reg, uint16_t length, const uint8_t* bytes)
{
    return m_pI2C->Write(kClockAddress, 1, &reg, length, bytes) == CARD_OK;
}

bool CWakeAlarm::ProbeClock()
{
    // Tests the bus directly and not through Usable, since the constructor calls this before the
    // object is ready.
    if (!m_pI2C)
        return false;
    const uint8_t pattern[3] = {0x01, 0x01, 0x01};
    if (!WriteClock(0x0B, 3, pattern))
        return false;
    uint8_t read[3] = {};
    for (int i = 0; i < 3; ++i) {
        const uint8_t reg = static_cast<uint8_t>(0x0B + i);
        if (m_pI2C->Read(kClockAddress, 1, &reg, 1, &read[i]) != CARD_OK)
            return false;
    }
    const uint8_t blank[3] = {0xFF, 0xFF, 0xFF};
    WriteClock(0x0B, 3, blank);
    // Any nonzero value read back counts as a clock; the pattern itself is not compared.
    return read[0] && read[1] && read[2];
}

bool CWakeAlarm::SetClock()
{
    if (!Usable())
        return false;
    const WakeClockTime t = m_backends.LocalTime();
    // One write fills registers 0 to 6 in BCD, so 59 seconds are sent as 0x59.
    const uint8_t bytes[7] = {Bcd(t.second),
                              Bcd(t.minute),
                              Bcd(t.hour),
                              Bcd(t.weekday),
                              Bcd(t.day),
                              static_cast<uint8_t>(Bcd(t.month) | (t.year > 2000 ? 0x80 : 0x00)),
                              Bcd(((t.year % 100) + 100) % 100)};
    return WriteClock(0x00, 7, bytes);
}

bool CWakeAlarm::SetAlarm(int day, int hour, int minute)
{
    if (!Usable())
        return false;
    // Values out of range are replaced, not refused: day 32 becomes 1 and hour 24 becomes 0.
    if (day < 1 || day > 31)
        day = 1;
    if (hour < 0 || hour > 23)
        hour = 0;
    if (minute < 0 || minute > 59)
        minute = 0;
    // Day 15 at 7:30 gives 00 30 07 15, seconds first.
    const uint8_t bytes[4] = {0x00, Bcd(minute), Bcd(hour), Bcd(day)};
    if (!WriteClock(0x07, 4, bytes))
        return false;
    WriteControl(0x01);
    return true;
}

bool CWakeAlarm::ClearAlarm()
{
    if (!Usable())
        return false;
    // Day 0 never matches.
    const uint8_t bytes[4] = {0x00, 0x00, 0x00, 0x00};
    const bool ok = WriteClock(0x07, 4, bytes);
    WriteControl(0x01);
    return ok;
}

bool CWakeAlarm::WriteControl(uint8_t value)
{
    return Usable() && WriteClock(0x0E, 1, &value);
}

bool CWakeAlarm::ClearStatus()
{
    const uint8_t zero = 0x00;
    return Usable() && WriteClock(0x0F, 1, &zero);
}

// The wake output is re-armed by a low pulse on line 23.
bool CWakeAlarm::ResetWakeLatch()
{
    if (!Usable() || !ClearStatus())
        return false;
    m_backends.Wait(50);
    // Lines are optional: without them only the status is cleared.
    if (m_pGpio && m_pGpio->IsOpen())
        m_pGpio->SetLine(kWakeLine, 0);
    m_backends.Wait(10);
    if (m_pGpio && m_pGpio->IsOpen())
        m_pGpio->SetLine(kWakeLine, 1);
    return true;
}
