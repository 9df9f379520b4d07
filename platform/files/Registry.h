// Registry-style settings calls over Qt settings files.
//
// A store is named by an organisation and an application: its user file is
// <user config folder>/<organisation>/<application>.conf and its machine file
// <machine config folder>/<organisation>/<application>.conf (SystemPlaces.h);
// an empty application names the organisation-wide file
// <folder>/<organisation>.conf, an empty organisation means the suite-wide one
// (kVeltraSettingsOrganization, InstallInformation.h).
//
// Every call names its store explicitly: either the process's default store
// (RegistrySetDefaultStore, set once by the program at start-up; empty names
// until then) or a store passed as the first argument. No call reads or
// changes QCoreApplication's names, so calls on different stores from
// different threads never disturb each other.
//
// Key paths use "\" or "/" between components; leading and trailing
// separators are ignored; keys and value names are case-sensitive. Reads see
// the fall-back chain (user scope: user application file, user organisation
// file, machine application file, machine organisation file; machine scope:
// the two machine files). Writes and deletions go to the first file of the
// chain and are flushed before the call returns. A machine-scope call whose
// machine file cannot be written uses the user store of the same names.
//
// Values are read as QSettings reads its INI files (quotes, backslash
// escapes, ";" comments), except that a value with an unquoted comma, which
// other tools write ("Path=/a,/b") and QSettings would take as a list, reads
// as its whole text.
//
// The default (unnamed) value of a key: an empty value name makes the
// setting key the key path itself, so it is the value named like the key's
// last component under its parent key ("A\B" with "" is "A" with "B"), and
// RegistryDeleteValue with an empty name removes the whole key. Stored
// settings files use this layout, so it is kept; callers must not use both
// forms of one name.
#pragma once

#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"

#include <QVariant>

#include <vector>

typedef int RegistryRoot;
enum : int
{
    RegistryRootMachine = 0,
    RegistryRootUser = 1, // any value other than 0 is the user's store
};

// Status and result codes.
enum : int
{
    RegistryStatusOK = 0,
    RegistryStatusNotFound = 2,
    RegistryStatusAccessDenied = 5,      // the settings file could not be written
    RegistryStatusBadFormat = 13,        // the settings file could not be parsed
    RegistryStatusInvalidParameter = 87, // a deletion that would name the whole store
};

struct RegistryStore
{
    CAtlString organization; // empty: kVeltraSettingsOrganization
    CAtlString application;  // empty: the organisation-wide file
};

// While a read session lives on a thread, the reads and enumerations of that
// thread parse each settings file of the fall-back chain once and answer from
// the parsed file afterwards, instead of reading the file again for every
// value. A write or deletion on the thread drops what was parsed. Changes made
// meanwhile by other threads or processes are seen after the session ends.
// Sessions nest; nothing is written.
class RegistryReadSession
{
public:
    RegistryReadSession();
    ~RegistryReadSession();
    RegistryReadSession(const RegistryReadSession&) = delete;
    RegistryReadSession& operator=(const RegistryReadSession&) = delete;
};

// The write lock of one settings file, which every write and deletion of
// this layer holds while it saves the file. It is a kernel lock on the
// file's folder, which the kernel drops with a process that dies. Under it,
// the lock file the settings writer puts beside the file ("<file>.lock")
// that no running process holds any more (its writer was killed mid-save,
// perhaps before it could note its process id in it, or is a zombie not yet
// reaped) is removed at once instead of being left to age, which would make
// the next save wait about half a minute. Held by this layer's writes only; a
// writer outside it that is just creating its lock file could lose it.
class RegistryWriteLock
{
public:
    // settingsFile as RegistryStoreFile names it (UTF-8 path). Blocks while
    // another process of this layer saves a file of the same folder.
    explicit RegistryWriteLock(const CAtlString& settingsFile);
    ~RegistryWriteLock();
    RegistryWriteLock(const RegistryWriteLock&) = delete;
    RegistryWriteLock& operator=(const RegistryWriteLock&) = delete;

private:
    int m_folder = -1;
};

// The default store of the process (used by the calls without a store).
void RegistrySetDefaultStore(const CAtlString& organization, const CAtlString& application);
RegistryStore RegistryGetDefaultStore();

// "Software\A\B\" -> "Software/A/B".
CAtlString RegistryKeyToSettingsPath(const CAtlString& keyPath);

