// Output pin whose samples and stream control reach the peer on a thread of
// the pin's own, in the order they were sent.
//
// A splitter feeds several renderers from one streaming thread. While a
// graph pauses, a renderer holds its first sample and blocks inside Receive
// until the graph runs; the graph runs only once every renderer has a
// sample. Delivered directly, the first renderer to get data would stall the
// thread and starve the others for good. Through a queue each branch blocks
// alone; the allocator's buffer count bounds what waits in it.
//
// Flushes pass on at once (the queue is emptied first); a failure from
// downstream is kept and returned to the sender until the next flush or run.
#pragma once
#include "TvxDShow.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class CQueuedOutputPin : public CBaseOutputPin {
public:
    using CBaseOutputPin::CBaseOutputPin;
    ~CQueuedOutputPin() override { StopQueue(); }

    HRESULT Active() override
    {
        HRESULT hr = CBaseOutputPin::Active();
        if (SUCCEEDED(hr))
            StartQueue();
        return hr;
    }
    // Decommitting first wakes a sender waiting for a buffer; the peer is
    // stopped before us, so a Receive in progress returns.
    HRESULT Inactive() override
    {
        HRESULT hr = CBaseOutputPin::Inactive();
        StopQueue();
        return hr;
    }

    HRESULT Deliver(IMediaSample* sample) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_thread.joinable() || m_direct) {
            lock.unlock();
            return CBaseOutputPin::Deliver(sample);
        }
        if (m_flushing)
            return S_FALSE;
        if (FAILED(m_result))
            return m_result;
        sample->AddRef();
        Push({Item::Sample, sample, 0, 0, 0.0});
        return S_OK;
    }
    HRESULT DeliverEndOfStream() override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_thread.joinable()) {
            lock.unlock();
            return CBaseOutputPin::DeliverEndOfStream();
        }
        if (m_flushing)
            return S_FALSE;
        Push({Item::EndOfStream, nullptr, 0, 0, 0.0});
        return S_OK;
    }
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_thread.joinable()) {
            lock.unlock();
            return CBaseOutputPin::DeliverNewSegment(start, stop, rate);
        }
        Push({Item::NewSegment, nullptr, start, stop, rate});
        return S_OK;
    }
    HRESULT DeliverBeginFlush() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_flushing = true;
            DropQueued();
        }
        // Wakes a Receive of ours that blocks downstream.
        return CBaseOutputPin::DeliverBeginFlush();
    }
    HRESULT DeliverEndFlush() override
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_idle.wait(lock, [this] { return !m_busy; });
            DropQueued();
            m_flushing = false;
            m_result = S_OK;
        }
        return CBaseOutputPin::DeliverEndFlush();
    }

    // Waits up to `ms` until the peer has had everything sent so far; true
    // when it has.
    bool WaitQueueEmpty(DWORD ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_idle.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_busy && m_items.empty(); });
    }

protected:
    // Set by the sender around deliveries that go straight to the peer on
    // the sender's thread (to a peer that never blocks, which may change
    // the sender's state from inside its Receive).
    bool m_direct = false;

private:
    struct Item {
        enum Kind {
            Sample,
            EndOfStream,
            NewSegment
        } kind;
        IMediaSample* sample;
        REFERENCE_TIME start, stop;
        double rate;
    };

    void StartQueue()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_thread.joinable())
            return;
        m_quit = false;
        m_flushing = false;
        m_result = S_OK;
        m_thread = std::thread([this] { Run(); });
    }
    void StopQueue()
    {
        std::thread worker;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_thread.joinable())
                return;
            m_quit = true;
            DropQueued();
            worker.swap(m_thread);
        }
        m_wake.notify_all();
        worker.join();
    }
    void Push(const Item& item) // mutex held
    {
        m_items.push_back(item);
        m_wake.notify_one();
    }
    void DropQueued() // mutex held
    {
        for (const Item& item : m_items)
            if (item.sample)
                item.sample->Release();
        m_items.clear();
        m_idle.notify_all();
    }
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || !m_items.empty(); });
            if (m_quit)
                break;
            Item item = m_items.front();
            m_items.pop_front();
            m_busy = true;
            lock.unlock();
            HRESULT hr = S_OK;
            switch (item.kind) {
            case Item::Sample:
                hr = CBaseOutputPin::Deliver(item.sample);
                item.sample->Release();
                break;
            case Item::EndOfStream: CBaseOutputPin::DeliverEndOfStream(); break;
            case Item::NewSegment: CBaseOutputPin::DeliverNewSegment(item.start, item.stop, item.rate); break;
            }
            lock.lock();
            m_busy = false;
            if (FAILED(hr) && !m_flushing)
                m_result = hr;
            m_idle.notify_all();
        }
        m_busy = false;
        m_idle.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<Item> m_items;
    std::thread m_thread;
    bool m_quit = false;
    bool m_flushing = false;
    bool m_busy = false;
    HRESULT m_result = S_OK;
};
