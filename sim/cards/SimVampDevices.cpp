// The "VampDeviceEnum Class" of the simulated cards: an enumerator listing,
// from 1, the installed cards of the families that reach their bus through
// it, each device with an I2C and a GPIO object on that card's bus.
#include <memory>
#include <new>

#include "SimCardFilter.h"
#include "TvxVampInterfaces.h"

CUnknown* CreateSimVampEnum(IUnknown* outer, HRESULT* hr);

namespace {

// The families without vendor sets of their own or the BDA analog access.
bool ReachedThroughVamp(const SimCardFamily* family)
{
    // Compared as whole keywords, so "q5" does not also take in "q50". A card with a null family
    // matches none.
    static const char* const keywords[] = {"bdaanalog", "analogbda", "k310",  "k350", "pulse", "q660",
                                           "q4610",     "q5040",     "q4810", "q5",   "q270",  "q120"};
    for (const char* k : keywords)
        if (family && std::string(family->keyword) == k)
            return true;
    return false;
}

using SharedCard = std::shared_ptr<CSimCardShared>;

// Overrides the interface's numbered method with a plain E_NOTIMPL. The arguments are not touched,
// so a caller's output variables keep what they held. Because of the override keyword, a number
// the interface lacks does not compile.
#define TVX_VAMP_UNUSED(n)                                                                                             \
    STDMETHODIMP Method##n() override                                                                                  \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }

// A Vamp object: a COM object of the one interface I.
template <class I> class CSimVampObject : public CUnknown, public I {
public:
    explicit CSimVampObject(const wchar_t* name) : CUnknown(name, nullptr) {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, __uuidof(I)))
            return GetInterface(static_cast<I*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
};

// Keeps one selected address between calls: SelectDevice must succeed before a read or write
// reaches the bus. The shared pointer keeps the card alive even after the device object that made
// this one is gone.
class CSimVampI2C : public CSimVampObject<ITvxVampI2C> {
public:
    explicit CSimVampI2C(SharedCard card) : CSimVampObject(L"Vamp I2C"), m_card(std::move(card)) {}
    TVX_VAMP_UNUSED(1)
    TVX_VAMP_UNUSED(2)
    TVX_VAMP_UNUSED(3)
    TVX_VAMP_UNUSED(4)
    TVX_VAMP_UNUSED(5)
    TVX_VAMP_UNUSED(7)
    TVX_VAMP_UNUSED(8)
    TVX_VAMP_UNUSED(9)
    TVX_VAMP_UNUSED(10)
    TVX_VAMP_UNUSED(11)
    TVX_VAMP_UNUSED(14)

