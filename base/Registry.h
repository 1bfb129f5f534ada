// Small wrappers over the registry calls, for the places that do not talk to
// the registry directly: CRegistry/CRegistryKey (device-instance values such as
// "ParentIdPrefix") and CRegistryBuf/CRegistryBufKey (filter registrations
// read by the system report). The two families number their kinds apart.
#pragma once
#include <windows.h>

// Root kinds (both families): 1 HKCR, 2 HKCC, 3 HKCU, 4 HKU, other HKLM.
HKEY RegistryRootFromKind(int rootKind);

class CRegistry {
public:
    CRegistry() = default;
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;
    virtual ~CRegistry();

    // Access kinds: 0 CREATE_LINK, 1 CREATE_SUB_KEY, 2 ENUMERATE_SUB_KEYS,
    // 3/8 READ, 4 NOTIFY, 5 QUERY_VALUE, 6 SET_VALUE, 9 WRITE, other ALL_ACCESS.
    static REGSAM AccessFromKind(int accessKind);
    // Type kinds: 1 DWORD, 2 EXPAND_SZ, 3 MULTI_SZ, 4 QWORD, 5 SZ, other BINARY.
    static DWORD TypeFromKind(int typeKind);

    virtual BOOL CreateKey(int rootKind, LPCSTR subKey, int accessKind, HKEY* outKey);
    virtual BOOL CreateKeyEx(HKEY key, LPCSTR subKey, REGSAM access, HKEY* outKey);
    virtual BOOL OpenKey(int rootKind, LPCSTR subKey, int accessKind, HKEY* outKey);
    virtual BOOL OpenKeyEx(HKEY key, LPCSTR subKey, REGSAM access, HKEY* outKey);
    virtual BOOL CloseKey(HKEY key);
    virtual LONG GetDisposition() const { return m_nDisposition; }
    // Reads into a new heap buffer of the value's size (1,024 bytes when the
    // size cannot be queried); see GetData/GetSize/GetType.
    virtual BOOL QueryValue(int rootKind, LPCSTR valueName);
    virtual BOOL QueryValue(HKEY key, LPCSTR valueName);
    // Reads into the caller's buffer and drops the heap buffer.
    virtual BOOL QueryValue(HKEY key, LPCSTR valueName, DWORD* outType, BYTE* buffer, DWORD* inOutSize);
    virtual BOOL SetValue(int rootKind, LPCSTR valueName, int typeKind, const void* data, DWORD size);
    virtual BOOL SetValue(HKEY key, LPCSTR valueName, int typeKind, const void* data, DWORD size);
    virtual BOOL SetValueEx(HKEY key, LPCSTR valueName, DWORD regType, const void* data, DWORD size);

    const BYTE* GetData() const { return m_pData; }
    DWORD GetSize() const { return m_nSize; }
    DWORD GetType() const { return m_nType; }

protected:
    void FreeData();

    DWORD m_nType = REG_NONE;
    BYTE* m_pData = nullptr;
    DWORD m_nSize = 0;
    LONG m_nDisposition = -1;
};

// Holds one key, created or opened by the constructor.
class CRegistryKey : public CRegistry {
public:
    CRegistryKey(int rootKind, LPCSTR subKey, int accessKind);
    ~CRegistryKey() override;

    bool IsOpen() const { return m_hKey != nullptr; }
    HKEY GetKey() const { return m_hKey; }
    // Copies a REG_SZ value into the buffer of bufferChars characters; FALSE
    // (buffer untouched) when the key is closed, the value missing, of
    // another type, or longer than the buffer.
    BOOL GetString(LPCSTR valueName, char* buffer, DWORD bufferChars);

private:
    HKEY m_hKey = nullptr;
};

class CRegistryBuf {
public:
    enum {
        BUFFER_SIZE = 1024
    };

    CRegistryBuf() = default;
    CRegistryBuf(const CRegistryBuf&) = delete;
    CRegistryBuf& operator=(const CRegistryBuf&) = delete;
    virtual ~CRegistryBuf();

    // Access flags: 0 READ, 1 WRITE, other ALL_ACCESS.
    static REGSAM AccessFromFlag(int accessFlag);
    // Type kinds: 1 DWORD, 2 SZ, 3 MULTI_SZ, 4 EXPAND_SZ, other BINARY.
    static DWORD TypeFromKind(int typeKind);

    virtual BOOL CreateKey(int rootKind, LPCSTR subKey, int accessFlag, HKEY* outKey);
    virtual BOOL CreateKeyEx(HKEY key, LPCSTR subKey, REGSAM access, HKEY* outKey, DWORD* outDisposition);
    virtual LONG GetDisposition() const { return m_nDisposition; }
    virtual BOOL OpenKey(int rootKind, LPCSTR subKey, int accessFlag, HKEY* outKey);
    virtual BOOL OpenKeyEx(HKEY key, LPCSTR subKey, REGSAM access, HKEY* outKey);
    virtual BOOL CloseKey(HKEY key);
    // Into the inner 1,024-byte buffer; a longer value fails.
    virtual BOOL QueryValue(HKEY key, LPCSTR valueName);
    virtual BOOL QueryValue(HKEY key, LPCSTR valueName, DWORD* outType, BYTE* buffer, DWORD* inOutSize);
    virtual BOOL SetValue(HKEY key, LPCSTR valueName, int typeKind, const void* data, DWORD size);
    virtual BOOL SetValueEx(HKEY key, LPCSTR valueName, DWORD regType, const void* data, DWORD size);

    const BYTE* GetData() const { return m_bHasData ? m_Buffer : nullptr; }
    DWORD GetSize() const { return m_nSize; }
    DWORD GetType() const { return m_nType; }

protected:
    DWORD m_nType = REG_NONE;
    BYTE m_Buffer[BUFFER_SIZE] = {};
    DWORD m_nSize = 0;
    bool m_bHasData = false;
    LONG m_nDisposition = -1;
    HKEY m_hKey = nullptr;
};

class CRegistryBufKey : public CRegistryBuf {
public:
    ~CRegistryBufKey() override;
    // Opens the key for reading, reads a REG_SZ value and copies it into the
    // buffer of bufferChars characters; the key is closed in every case.
    BOOL GetString(int rootKind, LPCSTR subKey, LPCSTR valueName, char* buffer, DWORD bufferChars);
};