// The settings file a call on this store and root writes to (UTF-8 path):
// for the machine root, the machine file when it can be written, else the
// user file.
CAtlString RegistryStoreFile(const RegistryStore& store, RegistryRoot root);

// Reads: the stored value, or the default when absent (status 0 found, 2 not
// found). A stored text that is not a number reads as integer 0.
CAtlString RegistryReadString(RegistryRoot root, const CAtlString& keyPath, const CAtlString& valueName,
                              const CAtlString& defaultText, int& status, const CAtlString& rootIdentifier);
int RegistryReadInteger(RegistryRoot root, const CAtlString& keyPath, const CAtlString& valueName,
                        int defaultValue, int& status, const CAtlString& rootIdentifier);
// Writes and deletions: 0, or RegistryStatusAccessDenied / BadFormat when the
// settings file could not be written. A deletion whose key path (with the
// value name) is empty or only separators would remove the whole store: it
// is refused with RegistryStatusInvalidParameter and changes nothing.
int RegistryWriteString(RegistryRoot root, const CAtlString& keyPath, const CAtlString& valueName,
                        const CAtlString& text, const CAtlString& rootIdentifier);
int RegistryWriteInteger(RegistryRoot root, const CAtlString& keyPath, const CAtlString& valueName, int value,
                         const CAtlString& rootIdentifier);
int RegistryDeleteKey(RegistryRoot root, const CAtlString& keyPath, const CAtlString& rootIdentifier);
int RegistryDeleteValue(RegistryRoot root, const CAtlString& keyPath, const CAtlString& valueName,
                        const CAtlString& rootIdentifier);
// Appends the sub-key names, then the value names, each sorted.
void RegistryEnumerate(RegistryRoot root, const CAtlString& keyPath, CAtlArray<CAtlString>& names,
                       const CAtlString& rootIdentifier);

// One value of RegistryWriteValues: its text, or its integer when isInteger,
// or, when valid, a Qt-typed value (a point, a size) stored as the settings
// file stores it ("@Point(0 0)").
struct RegistryValue
{
    CAtlString name;
    CAtlString text;
    int integer = 0;
    bool isInteger = false;
    QVariant typed;
};
// Writes several values of one key as the single-value writes would, with one
// save of the settings file for all of them (0, or the write's failure).
int RegistryWriteValues(RegistryRoot root, const CAtlString& keyPath,
                        const std::vector<RegistryValue>& values, const CAtlString& rootIdentifier);

// The same calls on a named store.
CAtlString RegistryReadString(const RegistryStore& store, RegistryRoot root, const CAtlString& keyPath,
                              const CAtlString& valueName, const CAtlString& defaultText, int& status,
                              const CAtlString& rootIdentifier);
int RegistryReadInteger(const RegistryStore& store, RegistryRoot root, const CAtlString& keyPath,
                        const CAtlString& valueName, int defaultValue, int& status,
                        const CAtlString& rootIdentifier);
int RegistryWriteString(const RegistryStore& store, RegistryRoot root, const CAtlString& keyPath,
                        const CAtlString& valueName, const CAtlString& text,
                        const CAtlString& rootIdentifier);
int RegistryWriteInteger(const RegistryStore& store, RegistryRoot root, const CAtlString& keyPath,
                         const CAtlString& valueName, int value, const CAtlString& rootIdentifier);
int RegistryWriteValues(const RegistryStore& store, RegistryRoot root, const CAtlString& keyPath,
                        const std::vector<RegistryValue>& values, const CAtlString& rootIdentifier);
int RegistryDeleteKey(const RegistryStore& store, RegistryRoot root, const CAtlString& keyPath,
                      const CAtlString& rootIdentifier);
int RegistryDeleteValue(const RegistryStore& store, RegistryRoot root, const CAtlString& keyPath,
                        const CAtlString& valueName, const CAtlString& rootIdentifier);
void RegistryEnumerate(const RegistryStore& store, RegistryRoot root, const CAtlString& keyPath,
                       CAtlArray<CAtlString>& names, const CAtlString& rootIdentifier);
// A value as the settings file types it (a point, a size, a text); an
// invalid QVariant (status 2) when absent.
QVariant RegistryReadTyped(const RegistryStore& store, RegistryRoot root, const CAtlString& keyPath,
                           const CAtlString& valueName, int& status, const CAtlString& rootIdentifier);
