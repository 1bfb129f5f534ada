// The thread that reads and delivers for a stand-in that pushes data (a
// splitter pulling from a reader, a file reader): started when the filter
// leaves Stopped, stopped before it returns there. Stopping decommits the
// outputs' allocators first, which wakes a delivery waiting for a buffer,
// and commits them again when the filter stays active (a seek).
#pragma once
#include "TvxDShow.h"

#include <atomic>
#include <initializer_list>
#include <thread>

class CStreamingThread {
public:
    ~CStreamingThread() { Stop({}, false); }
    template <class Fn> void Start(Fn fn)
    {
        if (m_thread.joinable())
            return;
        m_stop = false;
        m_thread = std::thread(fn);
    }
    void Stop(std::initializer_list<CBaseOutputPin*> outputs, bool recommit)
    {
        m_stop = true;
        for (CBaseOutputPin* p : outputs)
            if (p->Allocator())
                p->Allocator()->Decommit();
        if (m_thread.joinable())
            m_thread.join();
        if (recommit)
            for (CBaseOutputPin* p : outputs)
                if (p->Allocator())
                    p->Allocator()->Commit();
    }
    // For the thread's loop.
    bool Stopping() const { return m_stop; }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};
