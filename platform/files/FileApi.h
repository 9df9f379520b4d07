// Desktop-style file, folder, time and event functions on POSIX.
//
// Paths are wide texts with "/" as the only separator; every function that
// hands a path to the operating system converts it to UTF-8 first
// (independent of the process locale). Boolean results are 1 (success) and
// 0 (failure) unless said otherwise.
#pragma once

#include "platform/core/WinTypes.h"
#include "platform/files/CheckedFile.h"

#include <cstdint>
#include <cstdio>
#include <pthread.h>
#include <sys/types.h>

// ---------------------------------------------------------------------------
// Handles

enum VeltraHandleKind : uint32_t
{
    VeltraHandleEvent = 0,    // pipe-based event (CreateEvent)
    VeltraHandleCounting = 1, // counting object (units in availableUnits)
    VeltraHandlePipeWait = 2, // waitable pipe object (nothing consumed)
    VeltraHandleFile = 3,     // open file (CreateFile)
};

// The record a HANDLE points at. Kinds 1 and 2 are made by other parts of the
// system (fill in the fields, initialise recordLock) and only waited on and
// closed here.
struct VeltraHandleRecord
{
    uint32_t handleKind;
    int32_t readFd;   // kinds 0-2: read end of the pipe, non-blocking
    int32_t writeFd;  // kinds 0-2: write end of the pipe
    bool manualReset; // kind 0
    int32_t reserved;
    int32_t availableUnits;  // kind 1
    int32_t* fileDescriptor; // kind 3: separately allocated descriptor cell
    pthread_mutex_t recordLock;
};

typedef VeltraHandleRecord* HANDLE;
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

// Wait results.
#ifndef WAIT_OBJECT_0
#define WAIT_OBJECT_0 0x00000000u
#endif
#ifndef WAIT_TIMEOUT
#define WAIT_TIMEOUT 0x00000102u
#endif
#ifndef WAIT_FAILED
#define WAIT_FAILED 0xFFFFFFFFu
#endif
#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif

// File attributes.
#ifndef FILE_ATTRIBUTE_READONLY
#define FILE_ATTRIBUTE_READONLY 0x01u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#endif
#ifndef INVALID_FILE_ATTRIBUTES
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#endif

// SetFilePointer methods.
#ifndef FILE_BEGIN
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#endif

#ifndef CP_ACP
#define CP_ACP 0u
#endif
#ifndef CP_UTF8
#define CP_UTF8 65001u
#endif

