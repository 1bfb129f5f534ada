// The state of one simulated card that every process shares: its bus block
// (SimBusState) in a file of the test prefix, mapped by each process that
// drives the card and kept after they end, under a named mutex; and the
// reception table the settings name.
//
// Settings, under HKEY_CURRENT_USER:
//   "Reception" REG_SZ  the reception table (default: sim\cards\reception.txt
//                       beside TelvixSimCard.dll)
//   "BusFiles"  REG_SZ  folder of the family bus files (default:
//                       sim\cards\bus beside the library)
//   "BusState"  REG_SZ  folder of the cards' state files (default: the
//                       temporary folder's TelvixSimCards)
//   "CallLog"   REG_SZ  a file every recorded call is appended to
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "SimCardBus.h"
#include "SimCardFamilies.h"

#define TVX_SIM_CARDS_SETTINGS_KEY L"Software\\Telvix\\Simulation\\Cards"

std::wstring SimCardSetting(const wchar_t* name);
bool SimCardSetSetting(const wchar_t* name, const std::wstring& value);
bool SimCardDeleteSetting(const wchar_t* name);

// The reception table in use, read again when its file changes; an empty
// table, with the reason, when it does not read.
std::shared_ptr<const SimReception> SimCurrentReception(std::string* problem = nullptr);

class CSimCardShared {
public:
    CSimCardShared() = default;
    ~CSimCardShared();
    CSimCardShared(const CSimCardShared&) = delete;
    CSimCardShared& operator=(const CSimCardShared&) = delete;

    // Maps the card's state, made from the family's bus file (or
    // "default.txt") when it is new or of another layout. folder: where the
    // bus files are, else the settings' or the library's.
    bool Open(const SimCardIdentity& card, std::string* error, const wchar_t* busFiles = nullptr);
    bool IsOpen() const { return m_state != nullptr; }
    // Makes the card new again from its bus file.
    bool Reset(std::string* error);

    // Runs f(SimCardBus&) under the card's lock.
    template <class F> auto With(F f) -> decltype(f(std::declval<SimCardBus&>()))
    {
        Lock lock(m_mutex);
        const std::shared_ptr<const SimReception> reception = SimCurrentReception();
        SimCardBus bus(m_state, reception.get(), GetTickCount64(), LocalSeconds());
        return f(bus);
    }

    // The host's local time in seconds since 1970.
    static int64_t LocalSeconds();

private:
    struct Lock {
        explicit Lock(HANDLE m) : mutex(m) { WaitForSingleObject(mutex, INFINITE); }
        ~Lock() { ReleaseMutex(mutex); }
        HANDLE mutex;
    };
    bool Initialise(std::string* error);
    void Close();

    SimCardIdentity m_card;
    std::wstring m_busFiles;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    HANDLE m_mapping = nullptr;
    HANDLE m_mutex = nullptr;
    SimBusState* m_state = nullptr;
};
