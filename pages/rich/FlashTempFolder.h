// The private temp folder of one Flash or video object: a unique sub-folder
// of "FlashTemp" in the per-user temp folder, made on first use, emptied on
// request and deleted with the object. Objects never share it, so one
// object's clean-up leaves every other object's files alone. Links found in
// it are removed, never followed.
#pragma once

#include "platform/files/FilePath.h"

class CFlashTempFolder
{
public:
    CFlashTempFolder() = default;
    ~CFlashTempFolder();
    CFlashTempFolder(const CFlashTempFolder&) = delete;
    CFlashTempFolder& operator=(const CFlashTempFolder&) = delete;

    // The folder, made now if it does not exist yet; empty when it cannot be.
    CVeltraDirectoryPath Get();
    // Whether the folder has been made.
    bool IsCreated() const { return !m_folder.IsEmpty(); }
    // Deletes the folder with everything inside; the next Get makes a new one.
    void Empty();

private:
    CVeltraDirectoryPath m_folder;
};
