// The system report: a plain text of the user's installation for a support
// request (devices, Windows, DirectX, display adapter, card drivers, program
// version, source and recording settings, save folder, filters), shown by
// the Error dialog and the setup sheet. Every probe fails to a text; the
// report is always produced.
#pragma once
#include <windows.h>

#include <string>

#include "VersionProbes.h"

class CAppContext;
class IMixerApi;

// What the report asks the system besides the context; tests replace any
// part. The context's m_osVersion is the Windows version.
class CSystemReportProbes {
public:
    virtual ~CSystemReportProbes() = default;
    virtual int DirectXVersion();
    // The user's default country, in English.
    virtual std::string DefaultCountryName();
    // The description of the first display device.
    virtual std::string DisplayAdapter();
    virtual std::string SystemFolder();
    virtual std::string FileVersion(const std::string& path);
    virtual std::string ProgramFile();
    // The volume's total free bytes; false when they cannot be read.
    virtual bool FreeBytes(const std::string& path, unsigned long long* bytes);
    virtual int IsNTFS(const std::string& path);
    // Null: the system's mixers, version functions and registry.
    virtual IMixerApi* Mixer() { return nullptr; }
    virtual const VersionApi* Versions() { return nullptr; }
    virtual IClassRegistry* Classes() { return nullptr; }
};

// The card-family driver files, in the drivers folder; second: tried when
// the first file has no version, or null.
struct DriverFileRow {
    const char* label;
    const char* file;
    const char* second;
};
constexpr int kDriverFileRows = 13;
extern const DriverFileRow kDriverFiles[kDriverFileRows];

// The report of the context's installation (probes null: the system's).
void BuildSystemReport(const CAppContext& context, std::string& text, CSystemReportProbes* probes = nullptr);
// The running program's report; empty without its context.
void BuildSystemReport(std::string& text);

// "Windows XP" and the like for a version record; "Unknown" when unnamed.
const char* ReportWindowsName(const OSVERSIONINFOA& version);
