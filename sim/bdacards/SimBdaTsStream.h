// The receiver's transport-stream output: the tuned multiplex's file in real
// time, looping, while the graph runs and the signal is locked.
#pragma once
#include "SimBdaCardFilter.h"

namespace simbda {

// The output pin and its worker thread. It replaces the base class's processing loop, because
// samples are paced by the multiplex rate and by the signal state, not by how fast the downstream
// filter takes them. SimTsSource says which packets are due; this class turns them into samples.
class CTsStream : public CSourceStream {
public:
    CTsStream(CSimBdaCardFilter* filter, HRESULT* hr)
        : CSourceStream(L"transport stream", hr, filter, L"MPEG2 Transport"), m_card(filter)
    {}

    HRESULT GetMediaType(int position, CMediaType* mt) override
    {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Stream);
        mt->SetSubtype(&TVX_KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT);
        mt->SetFormatType(&FORMAT_None);
        mt->SetVariableSize();
        return S_OK;
    }
    HRESULT CheckMediaType(const CMediaType* mt) override
    {
        return mt && IsEqualGUID(mt->majortype, MEDIATYPE_Stream) &&
                       IsEqualGUID(mt->subtype, TVX_KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        // The downstream request is only ever raised, to at least 8 buffers of kPacketsPerSample
        // packets; larger wishes are kept.
        if (request->cBuffers < 8)
            request->cBuffers = 8;
        const long size = static_cast<long>(kPacketsPerSample * 188);
        if (request->cbBuffer < size)
            request->cbBuffer = size;
        if (request->cbAlign < 1)
            request->cbAlign = 1;
        ALLOCATOR_PROPERTIES actual;
        HRESULT hr = allocator->SetProperties(request, &actual);
        if (FAILED(hr))
            return hr;
        // The allocator may grant less than was asked. One whole packet per buffer is enough,
        // since the loop works out the room from each sample's real size.
        return actual.cbBuffer >= 188 ? S_OK : E_FAIL;
    }
    HRESULT FillBuffer(IMediaSample*) override { return E_UNEXPECTED; } // the loop below delivers

protected:
    HRESULT DoBufferProcessingLoop() override
    {
        DWORD command;
        bool delivering = false, discontinuity = true;
        ULONGLONG generation = 0;
        do {
            // CheckRequest only peeks at a command. The waits below are made on the request
            // handle, so that a command from the filter ends them early.
            while (!CheckRequest(&command)) {
                TvxSimSignal signal{};
                const bool running = m_card->State() == State_Running;
                if (!running || !m_card->UpstreamSignal(&signal) || !signal.locked) {
                    // Forgetting the delivery state makes the next locked pass go through the
                    // start-up branch, which realigns the source's clock after the pause.
                    delivering = false;
                    WaitForSingleObject(GetRequestHandle(), kIdleWaitMs);
                    continue;
                }
                const uint64_t now = NowMs();
                if (!delivering || signal.generation != generation) {
                    // The packet count covers the first pass: generation starts at 0, and a signal
                    // that also reports 0 would otherwise look like one already started.
                    const bool newMultiplex = signal.generation != generation || !m_source.PacketCount();
                    generation = signal.generation;
                    // Two multiplexes may name the same file; it is then not read again, only
                    // restarted.
                    if (m_source.Path() != signal.file || !m_source.PacketCount()) {
                        std::string problem;
                        if (!m_source.Load(signal.file, &problem)) {
                            // A file that keeps failing is recorded once and not at each retry.
                            if (m_failed != signal.file)
                                m_card->Record("Stream " + problem);
                            m_failed = signal.file;
                            WaitForSingleObject(GetRequestHandle(), kIdleWaitMs);
                            continue;
                        }
                    }
                    if (newMultiplex) {
                        m_source.Start(now);
                        discontinuity = true;
                    } else {
                        m_source.Resync(now); // live: what was missed while stopped is gone
                    }
                    delivering = true;
                }
                const uint64_t wait = m_source.WaitMs(now);
                if (wait > 0) {
                    // The wait is capped so that a retune or a lost lock is noticed even when the
                    // next packet is far off.
                    WaitForSingleObject(GetRequestHandle(), static_cast<DWORD>(std::min<uint64_t>(wait, kIdleWaitMs)));
                    continue;
                }
                IMediaSample* sample = nullptr;
                if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) {
                    // Without a buffer the loop would spin; the short pause still ends at once
                    // when a command arrives.
                    WaitForSingleObject(GetRequestHandle(), 10);
                    continue;
                }
                BYTE* data = nullptr;
                sample->GetPointer(&data);
                // Rounded down to whole packets, so no packet is split across two samples.
                const size_t room = static_cast<size_t>(sample->GetSize()) / 188;
                const size_t n = m_source.Take(now, data, room);
                sample->SetActualDataLength(static_cast<long>(n * 188));
                sample->SetTime(nullptr, nullptr);
                // Wrapped is set by Take, so it can be read only after the packets are copied, and
                // is cleared only after it has been used here. A sample that contains the loop
                // point anywhere is marked as a whole.
                sample->SetDiscontinuity(discontinuity || m_source.Wrapped() ? TRUE : FALSE);
                sample->SetSyncPoint(TRUE);
                m_source.ClearWrapped();
                discontinuity = false;
                HRESULT hr = n ? Deliver(sample) : S_OK;
                sample->Release();
                // Anything but S_OK, S_FALSE included, means downstream wants no more data.
                // Leaving the loop returns the thread to the base class, which waits for the next
                // command.
                if (hr != S_OK)
                    return S_OK;
            }
            // CMD_STOP is left unanswered on purpose of order: it is still pending, and the base
            // class's thread procedure fetches it and replies after this loop has returned.
            if (command == CMD_RUN || command == CMD_PAUSE)
                Reply(S_OK);
            else if (command != CMD_STOP)
                Reply(static_cast<DWORD>(E_UNEXPECTED));
        } while (command != CMD_STOP);
        return S_FALSE;
    }

private:
    CSimBdaCardFilter* m_card;
    SimTsSource m_source;
    std::string m_failed;
};

} // namespace simbda
