/*
 * Checks the gallery startup helpers against a sandboxed home and prefix. The folder and manifest
 * paths follow the sandbox's HOME and prefix, and they are worked out again on each call. The
 * system manifest switches between the program's own Gallery file and a fallback under the prefix,
 * depending on whether that file exists. Other tests cover the GUID string format, the recursive
 * gallery lock across threads, the ReturnFalse stub, and the error box caption, which comes from a
 * display-text hook or defaults to "Error".
 */
#include "gallery/model/startup/GalleryLocations.h"

#include "platform/app/AppEnvironment.h"
#include "testing/MessageBoxResponder.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cwctype>
#include <future>
#include <thread>

using vxtest::SandboxTest;

namespace
{

// Builds a CAtlString from the narrow sandbox path so it can be compared with the wide results of
// the getters.
CAtlString W(const std::string& s)
{
    return CAtlString(s.c_str());
}

// Adds nothing to SandboxTest; TEST_F needs it to reach the per-test `sandbox`.
class GalleryLocationsTest : public SandboxTest
{
};

TEST_F(GalleryLocationsTest, FoldersFollowHomeAndPrefix)
{
    // Expected values are built from the sandbox's own home and prefix, so the test does not
    // depend on where the sandbox is placed.
    const CAtlString home = W(sandbox.home());
    const CAtlString prefix = W(sandbox.prefix());
    const CAtlString gallery = home + L"/.Veltra Technologies Inc/Veltra Didir Software/Gallery";
    // Each row pairs a getter's result with its expected text, and `name` is streamed into the
    // failure message to show which row failed. In this environment both index folders are
    // expected to be "/dev/null".
    struct Case
    {
        const char* name;
        CAtlString actual;
        CAtlString expected;
    } cases[] = {
        {"user gallery", GetUserGalleryFolder().GetString(), gallery},
        {"my content", GetMyContentManifestPath().GetString(), gallery + L"/My Content/imsmanifest.xml"},
        {"didir", GetDefaultDidirSoftwareFolder().GetString(), prefix + L"/Veltra Didir Software"},
        {"physical", GetPhysicalContentFolder().GetString(),
         prefix + L"/Veltra Didir Software/Content/Physical Content"},
        {"pagora", GetPagoraContentFolder().GetString(),
         prefix + L"/Veltra Didir Software/Content/Pagora Content"},
        {"index", GetGalleryIndexFolder().GetString(), L"/dev/null"},
        {"index files", GetGalleryIndexFilesFolder().GetString(), L"/dev/null"},
        {"version", GetGalleryVersionText(), L"9.5.0.0"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.actual, c.expected) << c.name;
}

TEST_F(GalleryLocationsTest, FoldersAreComputedPerCall)
{
    // The new home directory is created before HOME points at it, so it exists on disk.
    vxtest::makeDirs(sandbox.root() + "/other");
    sandbox.setEnv("HOME", sandbox.root() + "/other");
    // HOME changed after setup, so a match with the new home shows the folder is not cached from
    // an earlier call.
    EXPECT_STREQ(GetUserGalleryFolder().GetString(),
                 W(sandbox.root()) + L"/other/.Veltra Technologies Inc/Veltra Didir Software/Gallery");
}

TEST_F(GalleryLocationsTest, SystemManifestPrefersTheProgramsOwnGallery)
{
    const std::string program = sandbox.root() + "/opt/prog";
    vxtest::makeDirs(program);
    // Points the application folder at a sandbox directory that has no Gallery subfolder yet.
    CApplicationEnvironment::SetApplicationFolder(QString::fromStdString(program));
    const CAtlString fallback =
        W(sandbox.prefix()) + L"/Veltra Technologies Inc/Veltra Didir Software/Gallery/imsmanifest.xml";

    // With no manifest in the program folder, the path falls back to the Gallery manifest under
    // the prefix.
    EXPECT_STREQ(GetSystemGalleryManifestPath().GetString(), fallback);
    const std::string own = program + "/Gallery/imsmanifest.xml";
    vxtest::makeDirs(program + "/Gallery");
    // An empty file is enough, because the answer changes as soon as the file exists.
    FILE* f = fopen(own.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_STREQ(GetSystemGalleryManifestPath().GetString(), W(own));
    // After removing the file, the next call goes back to the fallback, so the choice is made on
    // each call.
    remove(own.c_str());
    EXPECT_STREQ(GetSystemGalleryManifestPath().GetString(), fallback);
}

TEST(GalleryGuid, IsUpperCaseCanonicalAndNew)
{
    const CAtlString a = GenerateGuidString();
    const CAtlString b = GenerateGuidString();
    // 36 characters is 32 hex digits plus four hyphens at 8, 13, 18 and 23, which is the
    // 8-4-4-4-12 form.
    ASSERT_EQ(a.GetLength(), 36);
    for (int i = 0; i < 36; ++i)
    {
        const wchar_t c = a[i];
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(c, L'-') << i;
        else
            EXPECT_TRUE(iswxdigit(c) && !iswlower(c)) << i;
    }
    EXPECT_STRNE(a, b);
}

TEST(GalleryLock, IsRecursiveAndHeldUntilTheLastUnlock)
{
    // The second lock on the same thread succeeds. One unlock then leaves one level still held.
    ASSERT_EQ(LockGallery(), S_OK);
    ASSERT_EQ(LockGallery(), S_OK);
    UnlockGallery();

    // Atomic, because the worker thread writes it and this thread reads it.
    std::atomic<bool> taken{false};
    std::thread other(
        [&]
        {
            // The guard is expected to wait in its constructor while the main thread still holds a
            // level; IsLocked then reports that it got the lock.
            CGalleryLockGuard guard;
            taken = guard.IsLocked();
        });
    // Still held once: the other thread must wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The 50 ms pause gives the worker time to run; `taken` still being false shows it is waiting.
    EXPECT_FALSE(taken.load());
    // This releases the last level, so the worker's guard can take the lock; join comes before the
    // check so `taken` is final.
    UnlockGallery();
    other.join();
    EXPECT_TRUE(taken.load());

    // Free again for this thread.
    std::thread third(
        []
        {
            // A fresh thread can lock again, which shows the guard released the lock when it went
            // out of scope.
            EXPECT_EQ(LockGallery(), S_OK);
            UnlockGallery();
        });
    third.join();
}

TEST_F(GalleryLocationsTest, ReturnFalseTouchesNothingAndSaysNotImplemented)
{
    const CVeltraFilePath source(W(sandbox.tmp() + "/a.pgc"));
    const CVeltraFilePath target(W(sandbox.tmp() + "/b.gallery"));
    // Both paths are in the sandbox tmp folder, and the checks below show neither file is created.
    EXPECT_EQ(ReturnFalse(source, target), E_NOTIMPL);
    EXPECT_FALSE(source.Exists());
    EXPECT_FALSE(target.Exists());
}

TEST(GalleryErrorBox, TitleFromTheDisplayTextsOrError)
{
    // Answers every message box with IDOK and records its caption, text and type instead of
    // showing it.
    vxtest::ScopedMessageBoxResponder boxes(IDOK);
    // No hook is set, so the caption is the default "Error".
    ShowGalleryError(L"It broke");
    // The hook maps id 26 to the caption. An empty message still raises a box.
    SetGalleryDisplayTextHook([](int id) { return id == 26 ? CAtlString(L"Fehler") : CAtlString(L"?"); });
    ShowGalleryError(L"");
    // A default-built hook restores the "Error" caption.
    SetGalleryDisplayTextHook(GalleryDisplayTextHook());
    ShowGalleryError(L"x < y & \"z\"");

    ASSERT_EQ(boxes.count(), 3);
    const auto calls = boxes.calls();
    EXPECT_STREQ(calls[0].caption, L"Error");
    EXPECT_STREQ(calls[0].text, L"It broke");
    EXPECT_EQ(calls[0].type, MB_OK | MB_ICONERROR);
    EXPECT_STREQ(calls[1].caption, L"Fehler");
    EXPECT_STREQ(calls[1].text, L"");
    EXPECT_STREQ(calls[2].caption, L"Error");
    // Markup characters reach the box unchanged.
    EXPECT_STREQ(calls[2].text, L"x < y & \"z\"");
}

} // namespace
