/*
 * Runs the web servers that network tests talk to, inside a private network namespace whose
 * /etc/hosts maps the test host names to loopback. CTestWebServers makes two certificate chains
 * with openssl, writes configs into its folder, and starts lighttpd (plain HTTP plus a trusted and
 * an untrusted HTTPS port), optionally tinyproxy with basic authentication and a Python stub
 * server, waiting until each port accepts connections. WebServersEnvironment runs this once per
 * test program: SetUp enters the namespace, starts the servers, may bind-mount the test CA over
 * the system certificates and runs a preparation callback; TearDown undoes these in reverse.
 */
#include "testing/WebServers.h"

#include "testing/NetNamespace.h"
#include "testing/Sandbox.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef VX_STUB_SERVER
#define VX_STUB_SERVER "testing/web/stub_server.py"
#endif

namespace vxtest
{

const char* const CTestWebServers::Host = "gallery.test";
const char* const CTestWebServers::OtherHost = "other.test";
const char* const CTestWebServers::ProxyUser = "teacher";
const char* const CTestWebServers::ProxyPassword = "chalk";

namespace
{

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out.flush());
}

// Starts a program with its output appended to logFile and no input; -1
// when it cannot be started.
pid_t SpawnLogged(const std::vector<std::string>& argv, const std::string& logFile)
{
    // The argument array is built before fork so the child only passes pointers to execvp, which
    // does not modify the strings despite the const_cast.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        // O_APPEND lets several programs, such as the successive openssl runs, share one log;
        // O_CLOEXEC does not carry over to the dup2 copies, so after exec only descriptors 0, 1
        // and 2 refer to these files.
        const int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null >= 0)
            dup2(null, 0);
        // execvp searches the PATH; when it fails the child exits with 127, which RunQuiet reports
        // as failure and WaitForPorts as the server having exited.
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Runs a program to its end; true when it exits with 0.
bool RunQuiet(const std::vector<std::string>& argv, const std::string& logFile)
{
    const pid_t pid = SpawnLogged(argv, logFile);
    if (pid < 0)
        return false;
    int status = 0;
    // Retries a wait interrupted by a signal.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PortListens(int port)
{
    // A connect to loopback succeeds only once something listens on the port; the socket is closed
    // at once.
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
}

bool WaitForPorts(const std::vector<int>& ports, pid_t pid, std::string* why)
{
    // One 10-second deadline covers all the ports together, polled every 5 ms; the WNOHANG wait
    // notices a server that died so the failure comes at once rather than at the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int port : ports)
        while (!PortListens(port))
        {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                *why = "server on port " + std::to_string(port) + " exited";
                return false;
            }
            if (std::chrono::steady_clock::now() > deadline)
            {
                *why = "nothing listens on port " + std::to_string(port);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    return true;
}

void StopProcess(pid_t& pid)
{
    // A pid of zero or less means not started or already stopped, and every path below sets it to
    // -1, so Stop can run again (the destructor calls it) without signalling anything.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    // Up to 300 checks 10 ms apart, about 3 seconds, for the process to end on SIGTERM before it
    // is killed.
    for (int i = 0; i < 300; ++i)
    {
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
}

} // namespace

bool EnterPrivateNetworkWithHosts(const std::vector<std::string>& names, std::string* why)
{
    // The first call's outcome is kept for the whole process: -1 not yet tried, 0 failed, 1
    // entered. Later calls return it with the first reason and ignore their own names.
    static int state = -1;
    static std::string reason;
    if (state < 0)
    {
        state = 0;
        std::string netWhy;
        if (!ipctest::EnterPrivateNetwork(&netWhy))
            reason = netWhy;
        else if (unshare(CLONE_NEWNS) != 0)
            reason = std::string("unshare(CLONE_NEWNS) failed: ") + strerror(errno);
        else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            reason = std::string("cannot make the mounts private: ") + strerror(errno);
        else
        {
            TempDir folder("vxhosts");
            std::string text = "127.0.0.1 localhost\n::1 localhost\n";
            for (const std::string& name : names)
                text += "127.0.0.1 " + name + "\n";
            const std::string hosts = folder.write("hosts", text);
            // Readable by every user, since the bind mount replaces /etc/hosts for all processes
            // in the namespace.
            chmod(hosts.c_str(), 0644);
            if (mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
                reason = std::string("cannot bind-mount /etc/hosts: ") + strerror(errno);
            else
                state = 1;
        }
    }
    if (why)
        *why = reason;
    return state == 1;
}

std::string TrustServersCaAsSystemCa(const CTestWebServers& servers, const std::string& folder)
{
    // The certs folder, holding only ca.pem and its rehash link, is mounted over /etc/ssl/certs,
    // so programs using that default directory trust the test CA and no longer see the system's
    // certificates.
    const std::string certs = folder + "/certs";
    makeDirs(certs);
    // Folders and file are opened up to other users so programs running under another user can
    // still read the CA.
    chmod(folder.c_str(), 0755);
    chmod(certs.c_str(), 0755);
    const std::optional<std::string> ca = readFile(servers.CaFile());
    if (!ca || !WriteText(certs + "/ca.pem", *ca))
        return "cannot lay out the CA folder";
    chmod((certs + "/ca.pem").c_str(), 0644);
    // openssl rehash names a link to the CA by the hash OpenSSL looks it up by.
    if (!RunQuiet({"openssl", "rehash", certs}, folder + "/rehash.log"))
        return "openssl cannot hash the test CA (see " + folder + "/rehash.log)";
    if (mount(certs.c_str(), "/etc/ssl/certs", nullptr, MS_BIND, nullptr) != 0)
        return std::string("cannot bind-mount the CA folder over /etc/ssl/certs: ") + strerror(errno);
    return std::string();
}

void UntrustServersCa()
{
    // Removes the bind mount, showing the directory's own certificates again.
    umount("/etc/ssl/certs");
}

CTestWebServers::~CTestWebServers()
{
    Stop();
}

void CTestWebServers::Stop()
{
    // Each server not started, or already stopped, is skipped.
    StopProcess(m_lighttpd);
    StopProcess(m_proxy);
    StopProcess(m_stub);
}

bool CTestWebServers::Spawn(const std::vector<std::string>& argv, const std::string& logFile, pid_t& pid,
                            std::string* why)
{
    // Only a failed fork is caught here; a program that cannot be executed shows up later when
    // WaitForPorts sees it exit.
    pid = SpawnLogged(argv, logFile);
    if (pid < 0)
        *why = "cannot start " + argv[0];
    return pid > 0;
}

bool CTestWebServers::MakeCertificates(std::string* why)
{
    const std::string& d = m_folder;
    const std::string log = d + "/openssl.log";
    const std::string curve = "ec_paramgen_curve:prime256v1";
    const std::string ext = d + "/server.ext";
    // The server certificates are valid for Host alone, are no CA, and serve only for TLS server
    // authentication.
    WriteText(ext,
              std::string("subjectAltName=DNS:") + Host +
                  "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
    // Two chains: "ca" signs server.pem and server.key, used on HttpsPort and by the stub server;
    // "rogue" signs rogue-server.pem for UntrustedHttpsPort, which carries the same host name but
    // chains to a CA nobody trusts. Each root is self-signed with req -x509, then a request is
    // made and signed with -CAcreateserial; all are valid for two days.
    for (const std::string name : {"ca", "rogue"})
    {
        const std::string server = name == "ca" ? "server" : "rogue-server";
        const bool ok =
            RunQuiet({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", curve, "-nodes", "-keyout",
                      d + "/" + name + ".key", "-out", d + "/" + name + ".pem", "-days", "2", "-subj",
                      "/CN=Gallery test " + name},
                     log) &&
            RunQuiet({"openssl", "req", "-newkey", "ec", "-pkeyopt", curve, "-nodes", "-keyout",
                      d + "/" + server + ".key", "-out", d + "/" + server + ".csr", "-subj",
                      std::string("/CN=") + Host},
                     log) &&
            RunQuiet({"openssl", "x509", "-req", "-in", d + "/" + server + ".csr", "-CA",
                      d + "/" + name + ".pem", "-CAkey", d + "/" + name + ".key", "-CAcreateserial", "-out",
                      d + "/" + server + ".pem", "-days", "2", "-extfile", ext},
                     log);
        if (!ok)
        {
            *why = "openssl failed (see " + log + ")";
            return false;
        }
    }
    return true;
}

bool CTestWebServers::Start(const std::string& folder, std::string* why, bool withProxy, bool withStub)
{
    std::string ignored;
    // why may be null; the local string lets the code below always write a reason.
    if (!why)
        why = &ignored;
    m_folder = folder;
    makeDirs(DocumentRoot());
    if (!MakeCertificates(why))
        return false;

    const std::string& d = m_folder;
    std::ostringstream lighttpd;
    // lighttpd listens on loopback only: plain HTTP on HttpPort and two TLS sockets with the
    // trusted and the rogue certificate; /moved redirects to Host's /redirect-target.bin, every
    // file is served as application/octet-stream, and request headers are written to the error
    // log.
    lighttpd << "server.document-root = \"" << DocumentRoot() << "\"\n"
             << "server.bind = \"127.0.0.1\"\nserver.port = " << HttpPort << "\n"
             << "server.modules = (\"mod_redirect\", \"mod_openssl\", \"mod_accesslog\")\n"
             << "server.errorlog = \"" << d << "/lighttpd-error.log\"\n"
             << "accesslog.filename = \"" << d << "/access.log\"\n"
             << "debug.log-request-header = \"enable\"\n"
             << "server.max-keep-alive-requests = 10000\n"
             << "mimetype.assign = (\"\" => \"application/octet-stream\")\n"
             << "url.redirect = (\"^/moved$\" => \"http://" << Host << "/redirect-target.bin\")\n"
             << "$SERVER[\"socket\"] == \"127.0.0.1:" << HttpsPort << "\" {\n  ssl.engine = \"enable\"\n"
             << "  ssl.pemfile = \"" << d << "/server.pem\"\n  ssl.privkey = \"" << d << "/server.key\"\n}\n"
             << "$SERVER[\"socket\"] == \"127.0.0.1:" << UntrustedHttpsPort
             << "\" {\n  ssl.engine = \"enable\"\n"
             << "  ssl.pemfile = \"" << d << "/rogue-server.pem\"\n  ssl.privkey = \"" << d
             << "/rogue-server.key\"\n}\n";
    WriteText(d + "/lighttpd.conf", lighttpd.str());
    // -D keeps lighttpd in the foreground, so m_lighttpd is the server itself and StopProcess can
    // signal it; any failure stops what already runs, so a failed Start leaves no server behind.
    if (!Spawn({"lighttpd", "-D", "-f", d + "/lighttpd.conf"}, d + "/lighttpd.out", m_lighttpd, why) ||
        !WaitForPorts({HttpPort, HttpsPort, UntrustedHttpsPort}, m_lighttpd, why))
    {
        Stop();
        return false;
    }

    if (withProxy)
    {
        std::ostringstream proxy;
        // tinyproxy serves only loopback clients and demands basic authentication with ProxyUser
        // and ProxyPassword; -d below keeps it in the foreground.
        proxy << "Port " << ProxyPort << "\nListen 127.0.0.1\nTimeout 60\n"
              << "LogFile \"" << d << "/tinyproxy.log\"\nLogLevel Info\nMaxClients 64\n"
              << "Allow 127.0.0.1\nBasicAuth " << ProxyUser << " " << ProxyPassword << "\n"
              << "DisableViaHeader Yes\n";
        WriteText(d + "/tinyproxy.conf", proxy.str());
        if (!Spawn({"tinyproxy", "-d", "-c", d + "/tinyproxy.conf"}, d + "/tinyproxy.out", m_proxy, why) ||
            !WaitForPorts({ProxyPort}, m_proxy, why))
        {
            Stop();
            return false;
        }
    }

    if (withStub)
    {
        // The system's interpreter: wrappers on the PATH cost a second or two.
        const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        // The stub server gets the trusted server certificate, so its TLS port chains to the same
        // CA as HttpsPort.
        if (!Spawn({python, VX_STUB_SERVER, "--port", std::to_string(StubHttpPort), "--tls-port",
                    std::to_string(StubHttpsPort), "--cert", d + "/server.pem", "--key", d + "/server.key",
                    "--www", DocumentRoot()},
                   d + "/stub.out", m_stub, why) ||
            !WaitForPorts({StubHttpPort, StubHttpsPort}, m_stub, why))
        {
            Stop();
            return false;
        }
    }
    return true;
}

std::string CTestWebServers::AccessLog() const
{
    return readFile(m_folder + "/lighttpd-error.log").value_or(std::string());
}

std::string CTestWebServers::ProxyLog() const
{
    return readFile(m_folder + "/tinyproxy.log").value_or(std::string());
}

int CTestWebServers::CountRequests(const std::string& text) const
{
    // Counts lines of the log AccessLog returns, lighttpd's error log, which the request-header
    // debug setting fills with each request's headers.
    std::istringstream lines(AccessLog());
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find(text) != std::string::npos)
            ++count;
    return count;
}

WebServersEnvironment* WebServersEnvironment::s_instance = nullptr;

WebServersEnvironment::WebServersEnvironment(bool withProxy, bool withStub,
                                             std::function<void(CTestWebServers&)> prepare, bool systemCa)
    : m_withProxy(withProxy), m_withStub(withStub), m_prepare(std::move(prepare)), m_systemCa(systemCa)
{
    // Points at the most recently constructed environment; nothing here resets it.
    s_instance = this;
}

void WebServersEnvironment::SetUp()
{
    std::string why;
    if (!EnterPrivateNetworkWithHosts(CTestWebServers::Hosts(), &why))
    {
        // Without the namespace the environment only records why, with no failure, so the tests
        // can skip.
        m_skip = "no private network namespace: " + why;
        return;
    }
    // From here on nothing is missing but what the build's dependencies
    // install: servers that do not start fail the program (its tests skip).
    m_folder = std::make_unique<TempDir>("webtest");
    m_servers = std::make_unique<CTestWebServers>();
    if (!m_servers->Start(m_folder->path(), &why, m_withProxy, m_withStub))
    {
        m_skip = "servers did not start: " + why;
        // Dropping the servers stops any that were started, so the tests see none running.
        m_servers.reset();
        ADD_FAILURE() << m_skip;
        return;
    }
    if (m_systemCa)
    {
        const std::string refused = TrustServersCaAsSystemCa(*m_servers, m_folder->path() + "/ca");
        if (!refused.empty())
        {
            m_skip = refused;
            m_servers.reset();
            ADD_FAILURE() << m_skip;
            return;
        }
        // Set only after the mount succeeded, since mounting is TrustServersCaAsSystemCa's last
        // step, so TearDown unmounts only what was mounted.
        m_caTrusted = true;
    }
    // The callback runs last, with every server up and the CA already trusted when asked for.
    if (m_prepare)
        m_prepare(*m_servers);
}

void WebServersEnvironment::TearDown()
{
    // The CA is unmounted first, as its files lie in the folder, then the servers stop, and only
    // then is the folder they write their logs into removed.
    if (m_caTrusted)
        UntrustServersCa();
    m_caTrusted = false;
    m_servers.reset();
    m_folder.reset();
}

} // namespace vxtest
