/*
 * Wraps one registry key, reached through the handle that the constructor opens and the destructor
 * closes. The TryRead methods query a value and check its type without changing the registry. The
 * Read methods build on them: when the attempt fails, they store the default through the matching
 * Write method and hand it back. A null handle makes reads and writes fail without a registry
 * call, so callers of the Read methods still get their defaults.
 */
#include "RegSettings.h"

#include <cstring>
#include <vector>

CRegSettings::CRegSettings(HKEY root, const char* subKey, bool create)
{
    LONG rc = create ? RegCreateKeyExA(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                       &m_hKey, nullptr)
                     : RegOpenKeyExA(root, subKey, 0, KEY_ALL_ACCESS, &m_hKey);
    // The error code is dropped here; the null handle is the one lasting sign that opening failed.
    if (rc != ERROR_SUCCESS)
        m_hKey = nullptr;
}

CRegSettings::~CRegSettings()
{
    if (m_hKey)
        RegCloseKey(m_hKey);
}

DWORD CRegSettings::ValueType(const char* name) const
{
    DWORD type = REG_NONE;
    // Passing no data buffer and no size asks for the type alone, so a value of any length can be
    // examined.
    if (!m_hKey || RegQueryValueExA(m_hKey, name, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
        return REG_NONE;
    return type;
}

bool CRegSettings::TryReadDword(const char* name, int* value) const
{
    if (!m_hKey)
        return false;
    DWORD type = 0, v = 0, size = sizeof(v);
    // A longer value fails the query itself, and a shorter one is caught by the size test. *value
    // is written after all tests pass, so a failed read leaves it unchanged.
    if (RegQueryValueExA(m_hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(v))
        return false;
    *value = static_cast<int>(v);
    return true;
}

bool CRegSettings::TryReadString(const char* name, std::string* value, DWORD bufferBytes) const
{
    if (!m_hKey)
        return false;
    // The extra byte leaves room for a terminator, as the registry may hold strings stored without
    // one. With bufferBytes 256, an unterminated value of 256 bytes gets its zero at index 256.
    std::vector<char> buf(bufferBytes + 1, 0);
    DWORD type = 0, size = bufferBytes;
    if (RegQueryValueExA(m_hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    buf[size < bufferBytes ? size : bufferBytes] = 0;
    value->assign(buf.data());
    return true;
}

bool CRegSettings::TryReadBinary(const char* name, void* data, DWORD* size) const
{
    if (!m_hKey)
        return false;
    DWORD type = 0;
    // The type is tested after the copy, so data may already be overwritten when this returns
    // false. ReadBinary therefore passes a scratch buffer.
    return RegQueryValueExA(m_hKey, name, nullptr, &type, static_cast<BYTE*>(data), size) == ERROR_SUCCESS &&
           type == REG_BINARY;
}

int CRegSettings::ReadDword(const char* name, int def)
{
    int v = 0;
    if (TryReadDword(name, &v))
        return v;
    // The result is ignored: the caller gets def even if it could not be stored.
    WriteDword(name, def);
    return def;
}

std::string CRegSettings::ReadString(const char* name, const std::string& def, DWORD bufferBytes)
{
    std::string v;
    if (TryReadString(name, &v, bufferBytes))
        return v;
    WriteString(name, def);
    return def;
}

void CRegSettings::ReadBinary(const char* name, void* data, DWORD size, const void* def)
{
    std::vector<BYTE> buf(size);
    DWORD got = size;
    // A stored value of 8 bytes where 16 are wanted counts as unusable and is replaced by def.
    if (TryReadBinary(name, buf.data(), &got) && got == size) {
        memcpy(data, buf.data(), size);
        return;
    }
    memcpy(data, def, size);
    WriteBinary(name, def, size);
}

bool CRegSettings::WriteDword(const char* name, int value)
{
    DWORD v = static_cast<DWORD>(value);
    return m_hKey &&
           RegSetValueExA(m_hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v)) == ERROR_SUCCESS;
}

bool CRegSettings::WriteString(const char* name, const std::string& value)
{
    return m_hKey && RegSetValueExA(m_hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                    static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

bool CRegSettings::WriteBinary(const char* name, const void* data, DWORD size)
{
    return m_hKey && RegSetValueExA(m_hKey, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}
