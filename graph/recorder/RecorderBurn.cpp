// CRecorderComponent: the disc-burning pass-through to the DirectBurn
// muxer's settings. Each code answers 1 when the muxer call returned S_OK,
// 0 when the interface or the argument is missing or the call failed.
#include "RecorderComponent.h"

#include "GraphCommands.h"

namespace {

// Success codes other than S_OK, such as S_FALSE, count as failure too.
inline int Ok(HRESULT hr)
{
    return hr == S_OK ? 1 : 0;
}

} // namespace

// Image kinds write the recording into the file of GMC_REC_SET_FILE_NAME
// instead of a drive.
int CRecorderComponent::BurnSelectImage()
{
    ITvixEncoderConfig* proxy = GetEncoderProxy();
    if (!proxy)
        return 0;
    TvxComPtr<ITvixEncoderConfig> settings;
    if (settings.QueryFrom(proxy, IID_ITvixEncoderSettings) != S_OK || !settings)
        return 0;
    // Kind 5 passes 0 and kind 6 passes 2; BurnCommand sends no other kind here.
    settings->SetImageFile(m_szFileName, m_nRecordKind == 5 ? 0 : 2);
    settings->CommitImage();
    // Starts at 1 so that a query that writes nothing counts as a failure; the answer is 1 only
    // for S_OK with a value of 0 or less.
    int value = 1;
    return proxy->QueryValue(1, &value, sizeof value) == S_OK && value < 1 ? 1 : 0;
}

