// The registry as the schedule store sees it: keys of settings whose reads
// take the default, and write it back, when a value is missing or does not
// fit. The program's form is the registry (CRegSettings); tests use one in
// memory. Paths are below HKEY_CURRENT_USER.
#pragma once
#include <memory>
#include <string>

namespace tvx {

class ISettingsKey {
public:
    virtual ~ISettingsKey() = default;
    virtual int ReadDword(const char* name, int def) = 0;
    // bufferBytes counts the terminating zero.
    virtual std::string ReadString(const char* name, const std::string& def, unsigned bufferBytes) = 0;
    // Exactly size bytes, else def (written back).
    virtual void ReadBinary(const char* name, void* data, unsigned size, const void* def) = 0;
    // Reads that write nothing back.
    virtual bool TryReadDword(const char* name, int* value) const = 0;
    virtual bool TryReadString(const char* name, std::string* value, unsigned bufferBytes) const = 0;
    virtual bool TryReadBinary(const char* name, void* data, unsigned size) const = 0;
};

class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    // The key, created when create is set and it does not open; null when it
    // neither opens nor can be created.
    virtual std::unique_ptr<ISettingsKey> Open(const std::string& path, bool create) = 0;
};

} // namespace tvx
