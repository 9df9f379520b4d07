/*
 * Loads and saves the update-check record as three integers in the settings store that the proxy
 * handler uses. Load uses defaults of on, 30 days and 0 when values are absent, and it seeds
 * m_newLastChecked with the loaded day. Save therefore rewrites the old day unless a successful
 * check has set today in between.
 */
#include "update/core/RecordKeeper.h"

#include "platform/services/Proxy.h"

namespace update
{

namespace
{
const wchar_t* const kRootIdentifier = L"com.veltrasoft.Registry";
const wchar_t* const kCheckUpdates = L"CheckUpdates";
const wchar_t* const kInterval = L"Interval";
const wchar_t* const kLastChecked = L"LastChecked";
} // namespace

const wchar_t* const CRecordKeeper::KeyPath = L"Software/Veltra Technologies Inc./Product Update";

RegistryStore CRecordKeeper::Store()
{
    return ProxyHandlerBase::SettingsStore();
}

void CRecordKeeper::Load()
{
    const RegistryStore store = Store();
    // One status variable is shared by all three reads and is not examined.
    int status = 0;
    m_interval =
        RegistryReadInteger(store, RegistryRootUser, KeyPath, kInterval, 30, status, kRootIdentifier);
    m_checkUpdates =
        RegistryReadInteger(store, RegistryRootUser, KeyPath, kCheckUpdates, 1, status, kRootIdentifier) == 1;
    m_lastChecked =
        RegistryReadInteger(store, RegistryRootUser, KeyPath, kLastChecked, 0, status, kRootIdentifier);
    m_newLastChecked = m_lastChecked;
}

bool CRecordKeeper::Save()
{
    std::vector<RegistryValue> values(3);
    values[0].name = kInterval;
    values[0].integer = m_interval;
    values[1].name = kCheckUpdates;
    values[1].integer = m_checkUpdates ? 1 : 0;
    values[2].name = kLastChecked;
    // Writes the new day, not the loaded one.
    values[2].integer = m_newLastChecked;
    for (RegistryValue& value : values)
        value.isInteger = true;
    return RegistryWriteValues(Store(), RegistryRootUser, KeyPath, values, kRootIdentifier) ==
           RegistryStatusOK;
}

bool CRecordKeeper::IsCheckDue(int today) const
{
    // Computed wide: a hostile stored day cannot overflow the difference.
    const long long passed = static_cast<long long>(today) - m_lastChecked;
    // Last check 2460000, today 2460030, interval 30: passed is 30, so the check is due. With the
    // default day 0 every run is due.
    return m_checkUpdates && passed >= m_interval;
}

} // namespace update
