// Media types, samples, the allocator, COM objects, the worker thread and
// persistence of the filter base.
#include "TestFilters.h"
#include <gtest/gtest.h>
#include <dvdmedia.h>
#include <thread>

namespace {

// Ties COM to a scope, so a test that returns early from a failed ASSERT still uninitializes it.
struct ComInit {
    ComInit() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComInit() { CoUninitialize(); }
};

// Makes a video type and resizes its format block only when another size is asked for, such as 20
// bytes for a block too short to hold its header.
CMediaType VideoType(const GUID& subtype, ULONG formatBytes = sizeof(VIDEOINFOHEADER))
{
    CMediaType mt;
    TestVideoType(&mt, subtype);
    if (formatBytes != mt.FormatLength())
        mt.ReallocFormatBuffer(formatBytes);
    return mt;
}

TEST(MediaType, CopiesOwnTheirFormatBlock)
{
    CMediaType a = VideoType(MEDIASUBTYPE_RGB32);
    CMediaType b(a);
    // Different pointers with equal contents show a deep copy; a shared block would pass the
    // equality check alone.
    ASSERT_NE(a.Format(), b.Format());
    EXPECT_TRUE(a == b);
    // Writing through b must leave a untouched. The types then differ only inside the format
    // block, so this also shows that comparison reads the block's bytes.
    reinterpret_cast<VIDEOINFOHEADER*>(b.Format())->bmiHeader.biWidth = 1;
    EXPECT_FALSE(a == b);
    b = a;
    EXPECT_TRUE(a == b);
    b = b; // self-assignment keeps the block
    EXPECT_TRUE(a == b);

    // The raw structure has a format block of its own. The temporary CMediaType copies it once
    // more, and DeleteMediaType frees both the structure and its block.
    AM_MEDIA_TYPE* raw = CreateMediaType(&a);
    ASSERT_NE(raw, nullptr);
    EXPECT_TRUE(CMediaType(*raw) == a);
    DeleteMediaType(raw);

    // Shrinking keeps the leading bytes. rcSource.left is the first field of VIDEOINFOHEADER, so
    // it still lies within the 8 that remain.
    a.ReallocFormatBuffer(8);
    EXPECT_EQ(a.FormatLength(), 8u);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(a.Format())->rcSource.left, 0);
    a.SetFormat(nullptr, 0);
    EXPECT_EQ(a.Format(), nullptr);
}

TEST(MediaType, PartialMatchTreatsNullGuidsAsWildcards)
{
    CMediaType rgb = VideoType(MEDIASUBTYPE_RGB32);
    struct Case {
        const GUID* major;
        const GUID* sub;
        bool matches;
    } cases[] = {
        {&GUID_NULL, &GUID_NULL, true},
        {&MEDIATYPE_Video, &GUID_NULL, true},
        {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32, true},
        {&MEDIATYPE_Audio, &GUID_NULL, false},
        {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2, false},
    };
    for (const Case& c : cases) {
        CMediaType partial;
        partial.SetType(c.major);
        partial.SetSubtype(c.sub);
        // True even for the row with both major type and subtype set, because the format type is
        // never filled in here.
        EXPECT_TRUE(partial.IsPartiallySpecified());
        EXPECT_EQ(rgb.MatchesPartial(&partial), c.matches);
    }
    EXPECT_FALSE(rgb.IsPartiallySpecified());
}

