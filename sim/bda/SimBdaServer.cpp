// TelvixSimBda.dll: the system's BDA objects for the test Wine prefix, under
// the system's class ids. Registering it also lists the transport
// information filter and the MPE filter as devices, where the graphs look
// for them.
#include "SimBdaObjects.h"
#include "SimTuning.h"
#include "TvxBdaIds.h"

namespace {

// The row of nulls closes the list. A template holds only a pointer to it and no count, so each
// list needs this last row.
const TvxFilterCategory kProviderCategory[] = {{&TVX_KSCATEGORY_BDA_NETWORK_PROVIDER, nullptr, nullptr},
                                               {nullptr, nullptr, nullptr}};
// The friendly name is the same constant as the template's name below, so the two cannot drift
// apart.
const TvxFilterCategory kTifCategory[] = {{&TVX_KSCATEGORY_BDA_TRANSPORT_INFORMATION, nullptr, TVX_TIF_FRIENDLY_NAME},
                                          {nullptr, nullptr, nullptr}};
const TvxFilterCategory kMpeCategory[] = {
    {&TVX_KSCATEGORY_BDA_RECEIVER_COMPONENT, TVX_MPE_INSTANCE, TVX_MPE_FRIENDLY_NAME}, {nullptr, nullptr, nullptr}};

} // namespace

// The DirectShow base classes find this table and g_cTemplates by name, so both stay outside the
// unnamed namespace. The two nulls in each row stand for no init routine and no standard filter
// setup data. Rows for tuning spaces and locators leave out the last member, which becomes null:
// they are created by class id but listed in no category.
CFactoryTemplate g_Templates[] = {
    {L"System Tuning Spaces", &TVX_CLSID_SystemTuningSpaces, CreateSimTuningSpaceContainer, nullptr, nullptr},
    {L"DVB Tuning Space", &TVX_CLSID_DVBTuningSpace, CreateSimDvbTuningSpace, nullptr, nullptr},
    {L"DVB-S Tuning Space", &TVX_CLSID_DVBSTuningSpace, CreateSimDvbsTuningSpace, nullptr, nullptr},
    {L"ATSC Tuning Space", &TVX_CLSID_ATSCTuningSpace, CreateSimAtscTuningSpace, nullptr, nullptr},
    {L"DVB-T Locator", &TVX_CLSID_DVBTLocator, CreateSimDvbtLocator, nullptr, nullptr},
    {L"DVB-S Locator", &TVX_CLSID_DVBSLocator, CreateSimDvbsLocator, nullptr, nullptr},
    {L"ATSC Locator", &TVX_CLSID_ATSCLocator, CreateSimAtscLocator, nullptr, nullptr},
    {L"Microsoft DVBT Network Provider", &TVX_CLSID_DVBTNetworkProvider, CreateSimDvbtProvider, nullptr, nullptr,
     kProviderCategory},
    {L"Microsoft DVBS Network Provider", &TVX_CLSID_DVBSNetworkProvider, CreateSimDvbsProvider, nullptr, nullptr,
     kProviderCategory},
    {L"Microsoft ATSC Network Provider", &TVX_CLSID_ATSCNetworkProvider, CreateSimAtscProvider, nullptr, nullptr,
     kProviderCategory},
    {TVX_TIF_FRIENDLY_NAME, &TVX_CLSID_SimTif, CreateSimTif, nullptr, nullptr, kTifCategory},
    {TVX_MPE_FRIENDLY_NAME, &TVX_CLSID_SimMpe, CreateSimMpe, nullptr, nullptr, kMpeCategory},
};
// Taken from the table itself, 12 at present, so a new row needs no change here.
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
