// The Windows Media writer filter as the recorders use it: created by class
// id, configured through IConfigAsfWriter, named through IFileSinkFilter.
// mingw-w64 declares neither; the stand-in in sim/ implements both.
#pragma once
#include <objbase.h>

struct IWMProfile;

// {7C23220E-55BB-11D3-8B16-00C04FB6BD3D}
inline constexpr GUID TVX_CLSID_WMAsfWriter = {
    0x7C23220E, 0x55BB, 0x11D3, {0x8B, 0x16, 0x00, 0xC0, 0x4F, 0xB6, 0xBD, 0x3D}};
// {45086030-F7E4-486A-B504-826BB5792A3B}
inline constexpr GUID TVX_IID_IConfigAsfWriter = {
    0x45086030, 0xF7E4, 0x486A, {0xB5, 0x04, 0x82, 0x6B, 0xB5, 0x79, 0x2A, 0x3B}};

struct IConfigAsfWriter : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfileId(DWORD id) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentProfileId(DWORD* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfileGuid(REFGUID profile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentProfileGuid(GUID* profile) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfile(IWMProfile* profile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentProfile(IWMProfile** profile) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIndexMode(BOOL index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIndexMode(BOOL* index) = 0;
};
