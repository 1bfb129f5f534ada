/*
 * Wraps the ANSI registry calls in classes that turn small integer kinds into root keys, access
 * rights and value types. File-local helpers hold the steps both families share. CRegistry keeps a
 * queried value in a heap block, CRegistryBuf in a buffer inside the object, and a new query
 * replaces the last. CRegistryKey and CRegistryBufKey build on them to read strings: the first
 * holds its key open until it is destroyed, the second opens and closes a key on each call.
 * Results are BOOL, so the Windows error code is not passed on.
 */
#include "Registry.h"

#include <cstring>
#include <new>

HKEY RegistryRootFromKind(int rootKind)
{
    switch (rootKind) {
    case 1: return HKEY_CLASSES_ROOT;
    case 2: return HKEY_CURRENT_CONFIG;
    case 3: return HKEY_CURRENT_USER;
    case 4: return HKEY_USERS;
    default: return HKEY_LOCAL_MACHINE;
    }
}

namespace {
// A string value is usable when it fits the caller's buffer with its
// terminator; values written without one get it added.
BOOL CopyRegString(const BYTE* data, DWORD size, char* buffer, DWORD bufferChars)
{
    if (!buffer || bufferChars == 0)
        return FALSE;
    // Trailing nulls are stripped, then one is added back: "abc" stored with its terminator has
    // size 4 and len 3, and needs a buffer of 4. With less room the call fails and the buffer
    // stays untouched.
    DWORD len = size;
    while (len > 0 && data[len - 1] == 0)
        --len;
    if (len + 1 > bufferChars)
        return FALSE;
    memcpy(buffer, data, len);
    buffer[len] = 0;
    return TRUE;
}

BOOL CreateKeyPrimitive(HKEY key, LPCSTR subKey, REGSAM access, HKEY* outKey, DWORD* disposition)
{
    if (!outKey)
        return FALSE;
    if (RegCreateKeyExA(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, outKey, disposition) !=
        ERROR_SUCCESS) {
        *outKey = nullptr;
        return FALSE;
    }
    return TRUE;
}

BOOL OpenKeyPrimitive(HKEY key, LPCSTR subKey, REGSAM access, HKEY* outKey)
{
    if (!outKey)
        return FALSE;
    if (RegOpenKeyExA(key, subKey, 0, access, outKey) != ERROR_SUCCESS) {
        *outKey = nullptr;
        return FALSE;
    }
    return TRUE;
}

BOOL CloseKeyPrimitive(HKEY key)
{
    // A null key gives FALSE without a call to the API.
    return key && RegCloseKey(key) == ERROR_SUCCESS;
}

BOOL QueryIntoBuffer(HKEY key, LPCSTR valueName, DWORD* outType, BYTE* buffer, DWORD* inOutSize, DWORD* keptType,
                     DWORD* keptSize)
{
    DWORD type = 0;
    LONG rc = RegQueryValueExA(key, valueName, nullptr, &type, buffer, inOutSize);
    // Handed out before the result check, so outType is written on failure too; the kept type and
    // size change only on success.
    if (outType)
        *outType = type;
    if (rc != ERROR_SUCCESS)
        return FALSE;
    *keptType = type;
    *keptSize = inOutSize ? *inOutSize : 0;
    return TRUE;
}

BOOL SetValuePrimitive(HKEY key, LPCSTR valueName, DWORD regType, const void* data, DWORD size)
{
    return RegSetValueExA(key, valueName, 0, regType, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}
} // namespace

// ---- CRegistry --------------------------------------------------------------

CRegistry::~CRegistry()
{
    FreeData();
}

void CRegistry::FreeData()
{
    delete[] m_pData;
    m_pData = nullptr;
}

REGSAM CRegistry::AccessFromKind(int accessKind)
{
    // Kinds without a case, 7 among them, get KEY_ALL_ACCESS, which the system may refuse to a
    // user without full rights on the key.
    switch (accessKind) {
    case 0: return KEY_CREATE_LINK;
    case 1: return KEY_CREATE_SUB_KEY;
    case 2: return KEY_ENUMERATE_SUB_KEYS;
    case 3:
    case 8: return KEY_READ;
    case 4: return KEY_NOTIFY;
    case 5: return KEY_QUERY_VALUE;
    case 6: return KEY_SET_VALUE;
    case 9: return KEY_WRITE;
    default: return KEY_ALL_ACCESS;
    }
}

DWORD CRegistry::TypeFromKind(int typeKind)
{
    // These numbers differ from CRegistryBuf's: REG_SZ is 5 here and 2 there. An unlisted kind
    // becomes REG_BINARY.
    switch (typeKind) {
    case 1: return REG_DWORD;
    case 2: return REG_EXPAND_SZ;
    case 3: return REG_MULTI_SZ;
    case 4: return REG_QWORD;
    case 5: return REG_SZ;
    default: return REG_BINARY;
    }
}

BOOL CRegistry::CreateKey(int rootKind, LPCSTR subKey, int accessKind, HKEY* outKey)
{
    return CreateKeyEx(RegistryRootFromKind(rootKind), subKey, AccessFromKind(accessKind), outKey);
}

BOOL CRegistry::CreateKeyEx(HKEY key, LPCSTR subKey, REGSAM access, HKEY* outKey)
{
    DWORD disposition = 0;
    if (!CreateKeyPrimitive(key, subKey, access, outKey, &disposition))
        return FALSE;
    // Tells whether the key was created or already existed; a failed call leaves the previous
    // value.
    m_nDisposition = static_cast<LONG>(disposition);
    return TRUE;
}

BOOL CRegistry::OpenKey(int rootKind, LPCSTR subKey, int accessKind, HKEY* outKey)
{
    return OpenKeyEx(RegistryRootFromKind(rootKind), subKey, AccessFromKind(accessKind), outKey);
}

BOOL CRegistry::OpenKeyEx(HKEY key, LPCSTR subKey, REGSAM access, HKEY* outKey)
{
    return OpenKeyPrimitive(key, subKey, access, outKey);
}

BOOL CRegistry::CloseKey(HKEY key)
{
    return CloseKeyPrimitive(key);
}

BOOL CRegistry::QueryValue(int rootKind, LPCSTR valueName)
{
    return QueryValue(RegistryRootFromKind(rootKind), valueName);
}

BOOL CRegistry::QueryValue(HKEY key, LPCSTR valueName)
{
    // The old block goes first, so after a failure m_pData is null and m_nSize 0, while m_nType
    // keeps its earlier value.
    FreeData();
    m_nSize = 0;
    DWORD type = 0, size = 0;
    // Without a size, start with a guess and let the read below decide whether the value exists.
    if (RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        size = 1024;
    // The value may grow between the two calls: retry with the size reported.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // An empty value still gets a block, so m_pData is non-null after success even when
        // m_nSize is 0.
        DWORD bufSize = size ? size : 1;
        BYTE* data = new (std::nothrow) BYTE[bufSize];
        if (!data)
            return FALSE;
        DWORD got = bufSize;
        LONG rc = RegQueryValueExA(key, valueName, nullptr, &type, data, &got);
        if (rc == ERROR_SUCCESS) {
            m_pData = data;
            m_nSize = got;
            m_nType = type;
            return TRUE;
        }
        delete[] data;
        if (rc != ERROR_MORE_DATA)
            return FALSE;
        // If a value grew from 10 to 30 bytes, the failed read reports 30 and the next attempt
        // allocates that. After three attempts the query gives up.
        size = got;
    }
    return FALSE;
}

BOOL CRegistry::QueryValue(HKEY key, LPCSTR valueName, DWORD* outType, BYTE* buffer, DWORD* inOutSize)
{
    // The bytes go to the caller's buffer, so m_pData stays null; only type and size are kept
    // here.
    FreeData();
    return QueryIntoBuffer(key, valueName, outType, buffer, inOutSize, &m_nType, &m_nSize);
}

BOOL CRegistry::SetValue(int rootKind, LPCSTR valueName, int typeKind, const void* data, DWORD size)
{
    return SetValueEx(RegistryRootFromKind(rootKind), valueName, TypeFromKind(typeKind), data, size);
}

BOOL CRegistry::SetValue(HKEY key, LPCSTR valueName, int typeKind, const void* data, DWORD size)
{
    return SetValueEx(key, valueName, TypeFromKind(typeKind), data, size);
}

BOOL CRegistry::SetValueEx(HKEY key, LPCSTR valueName, DWORD regType, const void* data, DWORD size)
{
    return SetValuePrimitive(key, valueName, regType, data, size);
}

// ---- CRegistryKey -----------------------------------------------------------

CRegistryKey::CRegistryKey(int rootKind, LPCSTR subKey, int accessKind)
{
    // Creates the key when it does not exist. On failure m_hKey is null, which GetString and the
    // destructor check.
    if (!CreateKey(rootKind, subKey, accessKind, &m_hKey))
        m_hKey = nullptr;
}

CRegistryKey::~CRegistryKey()
{
    if (m_hKey)
        RegCloseKey(m_hKey);
}

BOOL CRegistryKey::GetString(LPCSTR valueName, char* buffer, DWORD bufferChars)
{
    // The type test must follow the query, which sets m_nType. REG_EXPAND_SZ is refused too.
    if (!m_hKey || !QueryValue(m_hKey, valueName) || m_nType != REG_SZ)
        return FALSE;
    return CopyRegString(m_pData, m_nSize, buffer, bufferChars);
}

// ---- CRegistryBuf -----------------------------------------------------------

CRegistryBuf::~CRegistryBuf()
{
    if (m_hKey)
        RegCloseKey(m_hKey);
}

REGSAM CRegistryBuf::AccessFromFlag(int accessFlag)
{
    switch (accessFlag) {
    case 0: return KEY_READ;
    case 1: return KEY_WRITE;
    default: return KEY_ALL_ACCESS;
    }
}

DWORD CRegistryBuf::TypeFromKind(int typeKind)
{
    switch (typeKind) {
    case 1: return REG_DWORD;
    case 2: return REG_SZ;
    case 3: return REG_MULTI_SZ;
    case 4: return REG_EXPAND_SZ;
    default: return REG_BINARY;
    }
}

BOOL CRegistryBuf::CreateKey(int rootKind, LPCSTR subKey, int accessFlag, HKEY* outKey)
{
    DWORD disposition = 0;
    if (!CreateKeyPrimitive(RegistryRootFromKind(rootKind), subKey, AccessFromFlag(accessFlag), outKey, &disposition))
        return FALSE;
    m_nDisposition = static_cast<LONG>(disposition);
    return TRUE;
}

BOOL CRegistryBuf::CreateKeyEx(HKEY key, LPCSTR subKey, REGSAM access, HKEY* outKey, DWORD* outDisposition)
{
    // The disposition goes to the caller's variable instead, so the member is marked as holding
    // none.
    m_nDisposition = -1;
    return CreateKeyPrimitive(key, subKey, access, outKey, outDisposition);
}

BOOL CRegistryBuf::OpenKey(int rootKind, LPCSTR subKey, int accessFlag, HKEY* outKey)
{
    return OpenKeyEx(RegistryRootFromKind(rootKind), subKey, AccessFromFlag(accessFlag), outKey);
}

BOOL CRegistryBuf::OpenKeyEx(HKEY key, LPCSTR subKey, REGSAM access, HKEY* outKey)
{
    return OpenKeyPrimitive(key, subKey, access, outKey);
}

BOOL CRegistryBuf::CloseKey(HKEY key)
{
    return CloseKeyPrimitive(key);
}

BOOL CRegistryBuf::QueryValue(HKEY key, LPCSTR valueName)
{
    m_bHasData = false;
    // The room is fixed: a value larger than m_Buffer fails here, with no retry.
    DWORD type = 0, size = sizeof(m_Buffer);
    if (RegQueryValueExA(key, valueName, nullptr, &type, m_Buffer, &size) != ERROR_SUCCESS) {
        m_nSize = 0;
        return FALSE;
    }
    m_nType = type;
    m_nSize = size;
    m_bHasData = true;
    return TRUE;
}

BOOL CRegistryBuf::QueryValue(HKEY key, LPCSTR valueName, DWORD* outType, BYTE* buffer, DWORD* inOutSize)
{
    // The bytes go to the caller's buffer, so m_Buffer must not be taken for this value.
    m_bHasData = false;
    return QueryIntoBuffer(key, valueName, outType, buffer, inOutSize, &m_nType, &m_nSize);
}

BOOL CRegistryBuf::SetValue(HKEY key, LPCSTR valueName, int typeKind, const void* data, DWORD size)
{
    return SetValueEx(key, valueName, TypeFromKind(typeKind), data, size);
}

BOOL CRegistryBuf::SetValueEx(HKEY key, LPCSTR valueName, DWORD regType, const void* data, DWORD size)
{
    return SetValuePrimitive(key, valueName, regType, data, size);
}

// ---- CRegistryBufKey --------------------------------------------------------

CRegistryBufKey::~CRegistryBufKey() = default;

BOOL CRegistryBufKey::GetString(int rootKind, LPCSTR subKey, LPCSTR valueName, char* buffer, DWORD bufferChars)
{
    HKEY key = nullptr;
    // Flag 0 asks for KEY_READ. Opening does not create, so a missing key gives FALSE.
    if (!OpenKey(rootKind, subKey, 0, &key))
        return FALSE;
    // Evaluated left to right: type, size and bytes belong to this value only once the query has
    // succeeded. The result is held so that the key is closed on both outcomes.
    BOOL ok = QueryValue(key, valueName) && m_nType == REG_SZ && CopyRegString(m_Buffer, m_nSize, buffer, bufferChars);
    CloseKey(key);
    return ok;
}
