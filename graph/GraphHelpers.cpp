#include "GraphHelpers.h"

#include <cstring>
#include <utility>

QueryEncoderSettings::QueryEncoderSettings(IUnknown* pObject)
{
    if (pObject && m_pSettings.QueryFrom(pObject, IID_TvxEncoderSettings) != S_OK)
        m_pSettings.Reset();
}

QueryEncoderSettings::~QueryEncoderSettings() = default;

void FreeMediaTypeFields(AM_MEDIA_TYPE* pType)
{
    if (!pType)
        return;
    if (pType->cbFormat != 0)
        CoTaskMemFree(pType->pbFormat);
    pType->cbFormat = 0;
    pType->pbFormat = nullptr;
    TvxComPtr<IUnknown>::Adopt(std::exchange(pType->pUnk, nullptr)); // released here
}

void DeleteMediaType(AM_MEDIA_TYPE* pType)
{
    if (!pType)
        return;
    FreeMediaTypeFields(pType);
    CoTaskMemFree(pType);
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSource)
{
    if (!pSource)
        return nullptr;
    AM_MEDIA_TYPE* copy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!copy)
        return nullptr;
    *copy = *pSource;
    copy->pbFormat = nullptr;
    copy->cbFormat = 0;
    if (pSource->cbFormat != 0 && pSource->pbFormat) {
        copy->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pSource->cbFormat));
        if (!copy->pbFormat) {
            CoTaskMemFree(copy);
            return nullptr;
        }
        memcpy(copy->pbFormat, pSource->pbFormat, pSource->cbFormat);
        copy->cbFormat = pSource->cbFormat;
    }
    if (copy->pUnk)
        copy->pUnk->AddRef();
    return copy;
}
