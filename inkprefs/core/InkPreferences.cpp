/*
 * Loads and saves the four ink switches through the registry layer in the program's own store.
 * Both directions walk kInkPreferenceValues, so the table alone decides the names, the order and
 * the switch each value feeds. The save passes all four values in one call.
 * SaveInkPreferencesOrWarn adds a warning box naming the settings file.
 */
#include "inkprefs/core/InkPreferences.h"

#include "platform/core/ErrorText.h"
#include "platform/files/InstallInformation.h"

#include <QCoreApplication>
#include <QString>

#include <vector>

namespace inkprefs
{

RegistryStore PreferencesStore()
{
    return RegistryStore{CAtlString(kPreferencesOrganization), CAtlString(kPreferencesApplication)};
}

CAtlString PreferencesFile()
{
    return RegistryStoreFile(PreferencesStore(), RegistryRootUser);
}

InkPreferences LoadInkPreferences()
{
    const RegistryStore store = PreferencesStore();
    InkPreferences preferences;
    for (const InkPreferenceValue& value : kInkPreferenceValues)
    {
        int status = 0;
        // Any non-zero number turns the switch on; the read status is not examined.
        preferences.*value.flag =
            RegistryReadInteger(store, RegistryRootUser, CAtlString(kPreferencesKey), CAtlString(value.name),
                                0, status, CAtlString(kVeltraRegistryRootIdentifier)) != 0;
    }
    return preferences;
}

int SaveInkPreferences(const InkPreferences& preferences)
{
    std::vector<RegistryValue> values;
    for (const InkPreferenceValue& value : kInkPreferenceValues)
    {
        RegistryValue stored;
        stored.name = CAtlString(value.name);
        stored.integer = preferences.*value.flag ? 1 : 0;
        stored.isInteger = true;
        values.push_back(stored);
    }
    // One call for all four values returns one status for the whole record.
    return RegistryWriteValues(PreferencesStore(), RegistryRootUser, CAtlString(kPreferencesKey), values,
                               CAtlString(kVeltraRegistryRootIdentifier));
}

bool SaveInkPreferencesOrWarn(const InkPreferences& preferences)
{
    // Any status other than RegistryStatusOK counts as a failure and leads to the warning.
    if (SaveInkPreferences(preferences) == RegistryStatusOK)
        return true;
    const QString text =
        QCoreApplication::translate("CTactivaPreferences", "The preferences could not be saved to %1.")
            .arg(QString(PreferencesFile()));
    const CAtlString caption(QCoreApplication::translate("CTactivaPreferences", "Tactiva"));
    MessageBoxWithCaption(CAtlString(text), caption, MB_OK | MB_ICONWARNING);
    return false;
}

} // namespace inkprefs
