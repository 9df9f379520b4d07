/*
 * Tests the numbering helpers: the text form of server ids, lookup of application numbers by
 * window class, the range of registered message numbers, and the port cache kept in a settings
 * file inside a sandbox. The PortCache fixture gives each test a fresh sandbox, so no port is
 * cached at the start.
 */
#include "ipc/IPCAppNumbers.h"
#include "platform/files/Registry.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <string>

using namespace ipc;

static std::string ServerIdText(uint32_t application)
{
    unsigned char id[IPCServerIdSize];
    // Filled with 0xAA first, so an unwritten byte or a missing terminator shows up. The id is 15
    // digits followed by a zero byte, so 7 gives "000000000000007".
    memset(id, 0xAA, sizeof id);
    FormatIPCServerId(application, id);
    EXPECT_EQ(id[15], 0);
    return std::string(reinterpret_cast<const char*>(id), 15);
}

TEST(AppNumbers, ServerIds)
{
    EXPECT_EQ(ServerIdText(0), "000000000000000");
    EXPECT_EQ(ServerIdText(7), "000000000000007");
    EXPECT_EQ(ServerIdText(4294967295u), "000004294967295");
}

TEST(AppNumbers, WindowClassLookup)
{
    // Rows are numbered from 1: row 0 gives 1 and row 33 gives 34.
    EXPECT_EQ(FindIPCApplication(IPCApplicationClassTable[0]), 1u);
    EXPECT_EQ(FindIPCApplication(IPCApplicationClassTable[33]), 34u);
    EXPECT_EQ(FindIPCApplicationWindow(IPCApplicationClassTable[9]), 10u);
    // No program: 0, never the first row's number.
    EXPECT_EQ(FindIPCApplication(L""), 0u);
    EXPECT_EQ(FindIPCApplication(nullptr), 0u);
    EXPECT_EQ(FindIPCApplication(L"NoSuchWindowClass"), 0u);
    std::wstring upper(IPCApplicationClassTable[2]);
    for (auto& c : upper)
        c = wchar_t(towupper(wint_t(c)));
    // The upper-cased class name of row 2 is not found, so this lookup is case-sensitive.
    EXPECT_EQ(FindIPCApplication(upper.c_str()), 0u);
    // Every row is distinct, so every number is reachable.
    for (int i = 0; i < IPCApplicationCount; ++i)
        EXPECT_EQ(FindIPCApplication(IPCApplicationClassTable[i]), uint32_t(i + 1));
}

TEST(AppNumbers, MessageNumbers)
{
    // A null name gives 0. The other expected values are fixed, so any change to the numbering
    // shows up here.
    EXPECT_EQ(RegisterIPCMessage(nullptr), 0u);
    EXPECT_EQ(RegisterIPCMessage(L""), 49152u);
    EXPECT_EQ(RegisterIPCMessage(L"A"), 49217u);
    EXPECT_EQ(RegisterIPCMessage(L"abc"), 49742u);
    // Wrapping arithmetic stays in range (65535 never occurs).
    const std::wstring big(5000, wchar_t(0x10FFFF));
    const uint32_t n = RegisterIPCMessage(big.c_str());
    EXPECT_GE(n, 49152u);
    EXPECT_LE(n, 65534u);
}

class PortCache : public vxtest::SandboxTest
{
};

TEST_F(PortCache, WritesTheSharedSettingsFile)
{
    unsigned char id[IPCServerIdSize];
    FormatIPCServerId(7, id);
    EXPECT_EQ(ReadIPCServerPort(id), 0); // never ran
    WriteIPCServerPort(id, 40000);
    EXPECT_EQ(ReadIPCServerPort(id), 40000);

    const RegistryStore store{CAtlString("veltrasoft"), CAtlString("IPCServerPort")};
    const CAtlStringA file(RegistryStoreFile(store, RegistryRootMachine));
    const std::string path(file.GetString());
    // The settings file must lie inside the sandbox root, so the test never writes outside it.
    EXPECT_EQ(path.rfind(sandbox.root(), 0), 0u) << path;
    EXPECT_NE(path.find("veltrasoft/IPCServerPort.conf"), std::string::npos) << path;
    const auto text = vxtest::readFile(path);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("[libAppCommunicator]"), std::string::npos) << *text;
    EXPECT_NE(text->find("000000000000007=40000"), std::string::npos) << *text;

    // The default store of the process is not disturbed.
    RegistrySetDefaultStore(CAtlString("other"), CAtlString("app"));
    WriteIPCServerPort(id, 0);
    EXPECT_EQ(ReadIPCServerPort(id), 0);
    EXPECT_TRUE(RegistryGetDefaultStore().application == CAtlString("app"));
}

TEST_F(PortCache, NullIdsAndOversizedValues)
{
    // A null id is ignored on write and reads as 0.
    WriteIPCServerPort(nullptr, 5);
    EXPECT_EQ(ReadIPCServerPort(nullptr), 0);
    unsigned char id[IPCServerIdSize];
    FormatIPCServerId(12, id);
    const RegistryStore store{CAtlString("veltrasoft"), CAtlString("IPCServerPort")};
    // Stores a value above 16 bits directly under id 12's key. The reader keeps the low 16 bits,
    // so 0x12345 reads back as 0x2345.
    RegistryWriteInteger(store, RegistryRootMachine, CAtlString("libAppCommunicator"),
                         CAtlString("000000000000012"), 0x12345, CAtlString("com.veltrasoft.Registry"));
    EXPECT_EQ(ReadIPCServerPort(id), 0x2345); // low 16 bits
}