TEST(MediaType, BitmapHeaderIsFoundByFormatTypeAndNotInShortBlocks)
{
    CMediaType v1 = VideoType(MEDIASUBTYPE_RGB32);
    ASSERT_NE(GetBitmapInfoHeader(&v1), nullptr);
    EXPECT_EQ(GetBitmapInfoHeader(&v1)->biWidth, kTestWidth);

    CMediaType v2;
    v2.SetType(&MEDIATYPE_Video);
    v2.SetFormatType(&FORMAT_VideoInfo2);
    auto* vih2 = reinterpret_cast<VIDEOINFOHEADER2*>(v2.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
    vih2->bmiHeader.biWidth = 720;
    ASSERT_NE(GetBitmapInfoHeader(&v2), nullptr);
    EXPECT_EQ(GetBitmapInfoHeader(&v2)->biWidth, 720);

    // In VIDEOINFOHEADER the bitmap header starts at byte 48, after two 16-byte rectangles, two
    // 4-byte rates and an 8-byte frame time. A 20-byte block ends before it, so the lookup must
    // give null and not a pointer past the end.
    CMediaType shortBlock = VideoType(MEDIASUBTYPE_RGB32, 20);
    EXPECT_EQ(GetBitmapInfoHeader(&shortBlock), nullptr);
    CMediaType none;
    EXPECT_EQ(GetBitmapInfoHeader(&none), nullptr);
}

// Each test gets a fresh allocator and must leave the count of live base objects where it found
// it, so a leaked sample or allocator fails the test that caused it.
struct AllocatorFixture : ::testing::Test {
    void SetUp() override
    {
        baseline = CBaseObject::ObjectsActive();
        HRESULT hr = S_OK;
        impl = new CMemAllocator(L"test", nullptr, &hr);
        // This query takes the first reference. The test owns the object through alloc; impl is a
        // plain pointer to the same object and holds no reference.
        impl->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&alloc));
    }
    void TearDown() override
    {
        // Null when a test has already given up its reference itself; only the object count is
        // checked then.
        if (alloc) {
            EXPECT_EQ(alloc->Release(), 0u);
        }
        EXPECT_EQ(CBaseObject::ObjectsActive(), baseline);
    }
    HRESULT Set(LONG buffers, LONG size, LONG align = 1, LONG prefix = 0)
    {
        ALLOCATOR_PROPERTIES want{buffers, size, align, prefix}, got{};
        return alloc->SetProperties(&want, &got);
    }
    long baseline = 0;
    CMemAllocator* impl = nullptr;
    IMemAllocator* alloc = nullptr;
};

TEST_F(AllocatorFixture, RefusesBadPropertiesAndUncommittedUse)
{
    // Nothing has been sized yet, so there is nothing to allocate.
    EXPECT_EQ(alloc->Commit(), VFW_E_SIZENOTSET);
    // An alignment has to be a power of two, which rules out 0 and 3.
    EXPECT_EQ(Set(2, 100, 0), VFW_E_BADALIGN);
    EXPECT_EQ(Set(2, 100, 3), VFW_E_BADALIGN);
    ASSERT_EQ(Set(2, 100), S_OK);
    IMediaSample* s = nullptr;
    EXPECT_EQ(alloc->GetBuffer(&s, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    ASSERT_EQ(alloc->Commit(), S_OK);
    EXPECT_EQ(Set(2, 100), VFW_E_ALREADY_COMMITTED);
}

TEST_F(AllocatorFixture, AlignsDataAfterThePrefixAndRunsOutWithoutWaiting)
{
    ASSERT_EQ(Set(2, 100, 16, 8), S_OK);
    ASSERT_EQ(alloc->Commit(), S_OK);
    IMediaSample *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(alloc->GetBuffer(&a, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(alloc->GetBuffer(&b, nullptr, nullptr, 0), S_OK);
    // Both buffers are out. Without AM_GBF_NOWAIT this call would block for good, as the same
    // thread holds them.
    EXPECT_EQ(alloc->GetBuffer(&c, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
    BYTE *pa = nullptr, *pb = nullptr;
    a->GetPointer(&pa);
    b->GetPointer(&pb);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pa) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pb) % 16, 0u);
    // Each buffer needs its 8-byte prefix and 100 bytes of data, so starts closer than 108 would
    // overlap. As both are multiples of 16, the real distance is at least 112.
    EXPECT_GE(pa > pb ? pa - pb : pb - pa, 108);
    EXPECT_EQ(impl->Outstanding(), 2);
    a->Release();
    // Releasing a put its buffer back in the pool, so the same request that timed out now succeeds
    // at once.
    ASSERT_EQ(alloc->GetBuffer(&c, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    c->Release();
    b->Release();
    EXPECT_EQ(impl->Outstanding(), 0);
}

TEST_F(AllocatorFixture, DecommitWakesAWaiterAndOutstandingSamplesKeepItAlive)
{
    ASSERT_EQ(Set(1, 64), S_OK);
    ASSERT_EQ(alloc->Commit(), S_OK);
    IMediaSample* held = nullptr;
    ASSERT_EQ(alloc->GetBuffer(&held, nullptr, nullptr, 0), S_OK);
    HRESULT waited = S_OK;
    std::thread waiter([&] {
        IMediaSample* s = nullptr;
        waited = alloc->GetBuffer(&s, nullptr, nullptr, 0);
        if (s)
            s->Release();
    });
    // Gives the waiter time to block on the single buffer. If it comes late, it finds the
    // allocator decommitted and gets the same error, so the result does not depend on timing.
    Sleep(50);
    alloc->Decommit();
    waiter.join();
    // Safe to read without a lock, since join has ended the thread that wrote it.
    EXPECT_EQ(waited, VFW_E_NOT_COMMITTED);
    // The sample outlives our last reference to the allocator.
    EXPECT_GT(alloc->Release(), 0u);
    // Keeps TearDown from releasing a second time. From here the held sample alone keeps the
    // allocator alive, so impl must not be used after the sample goes.
    alloc = nullptr;
    BYTE* p = nullptr;
    held->GetPointer(&p);
    // Decommit must not free memory while a sample is out; all 64 bytes are still writable.
    memset(p, 1, 64);
    EXPECT_EQ(held->Release(), 0u);
}

TEST_F(AllocatorFixture, SampleKeepsTimesFlagsAndTypeUntilItIsReused)
{
    ASSERT_EQ(Set(1, 64), S_OK);
    ASSERT_EQ(alloc->Commit(), S_OK);
    REFERENCE_TIME start = 100, stop = 200;
    IMediaSample* s = nullptr;
    // With only a start time given, GetTime succeeds with the special code VFW_S_NO_STOP_TIME.
    ASSERT_EQ(alloc->GetBuffer(&s, &start, nullptr, 0), S_OK);
    REFERENCE_TIME a = 0, b = 0;
    EXPECT_EQ(s->GetTime(&a, &b), VFW_S_NO_STOP_TIME);
    EXPECT_EQ(a, 100);
    s->SetTime(&start, &stop);
    EXPECT_EQ(s->GetTime(&a, &b), S_OK);
    EXPECT_EQ(b, 200);
    EXPECT_EQ(s->GetMediaTime(&a, &b), VFW_E_MEDIA_TIME_NOT_SET);
    // One byte more than the 64 the buffer holds.
    EXPECT_EQ(s->SetActualDataLength(65), VFW_E_BUFFER_OVERFLOW);
    s->SetDiscontinuity(TRUE);
    CMediaType mt = VideoType(MEDIASUBTYPE_RGB32);
    s->SetMediaType(&mt);

    AM_SAMPLE2_PROPERTIES props{};
    IMediaSample2* s2 = nullptr;
    ASSERT_EQ(s->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&s2)), S_OK);
    ASSERT_EQ(s2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)), S_OK);
    EXPECT_TRUE(props.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY);
    EXPECT_TRUE(props.dwSampleFlags & AM_SAMPLE_TYPECHANGED);
    EXPECT_EQ(props.tStop, 200);
    // Another buffer pointer cannot be set.
    props.pbBuffer = nullptr;
    EXPECT_EQ(s2->SetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)), E_INVALIDARG);
    s2->Release();
    s->Release();

    // The pool has one buffer, so this is the same one again. The times, discontinuity and type
    // set above must not leak into its next use.
    ASSERT_EQ(alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(s->GetTime(&a, &b), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(s->IsDiscontinuity(), S_FALSE);
    AM_MEDIA_TYPE* none = nullptr;
    EXPECT_EQ(s->GetMediaType(&none), S_FALSE);
    s->Release();
}

// An outer object that aggregates a filter of the base.
class Outer : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        // IUnknown is answered by the outer object itself and the rest goes to the inner one. COM
        // needs this, as a client compares IUnknown pointers to tell whether two interfaces belong
        // to one object.
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++ref; }
    // Never deletes: the object lives on the test's stack, and its starting count of 1 stands for
    // the test itself.
    STDMETHODIMP_(ULONG) Release() override { return --ref; }
    IUnknown* inner = nullptr;
    LONG ref = 1;
};

