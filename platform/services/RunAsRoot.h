// Running a program as another user (by default the super-user) through the
// first elevation tool found on the search path: "kdesu", else "gksudo",
// else "sudo". For "sudo" the password is asked with CPasswordDialog and
// written to the tool's standard input.
//
// No command text is built from raw data: "sudo" gets an argument list, and
// where a tool hands a command text to a shell ("kdesu", "gksudo") every word
// is single-quoted.
#pragma once

#include <QDialog>
#include <QObject>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QWidget;

// Returned by RunAsRoot and CAuthentication::Run when no elevation tool was
// found and nothing was run. Callers report it as an error and end with a
// non-zero exit code.
constexpr int kRunAsRootNoTool = -2;

// Runs the program with the arguments as the super-user, echoing the tool's
// output to this program's standard output; waits for its end and returns
// its exit code, -1 ("kdesu", "gksudo") or 1 ("sudo") when the tool did not
// start, kRunAsRootNoTool when no tool is installed.
int RunAsRoot(const QString& program, const QStringList& arguments);

// True when this process already runs with the effective user id 0; such a
// process does not need to (and does not) relaunch itself.
bool IsRunningAsRoot();

class CAuthentication : public QObject
{
    Q_OBJECT
public:
    explicit CAuthentication(QWidget* parent = nullptr);
    ~CAuthentication() override;

    // Runs the program through the first tool found (see the top of this
    // file); an empty user means the tool's default user (root).
    int Run(const QString& program, const QStringList& arguments, const QString& user, bool echo);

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
};

class CPasswordDialog : public QDialog
{
    Q_OBJECT
public:
    // Empty texts keep the defaults (user name and password stay empty; the
    // title, prompt and labels keep their standard texts).
    CPasswordDialog(QWidget* parent, const QString& userName, const QString& password, bool userNameReadOnly,
                    const QString& caption = QString(), const QString& prompt = QString(),
                    const QString& userNameLabel = QString(), const QString& passwordLabel = QString());
    ~CPasswordDialog() override;

    // Runs the dialog modally; on OK copies both fields back and returns true,
    // on Cancel leaves them unchanged and returns false.
    static bool GetUserPassword(QWidget* parent, QString& userName, QString& password, bool userNameReadOnly,
                                const QString& caption = QString(), const QString& prompt = QString(),
                                const QString& userNameLabel = QString(),
                                const QString& passwordLabel = QString());

    QString GetUserName() const;
    QString GetPassword() const;
    void SetUserName(const QString& userName);
    void SetPassword(const QString& password);
    void SetUserNameReadOnly(bool readOnly);
    void SetPrompt(const QString& prompt);
    void SetUserNameLabel(const QString& label);
    void SetPasswordLabel(const QString& label);

protected:
    virtual void CreateControls();

    QLabel* m_pPromptLabel = nullptr;
    QLabel* m_pUserNameLabel = nullptr;
    QLabel* m_pPasswordLabel = nullptr;
    QLineEdit* m_pUserNameEdit = nullptr;
    QLineEdit* m_pPasswordEdit = nullptr;
};
