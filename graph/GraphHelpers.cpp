#include "GraphHelpers.h"

#include <cstring>

QueryEncoderSettings::QueryEncoderSettings(IUnknown* pObject)
{
    if (pObject && pObject->QueryInterface(IID_TvxEncoderSettings, reinterpret_cast<void**>(&m_pSettings)) != S_OK)
        m_pSettings = nullptr;
}

QueryEncoderSettings::~QueryEncoderSettings()
{
    ComRelease(&m_pSettings);
}

void FreeMediaTypeFields(AM_MEDIA_TYPE* pType)
{
    if (!pType)
        return;
    if (pType->cbFormat != 0)
        CoTaskMemFree(pType->pbFormat);
    pType->cbFormat = 0;
    pType->pbFormat = nullptr;
    ComRelease(&pType->pUnk);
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
