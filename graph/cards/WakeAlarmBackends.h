// What the access paths to a card clock share in both programs: COM started
// for the object's life, the waits, the local time, and the Vamp device the
// Vamp path makes (kept here and released between attempts).
#pragma once
#include <windows.h>

#include <memory>

#include "VampCards.h"
#include "WakeAlarm.h"

class CWakeAlarmBackendsBase : public IWakeAlarmBackends {
public:
    ~CWakeAlarmBackendsBase() override;
    CWakeAlarmBackendsBase(const CWakeAlarmBackendsBase&) = delete;
    CWakeAlarmBackendsBase& operator=(const CWakeAlarmBackendsBase&) = delete;

    void ReleaseDevice() override;
    void Wait(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }
    WakeClockTime LocalTime() override;

protected:
    CWakeAlarmBackendsBase();
    // The bus and lines of the enumerator's device index, each transfer made
    // up to attempts times; true when both opened.
    bool OpenVampDevice(int index, int attempts, std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio);

private:
    const bool m_bComStarted;
    std::unique_ptr<CVampDevice> m_pVampDevice;
};
