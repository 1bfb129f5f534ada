// CEncoderProxy: the program's own COM object between the recorders and the
// other firm's MPEG muxer. It creates the muxer and the companion object,
// keeps the muxer's settings interface, answers IBaseFilter with the
// muxer's own filter and forwards its 45-slot encoder-configuration
// interface to the muxer settings in another slot order
// (EncoderProxyInterfaces.h). Burn workers call it on their own threads:
// the reference count and the two small values it keeps change atomically.
#pragma once
#include <windows.h>

#include "EncoderProxyInterfaces.h"

// S_OK with a new proxy in *out (its one reference), E_OUTOFMEMORY when it
// cannot be made, E_POINTER without out. A muxer or companion that cannot
// be created leaves the proxy without it; that is not a failure here.
HRESULT CreateEncoderProxy(ITvixEncoderConfig** out);

class CEncoderProxy final : public ITvixEncoderConfig {
public:
    CEncoderProxy();
    CEncoderProxy(const CEncoderProxy&) = delete;
    CEncoderProxy& operator=(const CEncoderProxy&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE SetBurnMode(int mode) override;
    HRESULT STDMETHODCALLTYPE Call4(INT_PTR a) override;
    HRESULT STDMETHODCALLTYPE GetDiscValue2(int* value) override;
    HRESULT STDMETHODCALLTYPE GetDriveCount(int* count) override;
    HRESULT STDMETHODCALLTYPE GetDriveName(int drive, char** name) override;
    HRESULT STDMETHODCALLTYPE GetDriveCaps(int drive, int* caps) override;
    HRESULT STDMETHODCALLTYPE GetDiscType(int drive, int* type) override;
    HRESULT STDMETHODCALLTYPE SendPair(int value, int* result) override;
    HRESULT STDMETHODCALLTYPE SetModeAndCountDrives(int mode, int* count) override;
    HRESULT STDMETHODCALLTYPE SelectDrive(int drive) override;
    HRESULT STDMETHODCALLTYPE Refresh() override;
    HRESULT STDMETHODCALLTYPE Call11(INT_PTR a) override;
    HRESULT STDMETHODCALLTYPE GetDiscInfo(int* record) override;
    HRESULT STDMETHODCALLTYPE GetDiscValue1(int* value) override;
    HRESULT STDMETHODCALLTYPE SendRecord(void* record) override;
    HRESULT STDMETHODCALLTYPE GetTimeLeft(int* seconds) override;
    HRESULT STDMETHODCALLTYPE GetDiscValue1Mode2(int* value) override;
    HRESULT STDMETHODCALLTYPE QueryRecord(int* value0, int* value1, int* value2) override;
    HRESULT STDMETHODCALLTYPE SendValue(void* value) override;
    HRESULT STDMETHODCALLTYPE GetDiscValues(int* value3, int* value4) override;
    HRESULT STDMETHODCALLTYPE StartBurn(int zero, IBurnProgressCallback* callback) override;
    HRESULT STDMETHODCALLTYPE Call28(INT_PTR a, INT_PTR b, INT_PTR c) override;
    HRESULT STDMETHODCALLTYPE Call29(INT_PTR a, INT_PTR b, INT_PTR c) override;
    HRESULT STDMETHODCALLTYPE Call30(INT_PTR a, INT_PTR b) override;
    HRESULT STDMETHODCALLTYPE WriteTrack(int flags, const char* folder, IBurnProgressCallback* callback) override;
    HRESULT STDMETHODCALLTYPE SetOutput(INT_PTR a, INT_PTR b, INT_PTR c, const char* name, INT_PTR d,
                                        INT_PTR e) override;
    HRESULT STDMETHODCALLTYPE PrepareWrite(int zero, int* value) override;
    HRESULT STDMETHODCALLTYPE FinishSession(int zero) override;
    HRESULT STDMETHODCALLTYPE FinishDisc(int flags, char* label, IBurnProgressCallback* callback) override;
    HRESULT STDMETHODCALLTYPE Call32(INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d) override;
    HRESULT STDMETHODCALLTYPE QueryValue(int selector, int* value, int size) override;
    IZorirMuxSettings* GetMuxerSettings() override;
    HRESULT STDMETHODCALLTYPE Call33(INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d) override;
    int STDMETHODCALLTYPE IsOutputNameClear() override;
    HRESULT STDMETHODCALLTYPE Call37(INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d, INT_PTR e, INT_PTR f) override;
    HRESULT STDMETHODCALLTYPE SetImageFile(const char* path, int mode) override;
    HRESULT STDMETHODCALLTYPE Call39(INT_PTR a, int value) override;
    HRESULT STDMETHODCALLTYPE Call40(INT_PTR a, INT_PTR b) override;
    HRESULT STDMETHODCALLTYPE Call41(INT_PTR a) override;
    HRESULT STDMETHODCALLTYPE CommitImage() override;
    HRESULT STDMETHODCALLTYPE GetImageMode(int* value) override;
    void* Destroy(unsigned int flags) override;

private:
    ~CEncoderProxy() = default; // through Destroy only

    // Calls `call` on the muxer's interface `iid`, released again;
    // E_NOINTERFACE without a muxer or when the muxer lacks it.
    template <class I, class Call> HRESULT OnExtension(REFIID iid, Call call);

    volatile LONG m_cRef = 1;
    volatile LONG m_bOutputName = 0; // set by slot 28 with a name, cleared by 27 and 28 without
    IZorirMuxSettings* m_pMuxSettings = nullptr;
    IZorirBurnCompanion* m_pCompanion = nullptr;
    volatile LONG m_nImageMode = -1; // second argument of the last slot 38 or 39
};