struct SYSTEMTIME
{
    uint16_t wYear;
    uint16_t wMonth;     // 1-12
    uint16_t wDayOfWeek; // 0 = Sunday
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

// Low word: seconds since 1970-01-01 00:00 UTC; high word 0.
struct FILETIME
{
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
};

// ---------------------------------------------------------------------------
// Path text functions (in place; buffers hold MAX_PATH characters)

int FindExtensionIndex(const wchar_t* path);
int FindExtensionIndex(const char* path);
wchar_t* PathFindExtension(const wchar_t* path);
BOOL PathRenameExtension(wchar_t* path, const wchar_t* ext);
int PathRemoveExtension(wchar_t* path);
int PathRemoveExtension(char* path);
wchar_t* PathAddBackslash(wchar_t* path);
wchar_t* PathRemoveBackslash(wchar_t* path);
wchar_t* PathFindFileName(const wchar_t* path);
BOOL PathRemoveFileSpec(wchar_t* path);
BOOL PathAppend(wchar_t* path, const wchar_t* more);
// Removes "." and "name/.." components; ".." above the root of an absolute
// path is dropped, a leading ".." of a relative path kept. FALSE for an empty
// src or a result of MAX_PATH characters or more (nothing written).
BOOL PathCanonicalize(wchar_t* dest, const wchar_t* src);

// ---------------------------------------------------------------------------
// File system

BOOL PathFileExists(const wchar_t* path);
BOOL PathIsDirectory(const wchar_t* path);
BOOL IsUserExecutable(const wchar_t* path);
BOOL CreateDirectory(const wchar_t* path, void* security = nullptr);
BOOL RemoveDirectory(const wchar_t* path);
BOOL DeleteFile(const wchar_t* path);
// Path and mode converted to UTF-8, opened as CVeltraFilePath::Open opens
// them (fopen's modes without "+"; reads through the outside-file opener).
FILE* _wfopen(const wchar_t* path, const wchar_t* mode);
BOOL CopyFile(const wchar_t* src, const wchar_t* dest, BOOL bFailIfExists);
BOOL MoveFile(const wchar_t* src, const wchar_t* dest);
DWORD GetFileAttributes(const wchar_t* path);
BOOL SetFileAttributes(const wchar_t* path, DWORD attributes);

// Copies src to dest (UTF-8 paths). The data goes to a temp file in dest's
// folder that is renamed over dest once complete, so dest is either the old
// file or the whole copy (a symlink at dest is replaced, never written
// through). A new file gets src's permission bits; a replaced file keeps its
// own (and its owner, where permitted). 0 success, -1 failure.
int CopyFileContents(const char* src, const char* dest);
// The same into destName in the open folder destFolder (the temp file and
// the rename in that folder too); with failIfExists an existing destName is
// never touched.
int CopyFileContentsAt(const char* src, int destFolder, const char* destName, bool failIfExists);
// The same from the file open at source (read from that one descriptor, its
// file offset untouched) as it was checked: it must be that file (device
// and inode) with the size, modification and change time it had then, both
// before the copy and after it, or nothing is placed (-1). The copies by
// path above copy a file as it was when they opened it, or fail.
int CopyOpenFileContentsAt(int source, const CCheckedFile& checked, int destFolder, const char* destName,
                           bool failIfExists);

// ---------------------------------------------------------------------------
// Temp folder and names

// The per-user temp folder with a trailing "/". A bufferLength smaller than
// the path's length: nothing written, the length returned; exactly the
// length (no room for the terminator): nothing written, length + 1
// returned. Otherwise the path and a terminator are written, the folder is
// created (private) and the length is returned.
DWORD GetTempPath(DWORD bufferLength, wchar_t* buffer);

// out = dir ["/"] + up to 3 characters of prefix + counter ("%u"), the counter
// starting at unique. The file is created exclusively (O_EXCL, mode 0600) so
// the name is reserved; returns the counter used, 0 when no file could be
// created.
UINT GetTempFileName(const wchar_t* dir, const wchar_t* prefix, UINT unique, wchar_t* out);

// ---------------------------------------------------------------------------
// File handles

HANDLE CreateFile(const wchar_t* path, DWORD access, DWORD share, void* security, DWORD disposition,
                  DWORD flags, HANDLE templateFile = nullptr);
BOOL ReadFile(HANDLE h, void* buffer, DWORD count, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE h, const void* buffer, DWORD count, DWORD* written, void* overlapped);
DWORD GetFileSize(HANDLE h, DWORD* high = nullptr);
DWORD SetFilePointer(HANDLE h, LONG distance, LONG* high, DWORD method);
int32_t _filelength(int fd);
BOOL CloseHandle(HANDLE h);

// ---------------------------------------------------------------------------
// Events and waiting

HANDLE CreateEvent(void* security, BOOL manualReset, BOOL initialState, const wchar_t* name = nullptr);
BOOL SetEvent(HANDLE h);
BOOL ResetEvent(HANDLE h);
DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds);

// ---------------------------------------------------------------------------
// Time, user, conversions

void Sleep(DWORD ms);
DWORD GetTickCount();
void GetLocalTime(SYSTEMTIME* st);
void GetSystemTime(SYSTEMTIME* st);
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
BOOL GetUserName(wchar_t* buffer, DWORD* size);

// Code page CP_UTF8 converts UTF-8 whatever the process locale; any other
// code page follows the locale's multibyte encoding.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLength, wchar_t* dest,
                        int destLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* src, int srcLength, char* dest,
                        int destLength, const char* defaultChar, BOOL* usedDefault);

// GetSysColor (the application palette) is in platform/ui/SystemColors.h.

// ---------------------------------------------------------------------------
// Memory and the last-error value

void* CoTaskMemAlloc(size_t size);
void* CoTaskMemRealloc(void* p, size_t size);
void CoTaskMemFree(void* p);
void ZeroMemory(void* p, size_t n);
void SetLastError(DWORD code);
DWORD GetLastError();
