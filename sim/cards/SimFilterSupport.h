// What the simulated card filters (analog and BDA) share: text conversion,
// their settings and property-bag reads, and the call record each keeps.
#pragma once
#include <windows.h>
#include <ocidl.h>

#include <cstring>
#include <string>

std::string SimNarrow(const std::wstring& w);
// A REG_SZ value under HKEY_CURRENT_USER\key; empty when there is none.
std::wstring SimReadSetting(const wchar_t* key, const wchar_t* name);
// A string of a device moniker's property bag.
bool SimBagString(IPropertyBag* bag, const wchar_t* property, std::wstring* out);
// A recorded call, appended to the log file (when one is named) behind the
// filter's name.
void SimLogCall(const std::wstring& log, const std::wstring& filter, const std::string& line);
// The record as ITvxSimCallRecord::GetRecord hands it out, in task memory.
HRESULT SimCopyRecord(const std::string& record, char** text);
// The record line of a property-set call ("Set" or "Get"):
// "Set {set} id inst=HEX data=HEX -> 0xRESULT", each field of at most `most`
// bytes.
std::string SimPropertyCallLine(const char* verb, REFGUID set, DWORD id, const void* inst, DWORD instLen,
                                const void* data, DWORD dataLen, HRESULT hr, DWORD most = MAXDWORD);

// A block of the caller's buffer, copied out: false when it is missing or short.
template <class T> bool SimTakeBlock(const void* from, DWORD size, T* block)
{
    if (!from || size < sizeof(T))
        return false;
    memcpy(block, from, sizeof(T));
    return true;
}

// Hands a block back in the caller's buffer, which SimTakeBlock has checked.
template <class T> HRESULT SimGiveBlock(const T& block, void* to, DWORD* returned)
{
    memcpy(to, &block, sizeof block);
    *returned = sizeof block;
    return S_OK;
}
