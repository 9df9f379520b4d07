#include "platform/services/RunAsRoot.h"

#include <QApplication>
#include <QByteArray>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

#include <cstdio>
#include <unistd.h>

namespace
{

const char kSudoPrompt[] = "PASSWORD:";
constexpr int kShellToolStartMs = 30000;
constexpr int kSudoStartMs = 10000;
constexpr int kTerminateGraceMs = 5000;

// The wait cursor while a tool runs (only where there is a GUI).
class WaitCursor
{
public:
    WaitCursor() : m_set(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (m_set)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor()
    {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_set;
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

int RunAsRoot(const QString& program, const QStringList& arguments)
{
    CAuthentication authentication(nullptr);
    return authentication.Run(program, arguments, QString(), true);
}

bool IsRunningAsRoot()
{
    return geteuid() == 0;
}

CAuthentication::CAuthentication(QWidget* parent) : QObject(parent), m_pParent(parent) {}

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
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    const QByteArray path = qgetenv("PATH");
    const QStringList folders = QString::fromLocal8Bit(path).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : folders)
    {
        // A relative entry depends on the working folder, where anybody may
        // have planted a tool that would receive the password.
        if (!folder.startsWith(QLatin1Char('/')))
            continue;
        const QString candidate = QDir::cleanPath(folder + QLatin1Char('/') + name);
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return candidate;
    }
    return QString();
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
    WaitCursor cursor;
    if (!process.waitForFinished(-1))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int CAuthentication::RunWithSudo(const QString& tool, const QString& program, const QStringList& arguments,
                                 const QString& user, bool echo)
{
    const QString dialogUser = user.isEmpty() ? QStringLiteral("root") : user;

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    WaitCursor cursor;
    process.start(tool, SudoArguments(program, arguments, user), QIODevice::ReadWrite);
    if (!process.waitForStarted(kSudoStartMs))
    {
        StopProcess(process);
        return 1;
    }

    int requests = 0;
    QString password;
    while (process.state() == QProcess::Running)
    {
        if (!process.waitForReadyRead(-1))
            break;
        const QByteArray chunk = process.readAll();
        if (echo)
            Echo(chunk);
        if (!QString::fromUtf8(chunk).trimmed().endsWith(QLatin1String(kSudoPrompt)))
            continue;

        if (++requests > 1)
        {
            QMessageBox::warning(m_pParent, QObject::tr("Authentication"),
                                 QObject::tr("Incorrect password. Please try again."), QMessageBox::Ok);
        }
        QString name = dialogUser;
        QString entered = password;
        if (!CPasswordDialog::GetUserPassword(m_pParent, name, entered, true))
        {
            StopProcess(process);
            break;
        }
        password = entered;
        process.write(password.toUtf8() + '\n');
    }
    password.fill(QLatin1Char(' '));
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(-1);
    return ExitCodeOf(process);
}

CPasswordDialog::CPasswordDialog(QWidget* parent, const QString& userName, const QString& password,
                                 bool userNameReadOnly, const QString& caption, const QString& prompt,
                                 const QString& userNameLabel, const QString& passwordLabel)
    : QDialog(parent)
{
    CreateControls();
    if (!userName.isEmpty())
        SetUserName(userName);
    if (!password.isEmpty())
        SetPassword(password);
    SetUserNameReadOnly(userNameReadOnly);
    if (!caption.isEmpty())
        setWindowTitle(caption);
    if (!prompt.isEmpty())
        SetPrompt(prompt);
    if (!userNameLabel.isEmpty())
        SetUserNameLabel(userNameLabel);
    if (!passwordLabel.isEmpty())
        SetPasswordLabel(passwordLabel);
}

CPasswordDialog::~CPasswordDialog() = default;

void CPasswordDialog::CreateControls()
{
    setWindowTitle(tr("Authentication"));
    auto* grid = new QGridLayout(this);

    m_pPromptLabel = new QLabel(tr("Type your user name and password."), this);
    grid->addWidget(m_pPromptLabel, 0, 1, 1, 3);

    m_pUserNameLabel = new QLabel(tr("User Name:"), this);
    m_pUserNameEdit = new QLineEdit(this);
    grid->addWidget(m_pUserNameLabel, 1, 0);
    grid->addWidget(m_pUserNameEdit, 1, 1, 1, 3);

    m_pPasswordLabel = new QLabel(tr("Password:"), this);
    m_pPasswordEdit = new QLineEdit(this);
    m_pPasswordEdit->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_pPasswordLabel, 2, 0);
    grid->addWidget(m_pPasswordEdit, 2, 1, 1, 3);

    auto* cancel = new QPushButton(tr("Cancel"), this);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    grid->addWidget(cancel, 3, 2);
    grid->addWidget(ok, 3, 3);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

bool CPasswordDialog::GetUserPassword(QWidget* parent, QString& userName, QString& password,
                                      bool userNameReadOnly, const QString& caption, const QString& prompt,
                                      const QString& userNameLabel, const QString& passwordLabel)
{
    CPasswordDialog dialog(parent, userName, password, userNameReadOnly, caption, prompt, userNameLabel,
                           passwordLabel);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    userName = dialog.GetUserName();
    password = dialog.GetPassword();
    return true;
}

QString CPasswordDialog::GetUserName() const
{
    return m_pUserNameEdit->text();
}
QString CPasswordDialog::GetPassword() const
{
    return m_pPasswordEdit->text();
}
void CPasswordDialog::SetUserName(const QString& userName)
{
    m_pUserNameEdit->setText(userName);
}
void CPasswordDialog::SetPassword(const QString& password)
{
    m_pPasswordEdit->setText(password);
}
void CPasswordDialog::SetUserNameReadOnly(bool readOnly)
{
    m_pUserNameEdit->setReadOnly(readOnly);
}
void CPasswordDialog::SetPrompt(const QString& prompt)
{
    m_pPromptLabel->setText(prompt);
}
void CPasswordDialog::SetUserNameLabel(const QString& label)
{
    m_pUserNameLabel->setText(label);
}
void CPasswordDialog::SetPasswordLabel(const QString& label)
{
    m_pPasswordLabel->setText(label);
}
