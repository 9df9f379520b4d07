// Real web servers for the download tests, in a private network namespace:
// lighttpd (http on 80, https on 443 with a certificate of a CA made at test
// time, https on 8443 with one of a CA nobody trusts), tinyproxy on 8888 with
// basic authentication, and a stub server (testing/web/stub_server.py) that
// truncates, stalls and answers 407 on 8081 (http) and 8444 (https), and
// serves the document root's "hostile" folder, answering a missing file with
// a reason phrase full of terminal controls.
//
// The names in Hosts() resolve to 127.0.0.1 through a hosts file
// bind-mounted over /etc/hosts in a private mount namespace, because Qt never
// sends a loopback address through a proxy. Needs root or CAP_SYS_ADMIN;
// tests skip without it.
#pragma once

#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vxtest
{

// Enters the private network namespace (testing/NetNamespace.h) and a
// private mount namespace in which /etc/hosts maps the names to 127.0.0.1.
// Once per process, from the main thread before the test starts threads;
// later calls report the first result.
bool EnterPrivateNetworkWithHosts(const std::vector<std::string>& names, std::string* why);

class CTestWebServers;

// Makes the servers' CA a system CA for the processes started afterwards
// (and for this one's later connections): a folder below folder (a private
// folder the caller owns) with the CA under its hash name, bind-mounted over
// /etc/ssl/certs in the private mount namespace EnterPrivateNetworkWithHosts
// entered; the real folder is untouched. Empty on success, else why not.
std::string TrustServersCaAsSystemCa(const CTestWebServers& servers, const std::string& folder);
// Undoes it.
void UntrustServersCa();

class CTestWebServers
{
public:
    static constexpr int HttpPort = 80;
    static constexpr int HttpsPort = 443;
    static constexpr int UntrustedHttpsPort = 8443;
    static constexpr int ProxyPort = 8888;
    static constexpr int StubHttpPort = 8081;
    static constexpr int StubHttpsPort = 8444;
    // The host the certificates name, and one they do not name.
    static const char* const Host;
    static const char* const OtherHost;
    static const char* const ProxyUser;
    static const char* const ProxyPassword;
    static std::vector<std::string> Hosts() { return {Host, OtherHost}; }

    CTestWebServers() = default;
    ~CTestWebServers();
    CTestWebServers(const CTestWebServers&) = delete;
    CTestWebServers& operator=(const CTestWebServers&) = delete;

    // Makes the certificates and configurations below folder (a private
    // folder the caller owns) and starts the servers; false with the reason
    // when any of them cannot start (those already started are stopped).
    // withProxy false leaves tinyproxy out, withStub false the stub server.
    bool Start(const std::string& folder, std::string* why, bool withProxy = true, bool withStub = true);
    // Stops every server (also done by the destructor).
    void Stop();

    // lighttpd serves this folder.
    std::string DocumentRoot() const { return m_folder + "/www"; }
    // The CA to trust (PEM).
    std::string CaFile() const { return m_folder + "/ca.pem"; }
    // Request lines lighttpd and tinyproxy have logged so far.
    std::string AccessLog() const;
    std::string ProxyLog() const;
    // How many lines of lighttpd's access log hold the text.
    int CountRequests(const std::string& text) const;

private:
    bool Spawn(const std::vector<std::string>& argv, const std::string& logFile, pid_t& pid,
               std::string* why);
    bool MakeCertificates(std::string* why);

    std::string m_folder;
    pid_t m_lighttpd = -1;
    pid_t m_proxy = -1;
    pid_t m_stub = -1;
};

// The servers of one test program: a GoogleTest environment that enters the
// private network and starts them before the first test and stops them after
// the last. prepare (optional) puts the files in place; systemCa makes the
// servers' CA a system CA (TrustServersCaAsSystemCa) for the programs the
// tests start. Register it with
// ::testing::AddGlobalTestEnvironment(new WebServersEnvironment(...)).
class WebServersEnvironment : public ::testing::Environment
{
public:
    explicit WebServersEnvironment(bool withProxy = true, bool withStub = true,
                                   std::function<void(CTestWebServers&)> prepare = {}, bool systemCa = false);
    void SetUp() override;
    void TearDown() override;

    // The one registered, its servers (null when they did not start) and why
    // the tests must skip (empty when they can run). They skip only without
    // a private network (no root rights); servers that do not start fail the
    // program as well (a failure of SetUp).
    static WebServersEnvironment* Instance() { return s_instance; }
    CTestWebServers* Servers() const { return m_servers.get(); }
    const std::string& SkipReason() const { return m_skip; }

private:
    static WebServersEnvironment* s_instance;
    bool m_withProxy;
    bool m_withStub;
    std::function<void(CTestWebServers&)> m_prepare;
    bool m_systemCa;
    bool m_caTrusted = false;
    std::string m_skip;
    std::unique_ptr<TempDir> m_folder;
    std::unique_ptr<CTestWebServers> m_servers;
};

} // namespace vxtest
