#include "platform/services/RunAsRoot.h"

#include "platform/files/HeldFolder.h"
#include "platform/files/ProgramSearch.h"

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace
{

const char kSudoPrompt[] = "PASSWORD:";
constexpr int kShellToolStartMs = 30000;
constexpr int kSudoStartMs = 10000;
constexpr int kTerminateGraceMs = 5000;

std::mutex g_uiFactoryMutex;
// Set by the UI library while statics are initialised: made on first use.
AuthenticationUiFactory& UiFactory()
{
    static AuthenticationUiFactory factory;
    return factory;
}

// The busy state shown while a tool runs.
class BusyScope
{
public:
    explicit BusyScope(const AuthenticationUi& ui) : m_ui(ui)
    {
        if (m_ui.setBusy)
            m_ui.setBusy(true);
    }
    ~BusyScope()
    {
        if (m_ui.setBusy)
            m_ui.setBusy(false);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    const AuthenticationUi& m_ui;
};

// The tools run the program by its full path, never by a name they look up.
QString AbsoluteProgram(const QString& program)
{
    QFileInfo info(program);
    return info.isRelative() ? info.absoluteFilePath() : program;
}

void Echo(const QByteArray& chunk)
{
    if (chunk.isEmpty())
        return;
    std::fwrite(chunk.constData(), 1, static_cast<size_t>(chunk.size()), stdout);
    std::fflush(stdout);
}

// Whether a line of the text starts with the tool's own "sudo:" (its
// failure messages, in every language).
bool ToolSpokeLast(const QByteArray& text)
{
    for (const QByteArray& line : text.split('\n'))
        if (line.trimmed().startsWith("sudo:"))
            return true;
    return false;
}

// The exit code of a finished tool; a tool ended by a signal counts as failed.
int ExitCodeOf(const QProcess& process)
{
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 1;
}

void StopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(kTerminateGraceMs))
    {
        process.kill();
        process.waitForFinished(kTerminateGraceMs);
    }
}

} // namespace

int RunAsRoot(const QString& program, const QStringList& arguments, const QString& purpose)
{
    CAuthentication authentication(nullptr);
    authentication.SetPurpose(purpose);
    return authentication.Run(program, arguments, QString(), true);
}

QString InvokingUserName()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::fromLocal8Bit(qgetenv("LOGNAME"));
}

bool IsRunningAsRoot()
{
    return RunsWithRootRights();
}

void SetAuthenticationUiFactory(AuthenticationUiFactory factory)
{
    std::lock_guard<std::mutex> lock(g_uiFactoryMutex);
    UiFactory() = std::move(factory);
}

CAuthentication::CAuthentication(QWidget* parent) : QObject(nullptr), m_pParent(parent)
{
    AuthenticationUiFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_uiFactoryMutex);
        factory = UiFactory();
    }
    if (factory)
        m_ui = factory(parent);
    // Owned by the parent window, as any child object.
    if (m_ui.owner)
        setParent(m_ui.owner);
}

CAuthentication::CAuthentication(const AuthenticationUi& ui) : QObject(nullptr), m_pParent(nullptr), m_ui(ui)
{
}

CAuthentication::~CAuthentication() = default;

int CAuthentication::Run(const QString& program, const QStringList& arguments, const QString& user, bool echo)
{
    const QString kdesu = FindInPath(QStringLiteral("kdesu"));
    if (!kdesu.isEmpty())
        return RunWithKdesu(kdesu, program, arguments, user, echo);
    const QString gksudo = FindInPath(QStringLiteral("gksudo"));
    if (!gksudo.isEmpty())
        return RunWithGksudo(gksudo, program, arguments, user, echo);
    const QString sudo = FindInPath(QStringLiteral("sudo"));
    if (!sudo.isEmpty())
        return RunWithSudo(sudo, program, arguments, user, echo);
    return kRunAsRootNoTool;
}

QString CAuthentication::FindInPath(const QString& name)
{
    // A relative entry depends on the working folder, where anybody may have
    // planted a tool that would receive the password: skipped.
    return FindProgramOnPath(name);
}

QString CAuthentication::EscapeForShell(const QString& text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('\'');
    for (const QChar c : text)
    {
        if (c == QLatin1Char('\''))
            quoted += QLatin1String("'\\''");
        else
            quoted += c;
    }
    quoted += QLatin1Char('\'');
    return quoted;
}

