// TelvixDTV's side of waking the PC for a recording: the card clock's alarm
// on the capture device in use, and the automatic logon switched off when
// nothing needs it. The schedule save hands the context's CCardWakeUp to
// CScheduleList::SaveSchedules.
#pragma once
#include <string>

#include "ScheduleFile.h"
#include "WakeAlarmBackends.h"

// The one access path of the device's model (its type code in the
// device-model table): the W-series bus falling back to the W350's, the
// fixed families opened as they are, and for every other model the Vamp
// device of the device's instance (1 to the device count).
class CDeviceWakeBackends : public CWakeAlarmBackendsBase {
public:
    CDeviceWakeBackends(const std::string& videoDev, int deviceInstance);

    int BackendCount() const override;
    bool OpenBackend(int index, std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio) override;

private:
    const int m_nType;
    const int m_nInstance;
};

// The alarm of the program's capture device: one object per call.
class CDeviceWakeAlarm : private CDeviceWakeBackends, public CWakeAlarm {
public:
    CDeviceWakeAlarm(const std::string& videoDev, int deviceInstance)
        : CDeviceWakeBackends(videoDev, deviceInstance), CWakeAlarm(static_cast<CDeviceWakeBackends&>(*this))
    {}
    // The clock answered the probe: the schedule dialog offers power-up.
    bool IsPresent() { return ProbeClock(); }
};

// The schedule save's wake-up for the device in use.
class CCardWakeUp : public tvx::IScheduleWakeUp {
public:
    CCardWakeUp(const std::string& videoDev, int deviceInstance) : m_videoDev(videoDev), m_nInstance(deviceInstance) {}
    void DisableAutoLogon() override;
    void SetAlarm(int day, int hour, int minute) override;
    void ClearAlarm() override;

private:
    std::string m_videoDev;
    int m_nInstance;
};
