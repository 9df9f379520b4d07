// Running a program as another user (by default the super-user) through the
// first elevation tool found on the search path: "kdesu", else "gksudo",
// else "sudo". For "sudo" the password is asked through AuthenticationUi (in
// a GUI program CPasswordDialog, platform/ui/PasswordDialog.h) and written to
// the tool's standard input.
//
// No command text is built from raw data: "sudo" gets an argument list, and
// where a tool hands a command text to a shell ("kdesu", "gksudo") every word
// is single-quoted.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// What CAuthentication asks and shows the user while "sudo" runs. Empty
// functions are treated as "Cancel" / nothing to show.
struct AuthenticationUi
{
    // Asks the password of the user (read-only name: the invoking user,
    // whose own password "sudo" wants), saying what the rights are for
    // (empty: nothing said); on true (OK) the password holds the entered
    // one. It comes in as the previous entry; the platform's dialog starts
    // empty all the same (a refused password is typed again, not edited).
    std::function<bool(QString& userName, QString& password, const QString& purpose)> askPassword;
    // The previous password was refused; the question comes again.
    std::function<void()> warnWrongPassword;
    // The tool gave up after refused passwords: the rights were not granted
    // and nothing runs.
    std::function<void()> tellNotGranted;
    // A tool runs (true) or has ended (false): a GUI shows the wait cursor.
    std::function<void(bool running)> setBusy;
    // The parent window as the object's owner (set by the factory).
    QObject* owner = nullptr;
};

// Makes the AuthenticationUi of a CAuthentication built for a parent window.
// The UI library installs its dialogs here (InstallPlatformUi); without it
// the password question is answered with "Cancel".
using AuthenticationUiFactory = std::function<AuthenticationUi(QWidget* parent)>;
void SetAuthenticationUiFactory(AuthenticationUiFactory factory);

// Returned by RunAsRoot and CAuthentication::Run when no elevation tool was
// found and nothing was run. Callers report it as an error and end with a
// non-zero exit code.
constexpr int kRunAsRootNoTool = -2;

// Runs the program with the arguments as the super-user, echoing the tool's
// output to this program's standard output; waits for its end and returns
// its exit code, -1 ("kdesu", "gksudo") or 1 ("sudo") when the tool did not
// start, kRunAsRootNoTool when no tool is installed. The purpose, when
// given, tells the user in the password question what the rights are for.
int RunAsRoot(const QString& program, const QStringList& arguments, const QString& purpose = QString());

// The login name of the user who runs this process (the real user id), the
// one whose password "sudo" asks for; "LOGNAME" when the user database has
// no entry.
QString InvokingUserName();

// True when this process already runs with root rights (RunsWithRootRights,
// platform/files/HeldFolder.h: the effective user id 0); such a
// process does not need to (and does not) relaunch itself.
bool IsRunningAsRoot();

class CAuthentication : public QObject
{
    Q_OBJECT
public:
    // The questions go through the installed factory's AuthenticationUi.
    explicit CAuthentication(QWidget* parent = nullptr);
    // The questions go through the given one (a console front-end).
    explicit CAuthentication(const AuthenticationUi& ui);
    ~CAuthentication() override;

    // Runs the program through the first tool found (see the top of this
    // file); an empty user means the tool's default user (root).
    int Run(const QString& program, const QStringList& arguments, const QString& user, bool echo);
    // What the rights are for, shown with the password question.
    void SetPurpose(const QString& purpose) { m_purpose = purpose; }

    // The absolute path of an executable regular file of that name in an
    // absolute folder of "PATH"; empty when there is none. Relative and
    // empty entries are skipped.
    static QString FindInPath(const QString& name);
    static bool IsInPath(const QString& name) { return !FindInPath(name).isEmpty(); }
    static bool IsKdesuAvailable() { return IsInPath(QStringLiteral("kdesu")); }
    static bool IsGksudoAvailable() { return IsInPath(QStringLiteral("gksudo")); }
    static bool IsSudoAvailable() { return IsInPath(QStringLiteral("sudo")); }

    // One shell word: the text in single quotes, each single quote written as
    // '\'' (a POSIX shell reads it back as exactly the text).
    static QString EscapeForShell(const QString& text);
    // The program and its arguments as one shell command text.
    static QString BuildCommandText(const QString& program, const QStringList& arguments);

    // The argument lists given to each tool (the tool's own path excluded).
    static QStringList KdesuArguments(const QString& program, const QStringList& arguments,
                                      const QString& user);
    static QStringList GksudoArguments(const QString& program, const QStringList& arguments,
                                       const QString& user);
    static QStringList SudoArguments(const QString& program, const QStringList& arguments,
                                     const QString& user);

private:
    int RunWithKdesu(const QString& tool, const QString& program, const QStringList& arguments,
                     const QString& user, bool echo);
    int RunWithGksudo(const QString& tool, const QString& program, const QStringList& arguments,
                      const QString& user, bool echo);
    int RunWithShellTool(const QString& tool, const QStringList& toolArguments, bool echo);
    int RunWithSudo(const QString& tool, const QString& program, const QStringList& arguments,
                    const QString& user, bool echo);

    QWidget* m_pParent;
    AuthenticationUi m_ui;
    QString m_purpose;
};
