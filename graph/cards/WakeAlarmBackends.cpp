/*
 * Keeps COM running for the object's life and supplies the clock logic with local time and a Vamp
 * device. The device is made on first use and kept until ReleaseDevice, which may be called
 * repeatedly.
 */
#include "WakeAlarmBackends.h"

CWakeAlarmBackendsBase::CWakeAlarmBackendsBase() : m_bComStarted(SUCCEEDED(CoInitialize(nullptr))) {}

CWakeAlarmBackendsBase::~CWakeAlarmBackendsBase()
{
    // The device must be gone before COM is shut down below.
    ReleaseDevice();
    // A thread of another apartment kind refused the start: nothing to end.
    if (m_bComStarted)
        CoUninitialize();
}

void CWakeAlarmBackendsBase::ReleaseDevice()
{
    if (m_pVampDevice) {
        m_pVampDevice->Close();
        m_pVampDevice.reset();
    }
}

WakeClockTime CWakeAlarmBackendsBase::LocalTime()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    WakeClockTime t;
    t.year = st.wYear;
    t.month = st.wMonth;
    t.day = st.wDay;
    // Windows counts Sunday as 0, the clock as 1.
    t.weekday = st.wDayOfWeek + 1;
    t.hour = st.wHour;
    t.minute = st.wMinute;
    t.second = st.wSecond;
    return t;
}

bool CWakeAlarmBackendsBase::OpenVampDevice(int index, int attempts, std::unique_ptr<CCardI2C>& i2c,
                                            std::unique_ptr<CCardGpio>& gpio)
{
    if (!m_pVampDevice)
        m_pVampDevice.reset(new CVampDevice());
    m_pVampDevice->SelectDevice(index);
    // Each interface's reference moves into its object's Open.
    IUnknown* bus = nullptr;
    IUnknown* lines = nullptr;
    m_pVampDevice->GetI2CInterface(&bus);
    m_pVampDevice->GetGpioInterface(&lines);
    CVampCardI2C* vampBus = new CVampCardI2C();
    vampBus->SetAttempts(attempts);
    i2c.reset(vampBus);
    gpio.reset(new CVampCardGpio());
    // Both opens run before their results are combined, so each object takes over its interface
    // even when the other fails.
    const bool busOpen = i2c->Open(bus) != 0;
    const bool linesOpen = gpio->Open(lines) != 0;
    return busOpen && linesOpen;
}
