// One registry key of settings, read the way every setting of the program is
// read: the default is taken when the value is missing, of another type or
// larger than its buffer, and then written back at once under the same name.
#pragma once
#include <windows.h>

#include <string>

class CRegSettings {
public:
    // Opens, or creates when create is set, root\subKey with full access. A
    // key that cannot be opened leaves every read at its default.
    CRegSettings(HKEY root, const char* subKey, bool create = true);
    ~CRegSettings();
    CRegSettings(const CRegSettings&) = delete;
    CRegSettings& operator=(const CRegSettings&) = delete;

    bool IsOpen() const { return m_hKey != nullptr; }
    HKEY GetKey() const { return m_hKey; }

    int ReadDword(const char* name, int def);
    // bufferBytes counts the terminating zero, as the stored value does.
    std::string ReadString(const char* name, const std::string& def, DWORD bufferBytes = 256);
    // Reads exactly size bytes; otherwise copies def into data and writes it.
    void ReadBinary(const char* name, void* data, DWORD size, const void* def);
    // Reads without writing anything back; false when missing or unfitting.
    bool TryReadDword(const char* name, int* value) const;
    bool TryReadString(const char* name, std::string* value, DWORD bufferBytes = 256) const;
    bool TryReadBinary(const char* name, void* data, DWORD* size) const;
    // The stored type of a value, REG_NONE when missing.
    DWORD ValueType(const char* name) const;

    bool WriteDword(const char* name, int value);
    bool WriteString(const char* name, const std::string& value);
    bool WriteBinary(const char* name, const void* data, DWORD size);

private:
    HKEY m_hKey = nullptr;
};
