// The suite's lean DirectShow base for its filter libraries and stand-ins.
//
//   DsComBase.h      CUnknown (aggregation), DECLARE_IUNKNOWN, class factory,
//                    CFactoryTemplate g_Templates[] / g_cTemplates, setup data
//   DsRegister.h     COM class and filter registration (IFilterMapper2),
//                    device categories with friendly and instance names
//   DsSync.h         CCritSec, CAutoLock, CAMEvent
//   DsMediaType.h    CMediaType and AM_MEDIA_TYPE helpers
//   DsAllocator.h    CMemAllocator, CMediaSample (IMediaSample2)
//   DsFilter.h       CBaseFilter, CBasePin, CBaseInputPin, CBaseOutputPin
//   DsTransform.h    CTransformFilter and its pins
//   DsTransInPlace.h CTransInPlaceFilter (shared or copied buffers)
//   DsSource.h       CAMThread, CSource, CSourceStream (push source)
//   DsPosPassThru.h  CPosPassThru (IMediaSeeking / IMediaPosition upstream)
//   DsPropertyPage.h CBasePropertyPage
//   DsPersistStream.h CPersistStream
//   DsHarness.h      (library tvx_dshow_harness) a test source and sink pin
//                    and a small graph, to drive one filter sample by sample
//
// A server library defines g_Templates and g_cTemplates and is built with
// tvx_add_dshow_server() (dshow/CMakeLists.txt), which exports
// DllGetClassObject, DllCanUnloadNow, DllRegisterServer, DllUnregisterServer.
#pragma once
#include "DsComBase.h"
#include "DsRegister.h"
#include "DsSync.h"
#include "DsMediaType.h"
#include "DsAllocator.h"
#include "DsFilter.h"
#include "DsTransform.h"
#include "DsTransInPlace.h"
#include "DsSource.h"
#include "DsPosPassThru.h"
#include "DsPropertyPage.h"
#include "DsPersistStream.h"
