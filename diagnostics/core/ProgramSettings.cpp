/*
 * Reads and writes the program's settings under kKey in the user root of the settings store, using
 * one shared root identifier. The window place is stored as typed values and the menu items as
 * text. Each write sends all of its values in a single RegistryWriteValues call. Each reader holds
 * a RegistryReadSession for the span of its reads.
 */
#include "diagnostics/core/ProgramSettings.h"

#include "diagnostics/core/DiagSettings.h"

#include <vector>

namespace vxdiag
{

namespace
{

const CAtlString& rootId()
{
    // Built once on first use and shared by every read and write.
    static const CAtlString id(kVeltraRegistryRootIdentifier);
    return id;
}

QVariant readTyped(const wchar_t* name)
{
    // The status is not consulted, so a failed read looks the same as a missing value.
    int status = 0;
    return RegistryReadTyped(diag::SettingsStore(), RegistryRootUser, CAtlString(CDiagProgramSettings::kKey),
                             CAtlString(name), status, rootId());
}

bool readBool(const wchar_t* name)
{
    const QVariant value = readTyped(name);
    // A missing value reads as false.
    return value.isValid() && value.toBool();
}

RegistryValue typedValue(const wchar_t* name, const QVariant& value)
{
    RegistryValue v;
    v.name = CAtlString(name);
    v.typed = value;
    return v;
}

// Booleans as the settings file has always held them.
RegistryValue boolValue(const wchar_t* name, bool value)
{
    RegistryValue v;
    v.name = CAtlString(name);
    // Booleans are written as the words "true" and "false", not as typed values.
    v.text = CAtlString(value ? L"true" : L"false");
    return v;
}

bool write(const std::vector<RegistryValue>& values)
{
    // Only RegistryStatusOK counts as success.
    return RegistryWriteValues(diag::SettingsStore(), RegistryRootUser,
                               CAtlString(CDiagProgramSettings::kKey), values, rootId()) == RegistryStatusOK;
}

} // namespace

WindowPlace CDiagProgramSettings::ReadWindowPlace()
{
    RegistryReadSession session;
    WindowPlace place;
    const QVariant position = readTyped(kPosition);
    const QVariant size = readTyped(kSize);
    // A value of any other type, such as text, leaves the default position of WindowPlace.
    if (position.typeId() == QMetaType::QPoint)
        place.position = position.toPoint();
    if (size.typeId() == QMetaType::QSize)
        place.size = size.toSize();
    return place;
}

bool CDiagProgramSettings::WriteWindowPlace(const WindowPlace& place)
{
    return write({typedValue(kPosition, place.position), typedValue(kSize, place.size)});
}

MessageMenuItems CDiagProgramSettings::ReadMessageMenuItems()
{
    RegistryReadSession session;
    MessageMenuItems items;
    items.debug = readBool(kDebugMenuItem);
    items.sdk = readBool(kSDKMenuItem);
    items.fileInfo = readBool(kFileInfoMenuItem);
    return items;
}

bool CDiagProgramSettings::WriteMessageMenuItems(const MessageMenuItems& items)
{
    return write({boolValue(kDebugMenuItem, items.debug), boolValue(kSDKMenuItem, items.sdk),
                  boolValue(kFileInfoMenuItem, items.fileInfo)});
}

QString CDiagProgramSettings::ReadSupportMailbox()
{
    int status = 0;
    // A missing value gives diag::kSupportMailbox.
    return RegistryReadString(diag::SettingsStore(), RegistryRootUser, CAtlString(kKey),
                              CAtlString(kSupportMailbox), CAtlString(diag::kSupportMailbox), status,
                              rootId());
}

QString CDiagProgramSettings::File()
{
    // This is the same file that CMessageMenuSettings::File returns.
    return RegistryStoreFile(diag::SettingsStore(), RegistryRootUser);
}

} // namespace vxdiag