// Works in two stages. The first switch answers the codes that need no muxer settings and turns
// unknown codes away with *pHandled false. The rest break out of it, fetch the settings, and all
// but the refresh need a non-null pArg.
int CRecorderComponent::BurnCommand(int32_t nCode, void* pArg, bool* pHandled)
{
    *pHandled = true;
    auto* words = static_cast<int32_t*>(pArg);
    switch (nCode) {
    case GMC_BURN_RELEASE:
        // Answers through its out word only.
        ReleaseEncoderProxy();
        // With the proxy gone, GetEncoderSettings falls back to the component's own muxer, so the
        // word tells whether that one can be had.
        if (words)
            *words = GetEncoderSettings() ? 1 : 0;
        RemoveAndRelease(m_pbfDirectBurnMux);
        return 0;
    case GMC_BURN_GET_MODE:
        if (!words)
            return 0;
        *words = m_nBurnMode;
        return 1;
    case GMC_BURN_SET_CALLBACK:
        // Kept for GMC_BURN_WRITE and GMC_BURN_FINISH; GMC_BURN_START takes its callback from its
        // own argument instead.
        m_pBurnCallback = TvxComPtr<IBurnProgressCallback>(static_cast<IBurnProgressCallback*>(pArg));
        return 1;
    case GMC_BURN_IS_AVAILABLE:
        // Answers through its out word only.
        ReleaseEncoderSettings();
        // Asking makes the proxy when there is none, and while it exists GetEncoderSettings takes
        // the settings from it.
        if (words)
            *words = GetEncoderProxy() ? 1 : 0;
        return 0;
    case GMC_BURN_SELECT_DRIVE:
        // Image kinds never look at pArg; other kinds go on to the second switch and need a drive
        // number there.
        if (m_nRecordKind == 5 || m_nRecordKind == 6)
            return BurnSelectImage();
        break;
    case GMC_BURN_SET_MODE:
    case GMC_BURN_GET_DRIVE_COUNT:
    case GMC_BURN_GET_DRIVE_INFO:
    case GMC_BURN_REFRESH:
    case GMC_BURN_GET_DISC_INFO:
    case GMC_BURN_WRITE:
    case GMC_BURN_FINISH:
    case GMC_BURN_START:
    case GMC_BURN_SEND_RECORD:
    case GMC_BURN_GET_TIME_LEFT:
    case GMC_BURN_QUERY_RECORD:
    case GMC_BURN_SEND_VALUE:
    case GMC_BURN_SEND_PAIR: break;
    default: *pHandled = false; return 0;
    }
    IZorirMuxSettings* s = GetEncoderSettings();
    if (!s)
        return 0;
    if (nCode == GMC_BURN_REFRESH)
        return Ok(s->Refresh());
    if (!pArg)
        return 0;
    switch (nCode) {
    case GMC_BURN_SET_MODE:
        // The mode is remembered only once the muxer has taken it, since GMC_BURN_GET_MODE reports
        // it and GMC_BURN_GET_DISC_INFO chooses its status call by it.
        if (s->SetBurnMode(*words) != S_OK)
            return 0;
        m_nBurnMode = *words;
        return 1;
    case GMC_BURN_GET_DRIVE_COUNT: return Ok(s->GetDriveCount(words));
    case GMC_BURN_GET_DRIVE_INFO: {
        // The answer 1 means that the settings were there; the results of the three calls are not
        // part of it. GMC_BURN_GET_DISC_INFO answers the same way.
        auto* q = static_cast<TvxBurnDriveQuery*>(pArg);
        s->GetDriveName(q->nIndex, &q->pszName);
        s->GetDriveCaps(q->nIndex, &q->nCaps);
        s->GetDiscType(q->nIndex, &q->nDiscType);
        return 1;
    }
    case GMC_BURN_SELECT_DRIVE: return Ok(s->SelectDrive(*words));
    case GMC_BURN_GET_DISC_INFO: {
        auto* r = static_cast<TvxBurnDiscQuery*>(pArg);
        s->GetDiscInfo(&r->nDiscType);
        if (m_nBurnMode == 2)
            s->GetDiscValue1Mode2(&r->nStatus);
        else
            s->GetDiscValue1(&r->nStatus);
        s->GetDiscValue2(&r->nUsedBlocks);
        s->GetDiscValues(&r->nFreeBlocks, &r->nBlockSize);
        return 1;
    }
    case GMC_BURN_WRITE: {
        auto* w = static_cast<TvxBurnWriteRecord*>(pArg);
        int prepared = 0;
        // A single & runs both calls even when one fails, where && could skip one; 1 & 0 still
        // answers 0. GMC_BURN_FINISH does the same.
        const int result =
            Ok(s->WriteTrack(w->nFlags, w->pszFolder, m_pBurnCallback)) & Ok(s->PrepareWrite(0, &prepared));
        // Done whatever the result above was, and without effect on the answer: the value read
        // from the muxer filter is handed to the encoder's output.
        if (IZorirOutput* output = GetOutputInterface()) {
            output->SetMode(8);
            TvxComPtr<IZorirMuxerFilter> muxer;
            int value = 0;
            if (m_pbfDirectBurnMux && muxer.QueryFrom(m_pbfDirectBurnMux, IID_IZorirMuxerFilter) == S_OK && muxer &&
                muxer->GetBurnValue(&value) == S_OK)
                output->SetBurnValue(value);
        }
        return result;
    }
    case GMC_BURN_FINISH: {
        auto* f = static_cast<TvxBurnFinishRecord*>(pArg);
        return Ok(s->FinishSession(0)) & Ok(s->FinishDisc(f->nFlags, f->szLabel, m_pBurnCallback));
    }
    case GMC_BURN_START: return Ok(s->StartBurn(0, static_cast<IBurnProgressCallback*>(pArg)));
    case GMC_BURN_SEND_RECORD: return Ok(s->SendRecord(pArg));
    case GMC_BURN_GET_TIME_LEFT: return Ok(s->GetTimeLeft(words));
    // The argument must hold three int32_t words here, and two for GMC_BURN_SEND_PAIR.
    case GMC_BURN_QUERY_RECORD: return Ok(s->QueryRecord(&words[0], &words[1], &words[2]));
    case GMC_BURN_SEND_VALUE: return Ok(s->SendValue(pArg));
    case GMC_BURN_SEND_PAIR: return Ok(s->SendPair(words[0], &words[1]));
    default: return 0;
    }
}
