// The registry in memory, for tests of the schedule store: keys by path,
// values by name with their kind; reads that miss write the default back, as
// the registry form does.
#pragma once
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SchedulerLogic.h"
#include "SettingsKeys.h"

namespace tvx_test {

// The kind tells which of the three value fields counts; the others keep their empty defaults. The
// stores below fill it by position, so the order kind, dword, text, bytes must stay as it is.
struct MemoryValue {
    enum Kind {
        Dword,
        String,
        Binary
    } kind = Dword;
    int dword = 0;
    std::string text;
    std::vector<unsigned char> bytes;
};
using MemoryKey = std::map<std::string, MemoryValue>;

class MemorySettings : public tvx::ISettingsStore {
public:
    std::map<std::string, MemoryKey> keys;
    std::set<std::string> unopenable; // keys that neither open nor can be created

    // The unopenable check comes first, so a listed path gives null even if the key has values. A
    // key that exists opens whatever create says.
    std::unique_ptr<tvx::ISettingsKey> Open(const std::string& path, bool create) override
    {
        if (unopenable.count(path))
            return nullptr;
        if (!keys.count(path) && !create)
            return nullptr;
        // operator[] makes the empty key when it is missing. The Key holds a reference into the
        // map, which stays valid when other keys are added but not when this one is erased or the
        // store is destroyed.
        return std::unique_ptr<tvx::ISettingsKey>(new Key(keys[path]));
    }

    // Like the two setters after it, this makes the key if needed and replaces a value of the same
    // name together with its kind.
    void SetDword(const std::string& key, const std::string& name, int v)
    {
        keys[key][name] = {MemoryValue::Dword, v, {}, {}};
    }
    void SetString(const std::string& key, const std::string& name, const std::string& v)
    {
        keys[key][name] = {MemoryValue::String, 0, v, {}};
    }
    void SetBinary(const std::string& key, const std::string& name, const void* p, size_t n)
    {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        keys[key][name] = {MemoryValue::Binary, 0, {}, std::vector<unsigned char>(b, b + n)};
    }
    // Looks up with find, since operator[] would create the very key a test wants to prove absent.
    // The kind does not matter here.
    bool Has(const std::string& key, const std::string& name) const
    {
        auto k = keys.find(key);
        return k != keys.end() && k->second.count(name);
    }

private:
    class Key : public tvx::ISettingsKey {
    public:
        explicit Key(MemoryKey& values) : m_values(values) {}
        // A value stored under the name with another kind counts as missing, so the default
        // replaces it.
        int ReadDword(const char* name, int def) override
        {
            int v;
            if (TryReadDword(name, &v))
                return v;
            m_values[name] = {MemoryValue::Dword, def, {}, {}};
            return def;
        }
        std::string ReadString(const char* name, const std::string& def, unsigned bufferBytes) override
        {
            std::string v;
            if (TryReadString(name, &v, bufferBytes))
                return v;
            m_values[name] = {MemoryValue::String, 0, def, {}};
            return def;
        }
        void ReadBinary(const char* name, void* data, unsigned size, const void* def) override
        {
            if (TryReadBinary(name, data, size))
                return;
            // Both data and def must have at least size bytes and must not overlap.
            std::memcpy(data, def, size);
            const unsigned char* b = static_cast<const unsigned char*>(def);
            m_values[name] = {MemoryValue::Binary, 0, {}, std::vector<unsigned char>(b, b + size)};
        }
        bool TryReadDword(const char* name, int* value) const override
        {
            auto it = m_values.find(name);
            if (it == m_values.end() || it->second.kind != MemoryValue::Dword)
                return false;
            *value = it->second.dword;
            return true;
        }
        bool TryReadString(const char* name, std::string* value, unsigned bufferBytes) const override
        {
            // The added 1 is the terminating zero: a text of 4 characters is read with bufferBytes
            // 5 and refused with 4.
            auto it = m_values.find(name);
            if (it == m_values.end() || it->second.kind != MemoryValue::String ||
                it->second.text.size() + 1 > bufferBytes)
                return false;
            *value = it->second.text;
            return true;
        }
        // Sizes must be equal: 20 stored bytes are refused for a request of 16 as well as 24. On
        // refusal data is left untouched, so ReadBinary can still fill it.
        bool TryReadBinary(const char* name, void* data, unsigned size) const override
        {
            auto it = m_values.find(name);
            if (it == m_values.end() || it->second.kind != MemoryValue::Binary || it->second.bytes.size() != size)
                return false;
            std::memcpy(data, it->second.bytes.data(), size);
            return true;
        }

    private:
        MemoryKey& m_values;
    };
};

// Time stands still until a test sets now, so results that depend on the hour can be written as
// constants.
struct FixedClock : tvx::IClock {
    time_t now = 0;
    time_t Now() override { return now; }
};

} // namespace tvx_test
