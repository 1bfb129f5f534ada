/*
 * Maps the capture device's model code to the card bus, and for some families also the GPIO lines,
 * through which a wake alarm is set or cleared. The code is looked up once from the device name,
 * and OpenBackend then makes and opens the matching objects. The schedule save's calls each build
 * their own alarm object from the stored name and instance.
 */
#include "CardWakeUp.h"

#include "AutoLogon.h"
#include "BdaAnalogCard.h"
#include "DeviceModels.h"
#include "VendorCards.h"

CDeviceWakeBackends::CDeviceWakeBackends(const std::string& videoDev, int deviceInstance)
    : m_nType(DeviceModelTypeOf(videoDev.c_str())), m_nInstance(deviceInstance)
{}

int CDeviceWakeBackends::BackendCount() const
{
    return m_nType == DEVTYPE_W_SERIES ? 2 : 1;
}

namespace {

// Every object the family makes must open.
template <class Bus, class Lines> bool OpenPair(std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio)
{
    // The bus comes first, and if it does not open no GPIO object is made. A false return can
    // still leave i2c holding the object that failed.
    i2c.reset(new Bus());
    if (!i2c->Open(nullptr))
        return false;
    gpio.reset(new Lines());
    return gpio->Open(nullptr) != 0;
}

template <class Bus> bool OpenBus(std::unique_ptr<CCardI2C>& i2c)
{
    i2c.reset(new Bus());
    return i2c->Open(nullptr) != 0;
}

} // namespace

bool CDeviceWakeBackends::OpenBackend(int index, std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio)
{
    // The families that have only a bus leave gpio as the caller passed it.
    switch (m_nType) {
    case DEVTYPE_W_SERIES: return index == 0 ? OpenBus<CWSeriesCardI2C>(i2c) : OpenBus<CW350CardI2C>(i2c);
    case DEVTYPE_M630: return OpenPair<CM630CardI2C, CM630CardGpio>(i2c, gpio);
    case DEVTYPE_R410: return OpenBus<CR410CardI2C>(i2c);
    case DEVTYPE_4417X: return OpenPair<C4417xCardI2C, C4417xCardGpio>(i2c, gpio);
    case DEVTYPE_TV:
    case DEVTYPE_DVBT:
    case DEVTYPE_DVBS:
    case DEVTYPE_DUAL:
    case DEVTYPE_HYBRID: return OpenPair<CBdaAnalogCardI2C, CBdaAnalogCardGpio>(i2c, gpio);
    default:
        // Instances count from 1.
        return m_nInstance >= 1 && OpenVampDevice(m_nInstance, 5, i2c, gpio);
    }
}

void CCardWakeUp::DisableAutoLogon()
{
    tvx::CAutoLogon logon;
    logon.Disable();
}

void CCardWakeUp::SetAlarm(int day, int hour, int minute)
{
    CDeviceWakeAlarm alarm(m_videoDev, m_nInstance);
    alarm.SetAlarm(day, hour, minute);
}

void CCardWakeUp::ClearAlarm()
{
    CDeviceWakeAlarm alarm(m_videoDev, m_nInstance);
    alarm.ClearAlarm();
}
