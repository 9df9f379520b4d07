// The "-proxy" text of "-overrideproxy" on the shared proxy handler (the
// update tool and the installer both use it).
#include "platform/services/Proxy.h"

#include "testing/Sandbox.h"

#include <QString>

#include <gtest/gtest.h>

TEST(ProxyCommandLine, SplitsAtTheLastColon)
{
    vxtest::Sandbox sandbox;
    struct
    {
        const wchar_t* text;
        const wchar_t* host;
        int port;
    } cases[] = {
        {L"host:8080", L"host", 8080},
        {L"cache.example:1", L"cache.example", 1},
        {L"cache.example:99999", L"cache.example", 8080},
        {L"cache.example:-1", L"cache.example", 8080},
        {L"cache.example: 80", L"cache.example", 8080},
        {L"a:b:3128", L"a:b", 3128},
        {L"cache.example", L"cache.example", 8080},
        {L":3128", L"", 3128},
    };
    for (const auto& c : cases)
    {
        ProxyHandlerBase handler;
        handler.m_nPort = 1234; // a stored port is never kept
        handler.SetProxyFromCommandLine(c.text);
        CAtlString host, user, password;
        int port = 0;
        handler.GetProxySettings(host, port, user, password);
        EXPECT_EQ(host, CAtlString(c.host)) << QString(CAtlString(c.text)).toStdString();
        EXPECT_EQ(port, c.port) << QString(CAtlString(c.text)).toStdString();
    }
}