TEST(ComObject, AggregatedFilterCountsOnItsOuterObject)
{
    long baseline = CBaseObject::ObjectsActive();
    Outer outer;
    CFactoryTemplate t{L"stamp", &CLSID_TvxTestStamp, CreateTestStamp, nullptr, nullptr};
    auto* factory = new CClassFactory(&t);
    factory->AddRef();
    IBaseFilter* direct = nullptr;
    // While aggregating, COM lets a creator ask only for IUnknown, because that is the one
    // interface that controls the inner object's own lifetime.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IBaseFilter, reinterpret_cast<void**>(&direct)),
              CLASS_E_NOAGGREGATION);
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    factory->Release();

    IBaseFilter* filter = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    EXPECT_EQ(outer.ref, 2); // the reference went to the outer object
    IUnknown* back = nullptr;
    // Asking the inner filter for IUnknown must lead back to the outer object, or the pair would
    // look like two objects.
    filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back));
    EXPECT_EQ(back, static_cast<IUnknown*>(&outer));
    back->Release();
    IPin* pin = nullptr;
    IEnumPins* pins = nullptr;
    ASSERT_EQ(filter->EnumPins(&pins), S_OK);
    ASSERT_EQ(pins->Next(1, &pin, nullptr), S_OK);
    pin->Release();
    pins->Release();
    filter->Release();
    EXPECT_EQ(outer.ref, 1);
    // The inner unknown counts separately from the outer object, so releasing it destroys the
    // filter.
    EXPECT_EQ(outer.inner->Release(), 0u);
    EXPECT_EQ(CBaseObject::ObjectsActive(), baseline);
}

