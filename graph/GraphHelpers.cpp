/*
 * Keeps one queried settings interface for an object's lifetime and frees what a media type owns,
 * accepting null for both.
 */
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
    if (pType)
        FreeMediaType(*pType);
}
