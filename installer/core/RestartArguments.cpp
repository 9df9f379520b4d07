// The command line kept across the restart that a self-update makes
// ("-justupdated" reads it back). The stored arguments never hold the proxy
// password: "-password" and its value are left out.
#include "installer/core/WorkFlow.h"
#include "platform/app/SecretArguments.h"
#include "platform/files/InstallInformation.h"
#include "platform/files/Registry.h"

namespace quorvane
{

namespace
{

const wchar_t kRestartKey[] = L"Software\\Veltra Technologies Inc.\\Quorvane\\Temp";
const wchar_t* const kRootIdentifier = kVeltraRegistryRootIdentifier;

} // namespace

// The key is deleted first so values left by an earlier, longer list do not survive. The count is
// written, then each argument under the value name "0", "1" and so on. A failed count write
// returns false at once. The failure of one argument write does not stop the rest, because the
// write is evaluated before "&& ok".
bool CWorkFlow::SaveRestartArguments(const QStringList& arguments)
{
    const QStringList kept = WithoutSecretOptions(arguments);
    RegistryDeleteKey(RegistryRootUser, kRestartKey, kRootIdentifier);
    if (RegistryWriteInteger(RegistryRootUser, kRestartKey, L"count", kept.size(), kRootIdentifier) !=
        RegistryStatusOK)
        return false;
    bool ok = true;
    for (int i = 0; i < kept.size(); ++i)
        ok = RegistryWriteString(RegistryRootUser, kRestartKey, CAtlString(QString::number(i)),
                                 CAtlString(kept[i]), kRootIdentifier) == RegistryStatusOK &&
             ok;
    return ok;
}

// Appends to arguments without clearing them. If no count can be read, nothing is appended and the
// result stays true. A failed item read still appends the returned text but makes the result
// false. The key is deleted in every case, so stored arguments are used only once.
bool CWorkFlow::LoadRestartArguments(QStringList& arguments)
{
    int status = 0;
    const int count =
        RegistryReadInteger(RegistryRootUser, kRestartKey, L"count", 0, status, kRootIdentifier);
    bool ok = true;
    if (status == RegistryStatusOK)
    {
        for (int i = 0; i < count; ++i)
        {
            int itemStatus = 0;
            const CAtlString text =
                RegistryReadString(RegistryRootUser, kRestartKey, CAtlString(QString::number(i)),
                                   CAtlString(), itemStatus, kRootIdentifier);
            ok = itemStatus == RegistryStatusOK && ok;
            arguments << QString(text);
        }
    }
    RegistryDeleteKey(RegistryRootUser, kRestartKey, kRootIdentifier);
    return ok;
}

} // namespace quorvane
