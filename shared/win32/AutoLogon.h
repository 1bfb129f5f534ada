// CAutoLogon: Windows' automatic logon (the Winlogon values), so that a PC
// the card alarm powered up reaches the desktop. The password goes to
// Windows only as the system-protected LSA secret "DefaultPassword", never as
// a registry value, log or trace line. Both programs use this class.
#pragma once
#include <windows.h>

#include <string>

namespace tvx {

// What CAutoLogon asks of the system; tests put in a form that can refuse
// and records.
class IAutoLogonSystem {
public:
    virtual ~IAutoLogonSystem() = default;
    // A trial interactive logon; 0 on success, else the system error.
    virtual DWORD TryLogon(const std::string& user, const std::string& domain, const std::string& password) = 0;
    // Stores the secret "DefaultPassword" (null removes it).
    virtual bool StoreSecret(const std::string* password) = 0;
};
// The system's form (LogonUser, LSA private data) unless a test set another.
IAutoLogonSystem* GetAutoLogonSystem();
void SetAutoLogonSystem(IAutoLogonSystem* system);

extern const char kWinlogonKey[]; // HKLM "SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon"

class CAutoLogon {
public:
    CAutoLogon();
    const std::string& GetUserName() const { return m_user; }
    const std::string& GetDomainName() const { return m_domain; }
    bool Verify(const std::string& user, const std::string& password, const std::string& domain) const;
    // count 0 disables; above 100 stored as 1, exactly 100 as 500.
    bool Enable(const std::string& user, const std::string& password, const std::string& domain, int count);
    bool Disable();

private:
    std::string m_user, m_domain;
    DWORD m_count = 0;
    bool m_countAbsent = true;
};

} // namespace tvx
