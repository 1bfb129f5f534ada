// Per-user data protection of small secrets (the system's, tied to the
// Windows account), each use with its own entropy text.
#pragma once
#include <windows.h>

#include <string>

namespace tvx {

bool ProtectSecret(const std::string& clear, const char* entropy, std::string* blob);
bool UnprotectSecret(const void* data, DWORD size, const char* entropy, std::string* clear);
// Overwrites a buffer that held a secret (not optimised away).
inline void WipeSecret(std::string& s)
{
    if (!s.empty())
        SecureZeroMemory(&s[0], s.size());
    s.clear();
}

} // namespace tvx