class EchoThread : public CAMThread {
public:
    std::vector<DWORD> seen;

protected:
    DWORD ThreadProc() override
    {
        for (;;) {
            DWORD c = GetRequest();
            seen.push_back(c);
            // The reply comes before the exit test, so the caller of command 0 gets its answer and
            // does not wait on a thread that has ended.
            Reply(c * 10);
            if (c == 0)
                return 0;
        }
    }
};

TEST(WorkerThread, EveryCommandGetsItsReply)
{
    EchoThread t;
    // With no thread to answer, the call fails at once and does not wait.
    EXPECT_EQ(t.CallWorker(1), static_cast<DWORD>(E_FAIL)); // no thread yet
    ASSERT_TRUE(t.Create());
    EXPECT_FALSE(t.Create());
    EXPECT_EQ(t.CallWorker(3), 30u);
    EXPECT_EQ(t.CallWorker(4), 40u);
    EXPECT_EQ(t.CallWorker(0), 0u);
    t.Close();
    // Read after Close, when the worker has ended. The 1 is absent because it was sent before the
    // thread existed.
    EXPECT_EQ(t.seen, (std::vector<DWORD>{3, 4, 0}));
}

// Reference counting is stubbed out because the objects live on the stack; version can be changed
// per object to play an older or newer program.
class Versioned : public CPersistStream {
public:
    Versioned() : CPersistStream(nullptr, nullptr) {}
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetClassID(CLSID* c) override
    {
        *c = CLSID_NULL;
        return S_OK;
    }
    DWORD GetSoftwareVersion() override { return version; }
    HRESULT WriteToStream(IStream* s) override { return WriteInt(s, value); }
    HRESULT ReadFromStream(IStream* s) override
    {
        HRESULT hr;
        value = ReadInt(s, hr);
        return hr;
    }
    int SizeMax() override { return sizeof(int); }
    DWORD version = 2;
    int value = 0;
};

TEST(PersistStream, WritesVersionFirstAndRefusesNewerStreams)
{
    ComInit com;
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    Versioned saved;
    saved.value = 77;
    saved.SetDirty(true);
    ULARGE_INTEGER size{};
    saved.GetSizeMax(&size);
    // 4 bytes for the version written ahead of the data and 4 for the int from SizeMax.
    EXPECT_EQ(size.QuadPart, 8u);
    ASSERT_EQ(saved.Save(stream, TRUE), S_OK);
    EXPECT_EQ(saved.IsDirty(), S_FALSE);

    LARGE_INTEGER zero{};
    // Save leaves the position after the last byte written, so the stream is rewound before each
    // load.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    Versioned loaded;
    ASSERT_EQ(loaded.Load(stream), S_OK);
    EXPECT_EQ(loaded.value, 77);
    EXPECT_EQ(loaded.FileVersion(), 2u);

    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    Versioned older;
    // The stream was saved as version 2, which a version 1 reader must refuse.
    older.version = 1;
    EXPECT_EQ(older.Load(stream), E_UNEXPECTED);

    // A stream too short for its data is an error, not garbage.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    // Cuts the 8 bytes to 4: the version can still be read, but the value after it is gone.
    ULARGE_INTEGER four{};
    four.QuadPart = 4;
    stream->SetSize(four);
    EXPECT_EQ(loaded.Load(stream), STG_E_READFAULT);
    stream->Release();
}

TEST(PersistStream, FilterDefaultSavesNothing)
{
    ComInit com;
    HRESULT hr = S_OK;
    CUnknown* obj = CreateTestInvert(nullptr, &hr);
    // Takes a reference before any query, so releasing persist later does not destroy the object;
    // the last line drops this one and expects 0.
    obj->NonDelegatingAddRef();
    IPersistStream* persist = nullptr;
    ASSERT_EQ(obj->NonDelegatingQueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)), S_OK);
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    EXPECT_EQ(persist->Save(stream, TRUE), S_OK);
    STATSTG st{};
    stream->Stat(&st, STATFLAG_NONAME);
    // Not even a version number is written, which is why loading from the empty stream below
    // succeeds too.
    EXPECT_EQ(st.cbSize.QuadPart, 0u);
    EXPECT_EQ(persist->Load(stream), S_OK);
    CLSID clsid;
    persist->GetClassID(&clsid);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_TvxTestInvert));
    stream->Release();
    persist->Release();
    EXPECT_EQ(obj->NonDelegatingRelease(), 0u);
}

} // namespace
