/*
 * Wraps the Windows calls that encrypt and decrypt a small secret. Both directions must be given
 * the same entropy text, and on failure the caller's output string is left as it was.
 */
#include "DataProtection.h"

#include <wincrypt.h>

#include <cstring>

namespace tvx {

bool ProtectSecret(const std::string& clear, const char* entropy, std::string* blob)
{
    DATA_BLOB in = {static_cast<DWORD>(clear.size()), reinterpret_cast<BYTE*>(const_cast<char*>(clear.data()))};
    // The terminating null is part of the entropy. Both functions must count it alike, or existing
    // blobs no longer decrypt.
    DATA_BLOB salt = {static_cast<DWORD>(strlen(entropy) + 1), reinterpret_cast<BYTE*>(const_cast<char*>(entropy))};
    DATA_BLOB out = {};
    if (!CryptProtectData(&in, L"Telvix", &salt, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    blob->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

bool UnprotectSecret(const void* data, DWORD size, const char* entropy, std::string* clear)
{
    DATA_BLOB in = {size, static_cast<BYTE*>(const_cast<void*>(data))};
    DATA_BLOB salt = {static_cast<DWORD>(strlen(entropy) + 1), reinterpret_cast<BYTE*>(const_cast<char*>(entropy))};
    DATA_BLOB out = {};
    if (!CryptUnprotectData(&in, nullptr, &salt, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    clear->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // The system allocated this buffer with the clear text in it, so it is overwritten before
    // LocalFree returns it.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

} // namespace tvx