    // Selecting probes the address: nothing answering there fails.
    STDMETHODIMP SelectDevice(BYTE address) override
    {
        // The probe is a write of no bytes. Clearing the lowest bit, which tells reads from writes
        // on an I2C bus, makes 0x96 and 0x97 select the same chip. A failed probe also drops the
        // earlier selection, so transfers fail until another select succeeds.
        const int r = m_card->With([address](SimCardBus& bus) { return bus.Write(address & 0xFE, nullptr, 0); });
        m_selected = r == SIM_BUS_OK;
        m_address = address & 0xFE;
        return m_selected ? S_OK : E_FAIL;
    }
    STDMETHODIMP Read(BYTE* buffer, ULONG length, ULONG* count) override
    {
        // The lambda runs only after Transfer has checked the selection, the buffer and the
        // length.
        return Transfer([&](SimCardBus& bus) { return bus.Read(m_address, buffer, length); }, buffer, length, count);
    }
    STDMETHODIMP ReadSub(BYTE sub, BYTE* buffer, ULONG length, ULONG* count) override
    {
        // The sub-address and the read go to the bus as one ReadAt, inside a single With call.
        return Transfer([&](SimCardBus& bus) { return bus.ReadAt(m_address, &sub, 1, buffer, length); }, buffer, length,
                        count);
    }
    STDMETHODIMP Write(const BYTE* buffer, ULONG length, ULONG* count) override
    {
        return Transfer([&](SimCardBus& bus) { return bus.Write(m_address, buffer, length); }, buffer, length, count);
    }
    STDMETHODIMP WriteSub(BYTE sub, const BYTE* buffer, ULONG length, ULONG* count) override
    {
        // Tested here as well as in Transfer, because the copy below is made before Transfer gets
        // to see the length.
        if (length > kTvxBdaI2CMaxLength)
            return E_INVALIDARG;
        // The sub-address leads the data: sub 0x10 with the bytes 1 and 2 puts three bytes on the
        // bus, while *count reports the caller's 2.
        std::vector<uint8_t> bytes(1, sub);
        // A null buffer with a length is not copied; Transfer then refuses it before anything is
        // written.
        if (buffer)
            bytes.insert(bytes.end(), buffer, buffer + length);
        return Transfer([&](SimCardBus& bus) { return bus.Write(m_address, bytes.data(), bytes.size()); }, buffer,
                        length, count);
    }

private:
    // Runs one bus operation, all or nothing: *count is either 0 or the full length, and the
    // caller may leave it out. A missing selection gives E_FAIL even when the arguments are bad
    // too, bad arguments give E_INVALIDARG, and a bus that does not answer OK gives E_FAIL.
    template <class F> HRESULT Transfer(F f, const BYTE* buffer, ULONG length, ULONG* count)
    {
        if (count)
            *count = 0;
        if (!m_selected)
            return E_FAIL;
        if ((length && !buffer) || length > kTvxBdaI2CMaxLength)
            return E_INVALIDARG;
        if (m_card->With(f) != SIM_BUS_OK)
            return E_FAIL;
        if (count)
            *count = length;
        return S_OK;
    }
    SharedCard m_card;
    bool m_selected = false;
    uint8_t m_address = 0;
};

class CSimVampGpio : public CSimVampObject<ITvxVampGpio> {
public:
    explicit CSimVampGpio(SharedCard card) : CSimVampObject(L"Vamp GPIO"), m_card(std::move(card)) {}
    TVX_VAMP_UNUSED(1)
    TVX_VAMP_UNUSED(2)
    TVX_VAMP_UNUSED(3)
    TVX_VAMP_UNUSED(4)
    TVX_VAMP_UNUSED(5)
    TVX_VAMP_UNUSED(6)
    TVX_VAMP_UNUSED(7)
    TVX_VAMP_UNUSED(8)
    STDMETHODIMP GetLine(int line, int* value) override
    {
        if (!value)
            return E_POINTER;
        // The level is read into a local, so *value changes only when the line exists.
        uint8_t level = 0;
        if (line < 0 ||
            !m_card->With([&](SimCardBus& bus) { return bus.GetLine(static_cast<unsigned>(line), &level); }))
            return E_INVALIDARG;
        *value = level;
        return S_OK;
    }
    STDMETHODIMP SetLine(int line, int value) override
    {
        // Refused before the cast, which would turn -1 into a huge line number.
        if (line < 0)
            return E_INVALIDARG;
        // A value other than 0 sets the line to 1. A false answer from the bus is reported as a
        // bad line number.
        return m_card->With([&](SimCardBus& bus) { return bus.SetLine(static_cast<unsigned>(line), value ? 1 : 0); })
                   ? S_OK
                   : E_INVALIDARG;
    }

private:
    SharedCard m_card;
};

// Hands out a new object's interface, or frees it when that fails.
template <class T> HRESULT Hand(T* object, REFIID iid, IUnknown** out)
{
    if (!object)
        return E_OUTOFMEMORY;
    // A new CUnknown starts with a count of 0. This reference makes it 1, a successful query makes
    // it 2, and the release leaves 1 for the caller. After a failed query the release brings it to
    // 0 and deletes the object.
    object->NonDelegatingAddRef();
    const HRESULT hr = object->NonDelegatingQueryInterface(iid, reinterpret_cast<void**>(out));
    object->NonDelegatingRelease();
    return hr;
}

class CSimVampDevice : public CSimVampObject<ITvxVampDevice> {
public:
    explicit CSimVampDevice(SharedCard card) : CSimVampObject(L"Vamp device"), m_card(std::move(card)) {}
    TVX_VAMP_UNUSED(1)
    TVX_VAMP_UNUSED(2)
    TVX_VAMP_UNUSED(3)
    TVX_VAMP_UNUSED(4)
    TVX_VAMP_UNUSED(6)
    TVX_VAMP_UNUSED(7)
    TVX_VAMP_UNUSED(8)
    TVX_VAMP_UNUSED(9)
    TVX_VAMP_UNUSED(10)
    TVX_VAMP_UNUSED(11)
    TVX_VAMP_UNUSED(12)
    TVX_VAMP_UNUSED(13)
    TVX_VAMP_UNUSED(14)
    TVX_VAMP_UNUSED(15)
    TVX_VAMP_UNUSED(16)
    TVX_VAMP_UNUSED(17)
    TVX_VAMP_UNUSED(18)
    STDMETHODIMP IsUsable(int* usable) override
    {
        // GetDevice hands out a device even when its card did not open, so this answer is how a
        // caller learns of it.
        if (!usable)
            return E_POINTER;
        *usable = m_card->IsOpen() ? 1 : 0;
        return S_OK;
    }
    STDMETHODIMP GetGpio(IUnknown** gpio) override
    {
        if (!gpio)
            return E_POINTER;
        // When the allocation fails, Hand receives null and returns E_OUTOFMEMORY.
        return Hand(new (std::nothrow) CSimVampGpio(m_card), IID_IUnknown, gpio);
    }
    STDMETHODIMP GetI2C(IUnknown** i2c) override
    {
        if (!i2c)
            return E_POINTER;
        // Each call makes a new I2C object with a selection of its own, so two callers do not
        // change each other's address.
        return Hand(new (std::nothrow) CSimVampI2C(m_card), IID_IUnknown, i2c);
    }

private:
    SharedCard m_card;
};

class CSimVampEnum : public CSimVampObject<ITvxVampDeviceEnum> {
public:
    CSimVampEnum() : CSimVampObject(L"VampDeviceEnum")
    {
        // The list is taken once, at construction; cards installed later appear only in a new
        // enumerator. The indexes therefore stay the same for its lifetime.
        for (const SimCardIdentity& card : SimInstalledCards())
            if (ReachedThroughVamp(card.family))
                m_cards.push_back(card);
    }
    TVX_VAMP_UNUSED(1)
    TVX_VAMP_UNUSED(2)
    TVX_VAMP_UNUSED(3)
    TVX_VAMP_UNUSED(4)
    STDMETHODIMP GetDeviceCount(int* count) override
    {
        if (!count)
            return E_POINTER;
        *count = static_cast<int>(m_cards.size());
        return S_OK;
    }
    STDMETHODIMP GetDevice(int index, IUnknown** device) override
    {
        if (!device)
            return E_POINTER;
        *device = nullptr;
        // Devices count from 1; index 0 is the first device too (the
        // scheduler's alarm asks for it).
        if (index < 0 || index > static_cast<int>(m_cards.size()) || m_cards.empty())
            return E_INVALIDARG;
        // Each call opens the card anew, so two devices for the same index hold separate
        // CSimCardShared objects.
        auto card = std::make_shared<CSimCardShared>();
        std::string error;
        // With two cards, indexes 0 and 1 both open m_cards[0] and index 2 opens m_cards[1]; 3 was
        // refused above.
        card->Open(m_cards[static_cast<size_t>(index > 0 ? index - 1 : 0)], &error);
        return Hand(new (std::nothrow) CSimVampDevice(card), IID_IUnknown, device);
    }

private:
    std::vector<SimCardIdentity> m_cards;
};

} // namespace

// The object is returned with a count of 0, so the caller has to take the first reference. The
// outer object is ignored, and *hr is written only when the allocation fails.
CUnknown* CreateSimVampEnum(IUnknown*, HRESULT* hr)
{
    auto* e = new (std::nothrow) CSimVampEnum();
    if (!e)
        *hr = E_OUTOFMEMORY;
    return e;
}
