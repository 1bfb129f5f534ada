// Stand-in of the other firm's DirectBurn muxer {CF957F80}, added to the
// graphs as "Zorir MPEG DirectBurn Muxer": the shared muxer inputs ("Input
// Video", "Input Audio") whose program stream goes to the burning engine
// (CBurnEngine) instead of an output pin, and the muxer settings the
// recorders and the encoder proxy call: one table of slots 3-42 that answers
// the settings interface and its three extensions. {CF957F53} and {CF957F56}
// keep the blocks and items the recorders set; {CF957F81} hands out the
// engine's write handle.
#pragma once
#include "EncoderProxyInterfaces.h"
#include "MuxFilterBase.h"
#include "ZorirEncoderInterfaces.h"

#include "BurnEngine.h"

class CZorirBurnMuxer : public CMuxFilterBase,
                        public IZorirMuxSettings4,
                        public IZorirMuxerFilter,
                        public IZorirSystemSettings,
                        public IZorirStreamSettings,
                        public IAMFilterMiscFlags {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CZorirBurnMuxer(IUnknown* outer, HRESULT* hr);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;
    STDMETHODIMP Pause() override;

    // The muxer settings, slots 3-32.
    STDMETHODIMP SetBurnMode(int mode) override;
    STDMETHODIMP Call4(INT_PTR) override { return S_OK; }
    STDMETHODIMP GetDriveCount(int* count) override;
    STDMETHODIMP GetDriveName(int drive, char** name) override;
    STDMETHODIMP GetDriveCaps(int drive, int* caps) override;
    STDMETHODIMP GetDiscType(int drive, int* type) override;
    STDMETHODIMP SelectDrive(int drive) override;
    STDMETHODIMP Refresh() override { return S_OK; }
    STDMETHODIMP Call11(INT_PTR) override { return S_OK; }
    STDMETHODIMP GetDiscInfo(int* record) override;
    STDMETHODIMP GetDiscValue1(int* value) override;
    STDMETHODIMP SendRecord(void*) override { return S_OK; }
    STDMETHODIMP GetTimeLeft(int* seconds) override;
    STDMETHODIMP WriteTrack(int flags, const char* folder, IBurnProgressCallback* callback) override;
    STDMETHODIMP PrepareWrite(int zero, int* value) override;
    STDMETHODIMP FinishSession(int) override { return S_OK; }
    STDMETHODIMP FinishDisc(int flags, char* label, IBurnProgressCallback* callback) override;
    STDMETHODIMP QueryValue(int selector, int* value, int size) override;
    STDMETHODIMP SendPair(int, int* result) override;
    STDMETHODIMP GetDiscValue1Mode2(int* value) override;
    STDMETHODIMP QueryRecord(int*, int*, int*) override { return S_OK; }
    STDMETHODIMP GetDiscValue2(int* value) override;
    STDMETHODIMP SendValue(void*) override { return S_OK; }
    STDMETHODIMP GetDiscValues(int* value3, int* value4) override;
    STDMETHODIMP StartBurn(int zero, IBurnProgressCallback* callback) override;
    STDMETHODIMP Call28(INT_PTR, INT_PTR, INT_PTR) override { return S_OK; }
    STDMETHODIMP Call29(INT_PTR, INT_PTR, INT_PTR) override { return S_OK; }
    STDMETHODIMP Call30(INT_PTR, INT_PTR) override { return S_OK; }
    STDMETHODIMP SetOutput(INT_PTR, INT_PTR, INT_PTR, const char*, IZorirBurnCompanion*, INT_PTR, INT_PTR) override
    {
        return S_OK;
    }
    STDMETHODIMP Call32(INT_PTR, INT_PTR, INT_PTR, INT_PTR) override { return S_OK; }
    // The extensions, slots 33-42.
    STDMETHODIMP Call33(INT_PTR, INT_PTR, INT_PTR, INT_PTR) override { return S_OK; }
    STDMETHODIMP Call34() override { return S_OK; }
    STDMETHODIMP Call35() override { return S_OK; }
    STDMETHODIMP Call36() override { return S_OK; }
    STDMETHODIMP Call37(INT_PTR, INT_PTR, INT_PTR, INT_PTR, INT_PTR, INT_PTR) override { return S_OK; }
    STDMETHODIMP SetImageFile(const char* path, int mode) override;
    STDMETHODIMP Call39(INT_PTR, int) override { return S_OK; }
    STDMETHODIMP Call40(INT_PTR, INT_PTR) override { return S_OK; }
    STDMETHODIMP Call41(INT_PTR) override { return S_OK; }
    STDMETHODIMP CommitImage() override;

    // {CF957F81}
    STDMETHODIMP Reserved1() override { return E_NOTIMPL; }
    STDMETHODIMP SetOutputForm(int form) override;
    STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
    STDMETHODIMP GetBurnValue(int* value) override;
    // {CF957F53}; its Reserved1 and Reserved3 are {CF957F81}'s
    STDMETHODIMP Reserved2() override { return E_NOTIMPL; }
    STDMETHODIMP SetSystemBlock(ZorirSystemBlock* block) override;
    STDMETHODIMP GetSystemBlock(int format, ZorirSystemBlock* block) override;
    // {CF957F56}
    STDMETHODIMP SetItem(int item, int value) override;

    // A renderer: the graph waits for its end of stream. Run with no input
    // connected (the analog path, where the MPEG encoder writes to its
    // engine) it has nothing to wait for and completes at once, as a
    // renderer does.
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
    STDMETHODIMP Run(REFERENCE_TIME start) override;

    CBurnEngine& Engine() { return m_engine; }
    int Item(int item) const { return item >= 0 && item < kItems ? m_items[item] : 0; }
    int SplitSizeMB() const { return m_splitMB; }

protected:
    HRESULT OnPacks(const uint8_t* data, size_t size, bool timed, REFERENCE_TIME start) override;
    HRESULT OnProgramEnd(const uint8_t* data, size_t size) override;

private:
    static constexpr int kItems = 32;
    CBurnEngine m_engine;
    int m_outputForm = 0;
    int m_items[kItems] = {};
    int m_splitMB = 0;
};

// The companion object {A3D7FDAB}: the proxy only passes it on.
class CZorirBurnCompanion : public CUnknown, public IZorirBurnCompanion {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    explicit CZorirBurnCompanion(IUnknown* outer) : CUnknown(L"Zorir burn companion", outer) {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
};

extern const AMOVIESETUP_FILTER g_ZorirBurnMuxerSetup;
