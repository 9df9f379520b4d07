/*
 * Makes the folder on the first Get, keeping its path only once it exists, and deletes the whole
 * tree in the destructor and in Empty.
 */
#include "pages/rich/FlashTempFolder.h"

CFlashTempFolder::~CFlashTempFolder()
{
    if (IsCreated())
        m_folder.DeleteTree();
}

CVeltraDirectoryPath CFlashTempFolder::Get()
{
    if (!IsCreated())
    {
        CVeltraDirectoryPath shared = CVeltraDirectoryPath::GetVeltraTempDirectory();
        if (shared.IsEmpty())
            return CVeltraDirectoryPath();
        shared.Append(L"FlashTemp");
        const CVeltraDirectoryPath own = shared.MakeUniqueSubdirectory(L"object");
        // A failed creation leaves the path empty, so the next Get tries again.
        if (own.Exists())
            m_folder = own;
    }
    return m_folder;
}

void CFlashTempFolder::Empty()
{
    // The folder goes with its contents; the next use makes a fresh one.
    if (IsCreated())
        m_folder.DeleteTree();
    m_folder.Empty();
}
