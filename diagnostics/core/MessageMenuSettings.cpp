/*
 * Reads and writes the three Messages menu booleans in an INI file found through the settings
 * store's user root. Each call opens its own QSettings, so no state is held between calls.
 */
#include "diagnostics/core/MessageMenuSettings.h"

#include "diagnostics/core/DiagSettings.h"

#include <QSettings>

namespace vxdiag
{

QString CMessageMenuSettings::File()
{
    return RegistryStoreFile(diag::SettingsStore(), RegistryRootUser);
}

MessageMenuItems CMessageMenuSettings::Read()
{
    QSettings settings(File(), QSettings::IniFormat);
    MessageMenuItems items;
    // INI values come back as text; toBool converts "true" and "false", and a missing key takes
    // the false default.
    items.debug = settings.value(QLatin1String(kDebugKey), false).toBool();
    items.sdk = settings.value(QLatin1String(kSdkKey), false).toBool();
    items.fileInfo = settings.value(QLatin1String(kFileInfoKey), false).toBool();
    return items;
}

bool CMessageMenuSettings::Write(const MessageMenuItems& items)
{
    QSettings settings(File(), QSettings::IniFormat);
    settings.setValue(QLatin1String(kDebugKey), items.debug);
    settings.setValue(QLatin1String(kSdkKey), items.sdk);
    settings.setValue(QLatin1String(kFileInfoKey), items.fileInfo);
    // The flush comes before the status check, so the status reflects the disk write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace vxdiag