QString CAuthentication::BuildCommandText(const QString& program, const QStringList& arguments)
{
    QString command = EscapeForShell(AbsoluteProgram(program));
    for (const QString& argument : arguments)
        command += QLatin1Char(' ') + EscapeForShell(argument);
    return command;
}

QStringList CAuthentication::KdesuArguments(const QString& program, const QStringList& arguments,
                                            const QString& user)
{
    QStringList list;
    if (!user.isEmpty())
        list << QStringLiteral("-u") << user;
    // The command goes to a shell: one text with every word quoted.
    list << QStringLiteral("--") << BuildCommandText(program, arguments);
    return list;
}

QStringList CAuthentication::GksudoArguments(const QString& program, const QStringList& arguments,
                                             const QString& user)
{
    QStringList list;
    if (!user.isEmpty())
        list << QStringLiteral("-u") << user;
    list << BuildCommandText(program, arguments);
    return list;
}

QStringList CAuthentication::SudoArguments(const QString& program, const QStringList& arguments,
                                           const QString& user)
{
    QStringList list{QStringLiteral("-p"), QString::fromLatin1(kSudoPrompt), QStringLiteral("-S")};
    if (!user.isEmpty())
        list << QStringLiteral("-u") << user;
    list << QStringLiteral("--") << AbsoluteProgram(program);
    list << arguments;
    return list;
}

int CAuthentication::RunWithKdesu(const QString& tool, const QString& program, const QStringList& arguments,
                                  const QString& user, bool echo)
{
    return RunWithShellTool(tool, KdesuArguments(program, arguments, user), echo);
}

int CAuthentication::RunWithGksudo(const QString& tool, const QString& program, const QStringList& arguments,
                                   const QString& user, bool echo)
{
    return RunWithShellTool(tool, GksudoArguments(program, arguments, user), echo);
}

int CAuthentication::RunWithShellTool(const QString& tool, const QStringList& toolArguments, bool echo)
{
    QProcess process;
    QIODevice::OpenMode mode = QIODevice::ReadOnly;
    if (echo)
    {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    else
    {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(tool, toolArguments, mode);
    if (!process.waitForStarted(kShellToolStartMs))
    {
        StopProcess(process);
        return -1;
    }
    BusyScope busy(m_ui);
    if (!process.waitForFinished(-1))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int CAuthentication::RunWithSudo(const QString& tool, const QString& program, const QStringList& arguments,
                                 const QString& user, bool echo)
{
    // "sudo" asks for the password of the user who runs it, whichever user
    // the program is to run as: that name is shown.
    const QString dialogUser = InvokingUserName();

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    BusyScope busy(m_ui);
    process.start(tool, SudoArguments(program, arguments, user), QIODevice::ReadWrite);
    if (!process.waitForStarted(kSudoStartMs))
    {
        StopProcess(process);
        return 1;
    }

    int requests = 0;
    QString password;
    // What the tool said since the last password was handed over (its last
    // few kilobytes): its own messages start with "sudo:".
    QByteArray sinceAnswer;
    bool cancelled = false;
    while (process.state() == QProcess::Running)
    {
        if (!process.waitForReadyRead(-1))
            break;
        const QByteArray chunk = process.readAll();
        if (echo)
            Echo(chunk);
        sinceAnswer = (sinceAnswer + chunk).right(4096);
        if (!QString::fromUtf8(chunk).trimmed().endsWith(QLatin1String(kSudoPrompt)))
            continue;

        if (++requests > 1 && m_ui.warnWrongPassword)
            m_ui.warnWrongPassword();
        QString name = dialogUser;
        QString entered = password;
        if (!m_ui.askPassword || !m_ui.askPassword(name, entered, m_purpose))
        {
            cancelled = true;
            StopProcess(process);
            break;
        }
        password = entered;
        process.write(password.toUtf8() + '\n');
        sinceAnswer.clear();
    }
    password.fill(QLatin1Char(' '));
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(-1);
    const QByteArray rest = process.readAll();
    if (echo)
        Echo(rest);
    sinceAnswer += rest;
    const int code = ExitCodeOf(process);
    // The tool ended with its own failure after a password was handed over
    // and before the program ran: the password was refused for good.
    if (requests > 0 && !cancelled && code == 1 && ToolSpokeLast(sinceAnswer) && m_ui.tellNotGranted)
        m_ui.tellNotGranted();
    return code;
}
