/*
 * Tests the run-as-root path: finding tools on PATH, quoting for a shell, and the argument lists
 * for sudo, gksudo and kdesu. Shell scripts in a sandboxed PATH stand in for these tools and
 * record the arguments they receive. The fake sudo checks the password typed into CPasswordDialog,
 * and ModalScript steps answer each dialog and message box. Further cases check the choice among
 * the tools, that exit codes pass through, the retry and give-up boxes, that hostile arguments
 * arrive literally, the German texts and the dialog's constructor options.
 */
#include "platform/ui/PasswordDialog.h"
#include "testing/ModalScript.h"
#include "testing/ArgsRecord.h"
#include "testing/Sandbox.h"
#include "testing/TabChain.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

using vxtest::ModalScript;
using vxtest::ReadArgsRecord;
using vxtest::RecordArgsLine;

namespace
{

// The fake sudo compares the line it reads byte for byte with this text, so the dialog must
// deliver exactly these UTF-8 bytes.
const char kPassword[] = "p\xc3\xa4ssword"; // UTF-8, as the dialog writes it

std::vector<std::string> ToStd(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

QStringList ToQt(const std::vector<std::string>& list)
{
    QStringList out;
    for (const std::string& s : list)
        out << QString::fromStdString(s);
    return out;
}

// The app lies in a folder whose name contains a space, to test quoting. It records its arguments,
// prints a line and exits with 7, a code the tests expect to get back unchanged. PATH holds only
// bin, so no real tool can be found.
class RunAsRootTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        bin = sandbox.root() + "/bin";
        vxtest::makeDirs(bin);
        vxtest::makeDirs(sandbox.root() + "/app dir");
        app = sandbox.root() + "/app dir/app";
        WriteScript(app, "#!/bin/sh\n" + RecordArgsLine(file("app-args")) +
                             "echo 'hello from app'\n"
                             "exit 7\n");
        sandbox.setEnv("PATH", bin);
    }

    // Builds a path in the sandbox root, used for the argument records and other marker files.
    std::string file(const std::string& name) const { return sandbox.root() + "/" + name; }

    static void WriteScript(const std::string& path, const std::string& text, mode_t mode = 0755)
    {
        // The temporary stream closes at the end of this statement, so the text is complete before
        // chmod. A mode of 0644 makes a file that is not executable.
        std::ofstream(path) << text;
        chmod(path.c_str(), mode);
    }

    void InstallSudo(const std::string& folder)
    {
        // The fake skips -S, -u and its user, and --, and keeps the -p prompt. It then tries up to
        // three times: it prints the prompt, reads one line from standard input, and runs the
        // command when the line matches. A failed try prints "Sorry, try again." except after the
        // third, which prints the final message and exits with 1. End of input exits with 1 at
        // once.
        WriteScript(folder + "/sudo", "#!/bin/sh\n" + RecordArgsLine(file("sudo-args")) +
                                          "while [ $# -gt 0 ]; do\n"
                                          "  case \"$1\" in\n"
                                          "    -p) prompt=$2; shift 2;;\n"
                                          "    -S) shift;;\n"
                                          "    -u) shift 2;;\n"
                                          "    --) shift; break;;\n"
                                          "    *) break;;\n"
                                          "  esac\n"
                                          "done\n"
                                          "tries=0\n"
                                          "while [ $tries -lt 3 ]; do\n"
                                          "  printf '%s' \"$prompt\"\n"
                                          "  IFS= read -r pw || exit 1\n"
                                          "  if [ \"$pw\" = '" +
                                          std::string(kPassword) +
                                          "' ]; then exec \"$@\"; fi\n"
                                          "  tries=$((tries+1))\n"
                                          "  [ $tries -lt 3 ] && printf 'Sorry, try again.\\n'\n"
                                          "done\n"
                                          "printf 'sudo: 3 incorrect password attempts\\n'\n"
                                          "exit 1\n");
    }

    // kdesu and gksudo hand their command text to a shell.
    void InstallShellTool(const std::string& name, bool takesDashDash)
    {
        // After -u and its user (and -- for kdesu) the fake runs its first remaining argument with
        // sh -c. So only the quoting in the command text decides whether the arguments stay
        // literal.
        WriteScript(bin + "/" + name, "#!/bin/sh\n" + RecordArgsLine(file(name + "-args")) +
                                          "while [ $# -gt 0 ]; do\n"
                                          "  case \"$1\" in\n"
                                          "    -u) shift 2;;\n" +
                                          (takesDashDash ? "    --) shift; break;;\n" : "") +
                                          "    *) break;;\n"
                                          "  esac\n"
                                          "done\n"
                                          "exec /bin/sh -c \"$1\"\n");
    }

    // Types the password where the focus starts and presses Return, as a
    // user who types at once does; the dialog asks for the password alone,
    // with the fixed name shown but skipped by Tab.
    static void TypePassword(ModalScript& script, const QString& password)
    {
        // The step checks that the dialog asks for the password only, with an empty field and the
        // focus on it, then types the characters and presses Return to accept.
        script.then(
            [=](QWidget* w)
            {
                auto* dialog = qobject_cast<CPasswordDialog*>(w);
                ASSERT_NE(dialog, nullptr);
                auto* name = dialog->findChild<QLineEdit*>("userNameEdit");
                auto* field = dialog->findChild<QLineEdit*>("passwordEdit");
                EXPECT_EQ(dialog->findChild<QLabel*>("promptLabel")->text(), "Type your password.");
                EXPECT_EQ(name->focusPolicy(), Qt::NoFocus);
                EXPECT_TRUE(field->text().isEmpty()); // also after a refused one
                QWidget* focus = dialog->focusWidget();
                EXPECT_EQ(focus, field);
                if (!focus)
                    return;
                // Key by key, with the character as the key's text (the
                // password is not ASCII alone).
                for (const QChar c : password)
                    QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_unknown, QString(c), Qt::NoModifier);
                // Return accepts the dialog through its default button.
                QTest::keyClick(focus, Qt::Key_Return);
            });
    }

    // The optional pointers collect what the dialog showed before the answer. userReadOnly reads
    // the first QLineEdit child, which is the name field.
    static void AnswerPassword(ModalScript& script, const QString& password, QString* shownUser = nullptr,
                               bool* userReadOnly = nullptr, QString* prefilled = nullptr,
                               QString* note = nullptr)
    {
        script.then(
            [=](QWidget* w)
            {
                auto* dialog = qobject_cast<CPasswordDialog*>(w);
                ASSERT_NE(dialog, nullptr);
                if (shownUser)
                    *shownUser = dialog->findChild<QLineEdit*>("userNameEdit")->text();
                if (note)
                {
                    *note = dialog->findChild<QLabel*>("noteLabel")->text();
                    // Tab leads from the password to the buttons and back.
                    EXPECT_EQ(vxtest::TabChainProblem(dialog).toStdString(), "");
                }
                if (prefilled)
                    *prefilled = dialog->GetPassword();
                if (userReadOnly)
                    *userReadOnly = dialog->findChildren<QLineEdit*>().at(0)->isReadOnly();
                // The password is set directly and the dialog accepted, without key events.
                dialog->SetPassword(password);
                dialog->accept();
            });
    }

    std::string bin;
    std::string app;
};

TEST_F(RunAsRootTest, FindsOnlyExecutableFilesInAbsoluteFolders)
{
    // The folder and sub make non-file and path-style names available to the cases.
    vxtest::makeDirs(bin + "/sub");
    WriteScript(bin + "/plain", "#!/bin/sh\n", 0644);
    WriteScript(bin + "/tool", "#!/bin/sh\n");
    vxtest::makeDirs(bin + "/folder");

    struct Case
    {
        std::string path;
        std::string name;
        std::string found;
    } cases[] = {
        {bin, "tool", bin + "/tool"},
        {"::" + bin + ":", "tool", bin + "/tool"},
        {bin, "plain", ""},       // not executable
        {bin, "folder", ""},      // not a file
        {bin, "sub/../tool", ""}, // names only
        {"bin", "tool", ""},      // relative entries never count
        {".:" + bin, "tool", bin + "/tool"},
        {"", "tool", ""},
    };
    for (const Case& c : cases)
    {
        sandbox.setEnv("PATH", c.path);
        EXPECT_EQ(CAuthentication::FindInPath(QString::fromStdString(c.name)).toStdString(), c.found)
            << c.path << " " << c.name;
    }
    sandbox.unsetEnv("PATH");
    // With PATH unset no tool is found.
    EXPECT_FALSE(CAuthentication::IsInPath("tool"));
}

TEST_F(RunAsRootTest, EscapeForShellQuotesEveryWord)
{
    struct Case
    {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"", "''"},
        {"plain", "'plain'"},
        {"a b;c", "'a b;c'"},
        {"it's", "'it'\\''s'"},
        {"$(x) `y` ${z} \n", "'$(x) `y` ${z} \n'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAuthentication::EscapeForShell(QString::fromUtf8(c.text)).toStdString(), c.quoted);
    // The command text quotes the program and then each argument, joined by single spaces.
    EXPECT_EQ(CAuthentication::BuildCommandText("/opt/my app/x", {"a;b", ""}).toStdString(),
              "'/opt/my app/x' 'a;b' ''");
}

TEST_F(RunAsRootTest, ArgumentListsOfEachTool)
{
    const QStringList args{"-x", "two words"};
    // sudo receives each argument as its own word after --, with its prompt set to PASSWORD: and
    // the password read from standard input. A user adds -u and that user before --.
    EXPECT_EQ(ToStd(CAuthentication::SudoArguments("/p", args, "")),
              (std::vector<std::string>{"-p", "PASSWORD:", "-S", "--", "/p", "-x", "two words"}));
    EXPECT_EQ(
        ToStd(CAuthentication::SudoArguments("/p", args, "bob")),
        (std::vector<std::string>{"-p", "PASSWORD:", "-S", "-u", "bob", "--", "/p", "-x", "two words"}));
    // gksudo and kdesu receive one command text, quoted as above. kdesu's text follows --, and an
    // empty user adds no -u.
    EXPECT_EQ(ToStd(CAuthentication::GksudoArguments("/p", args, "bob")),
              (std::vector<std::string>{"-u", "bob", "'/p' '-x' 'two words'"}));
    EXPECT_EQ(ToStd(CAuthentication::KdesuArguments("/p", args, "")),
              (std::vector<std::string>{"--", "'/p' '-x' 'two words'"}));
}

TEST_F(RunAsRootTest, NoToolRunsNothingAndFails)
{
    // PATH holds no tool here, so the call returns the no-tool code and never runs the app.
    EXPECT_EQ(RunAsRoot(QString::fromStdString(app), {"x"}), kRunAsRootNoTool);
    EXPECT_FALSE(vxtest::readFile(file("app-args")));
}

TEST_F(RunAsRootTest, SudoRightPasswordRunsProgramAndPassesExitCode)
{
    InstallSudo(bin);
    ModalScript script;
    QString shownUser;
    QString note;
    bool readOnly = false;
    AnswerPassword(script, QString::fromUtf8(kPassword), &shownUser, &readOnly, nullptr, &note);

    // sudo and the app write to this process's standard output, which is captured here to check
    // the prompt and the app's line.
    testing::internal::CaptureStdout();
    const int result = RunAsRoot(QString::fromStdString(app), {"a b", "c"}, "To install the galleries.");
    const std::string echoed = testing::internal::GetCapturedStdout();

    // The app's exit code 7 comes back through sudo unchanged.
    EXPECT_EQ(result, 7);
    EXPECT_EQ(script.answered(), 1);
    EXPECT_EQ(script.unexpected(), 0);
    // sudo wants the password of the user who runs it: that user's name,
    // read-only, and a note saying so and what the rights are for.
    const passwd* me = getpwuid(getuid());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(shownUser.toStdString(), me->pw_name);
    EXPECT_EQ(InvokingUserName().toStdString(), me->pw_name);
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(note.toStdString(),
              std::string("To install the galleries.\nType your own password, the password "
                          "of the user ") +
                  me->pw_name + ".");
    // These are the exact arguments sudo received, with the app path containing a space as one
    // word.
    EXPECT_EQ(ReadArgsRecord(file("sudo-args")),
              (std::vector<std::string>{"-p", "PASSWORD:", "-S", "--", app, "a b", "c"}));
    EXPECT_EQ(ReadArgsRecord(file("app-args")), (std::vector<std::string>{"a b", "c"}));
    EXPECT_NE(echoed.find("PASSWORD:"), std::string::npos);
    EXPECT_NE(echoed.find("hello from app"), std::string::npos);
}

TEST_F(RunAsRootTest, SudoWrongPasswordWarnsAndAsksAgainPrefilled)
{
    InstallSudo(bin);
    ModalScript script;
    QString warning;
    // The wrong password makes the fake sudo print "Sorry, try again." and read again. The run
    // shows a warning box and then a second, empty question, so three steps are answered in all.
    TypePassword(script, "wrong");
    script.then(
        [&](QWidget* w)
        {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            warning = box->text();
            box->button(QMessageBox::Ok)->click();
        });
    TypePassword(script, QString::fromUtf8(kPassword));

    CAuthentication auth;
    EXPECT_EQ(auth.Run(QString::fromStdString(app), {}, "", false), 7);
    EXPECT_EQ(script.answered(), 3);
    EXPECT_EQ(script.unexpected(), 0);
    EXPECT_EQ(warning, "Incorrect password. Please try again.");
}

TEST_F(RunAsRootTest, SudoGivingUpReturnsItsExitCode)
{
    InstallSudo(bin);
    CAuthentication auth;
    // The first run's script ends with it: a script left without steps
    // would reject the next run's question.
    {
        ModalScript script;
        std::vector<QString> boxes;
        const auto answerBox = [&](QWidget* w)
        {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            boxes.push_back(box->text());
            box->button(QMessageBox::Ok)->click();
        };
        // Each of the three wrong passwords is followed by a box, which makes six steps.
        for (int i = 0; i < 3; ++i)
        {
            TypePassword(script, "wrong");
            script.then(answerBox);
        }
        // After the third refusal the fake sudo exits with 1; that code is returned, and the app
        // never runs.
        EXPECT_EQ(auth.Run(QString::fromStdString(app), {}, "", false), 1);
        EXPECT_FALSE(vxtest::readFile(file("app-args")));
        EXPECT_EQ(script.answered(), 6);
        EXPECT_EQ(script.unexpected(), 0);
        // Twice "try again", then the end is told: no rights, nothing runs.
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_EQ(boxes[0], "Incorrect password. Please try again.");
        EXPECT_EQ(boxes[1], "Incorrect password. Please try again.");
        EXPECT_EQ(boxes[2], "The password was refused too often. The administrator rights were not granted, "
                            "and the program ends.");
    }

    // A program that runs and fails with 1 itself is no refusal: no box.
    WriteScript(app, "#!/bin/sh\nexit 1\n");
    ModalScript right;
    TypePassword(right, QString::fromUtf8(kPassword));
    // The right password lets the app run, and its own exit code 1 is returned after a single
    // question.
    EXPECT_EQ(auth.Run(QString::fromStdString(app), {}, "", false), 1);
    EXPECT_EQ(right.answered(), 1);
    EXPECT_EQ(right.unexpected(), 0);
}

TEST_F(RunAsRootTest, SudoCancelTerminatesWithoutRunning)
{
    InstallSudo(bin);
    ModalScript script;
    // Rejecting the question gives a nonzero result, and the app never runs.
    script.then([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    CAuthentication auth;
    EXPECT_NE(auth.Run(QString::fromStdString(app), {"x"}, "", false), 0);
    EXPECT_EQ(script.answered(), 1);
    EXPECT_FALSE(vxtest::readFile(file("app-args")));
}

TEST_F(RunAsRootTest, KdesuIsPreferredAndGksudoBeatsSudo)
{
    // sudo comes first on the path, yet kdesu (then gksudo) is used.
    const std::string early = sandbox.root() + "/early";
    vxtest::makeDirs(early);
    InstallSudo(early);
    InstallShellTool("gksudo", false);
    InstallShellTool("kdesu", true);
    // sudo sits in the early folder, which comes first on PATH.
    sandbox.setEnv("PATH", early + ":" + bin);

    // kdesu is chosen despite that, and sudo leaves no argument record.
    EXPECT_EQ(RunAsRoot(QString::fromStdString(app), {"k"}), 7);
    EXPECT_TRUE(vxtest::readFile(file("kdesu-args")));
    EXPECT_FALSE(vxtest::readFile(file("sudo-args")));

    ::unlink((bin + "/kdesu").c_str());
    CAuthentication auth;
    // Without kdesu, gksudo is chosen and gets the user after -u, followed by the quoted command
    // text.
    EXPECT_EQ(auth.Run(QString::fromStdString(app), {"g"}, "bob", false), 7);
    EXPECT_EQ(ReadArgsRecord(file("gksudo-args")),
              (std::vector<std::string>{"-u", "bob", "'" + app + "' 'g'"}));
    EXPECT_FALSE(vxtest::readFile(file("sudo-args")));
}

// A file name or option must reach the relaunched program as one literal
// argument under every tool, never run as a command.
TEST_F(RunAsRootTest, HostileArgumentsArriveLiterally)
{
    const std::string pwned = file("pwned");
    // The arguments include command substitution, backquotes, quotes, a newline followed by a
    // command, expansions and an empty argument. Any of them run as shell code would create the
    // pwned file.
    const std::vector<std::string> hostile{"$(touch " + pwned + ")", "`touch " + pwned + "`",
                                           "it's \"quoted\"",        "line1\nline2; touch " + pwned,
                                           "${HOME} * ~ {a,b} \\",   ""};
    for (const char* tool : {"kdesu", "gksudo", "sudo"})
    {
        SCOPED_TRACE(tool);
        ::unlink(file("app-args").c_str());
        // All three fakes are removed before each pass, so only the tool under test can be found.
        for (const char* t : {"kdesu", "gksudo", "sudo"})
            ::unlink((bin + "/" + t).c_str());
        ModalScript script;
        if (std::string(tool) == "sudo")
        {
            InstallSudo(bin);
            AnswerPassword(script, QString::fromUtf8(kPassword));
        }
        else
        {
            InstallShellTool(tool, std::string(tool) == "kdesu");
        }
        CAuthentication auth;
        EXPECT_EQ(auth.Run(QString::fromStdString(app), ToQt(hostile), "", false), 7);
        // The app's record must equal the list exactly, and no pwned file may exist.
        EXPECT_EQ(ReadArgsRecord(file("app-args")), hostile);
        EXPECT_FALSE(vxtest::readFile(pwned));
    }
}

// The password question, its "try again" box and its "not granted" box in
// German, from the platform's catalogue; saved as PNGs under
// build/screenshots/ for a person to look at.
TEST_F(RunAsRootTest, PasswordQuestionAndBoxesInGerman)
{
    QTranslator german;
    // The catalogue path comes from the PLATFORM_UI_QM macro; the screenshots go to a folder under
    // VX_BINARY_DIR.
    ASSERT_TRUE(german.load(QStringLiteral(PLATFORM_UI_QM))) << PLATFORM_UI_QM;
    QCoreApplication::installTranslator(&german);
    const QString folder = qEnvironmentVariable("VX_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    std::vector<QStringList> seen; // title and texts of each window
    // For each window, look collects the title, a message box's text and every visible non-empty
    // label, then saves a grab of the window as a PNG.
    const auto look = [&](QWidget* w, const char* png)
    {
        QStringList texts{w->windowTitle()};
        if (auto* box = qobject_cast<QMessageBox*>(w))
            texts << box->text();
        for (QLabel* label : w->findChildren<QLabel*>())
            if (!label->text().isEmpty() && label->isVisible())
                texts << label->text();
        seen.push_back(texts);
        EXPECT_TRUE(w->grab().save(folder + QLatin1Char('/') + QLatin1String(png)));
    };
    // The interface's three callbacks each open one window: the password question, which is
    // rejected here so askPassword returns false, the try-again box and the not-granted box.
    const AuthenticationUi ui = MakeDialogAuthenticationUi(nullptr);
    ModalScript script;
    script.then(
        [&](QWidget* w)
        {
            look(w, "password_question_de.png");
            qobject_cast<QDialog*>(w)->reject();
        });
    script.then(
        [&](QWidget* w)
        {
            look(w, "password_refused_de.png");
            qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
        });
    script.then(
        [&](QWidget* w)
        {
            look(w, "password_not_granted_de.png");
            qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
        });
    QString name = QStringLiteral("lehrer"), password;
    EXPECT_FALSE(ui.askPassword(name, password, QString()));
    ui.warnWrongPassword();
    ui.tellNotGranted();
    // The translator is removed before the assertions, because a failing ASSERT returns at once
    // and would leave this local translator installed.
    QCoreApplication::removeTranslator(&german);
    ASSERT_EQ(seen.size(), 3u);
    // value(0) is each window's title, and for the boxes value(1) is the box text.
    EXPECT_EQ(seen[0].value(0), "Authentifizierung");
    EXPECT_TRUE(seen[0].contains("Geben Sie Ihr Passwort ein.")) << seen[0].join('|').toStdString();
    EXPECT_TRUE(seen[0].contains("Passwort:")) << seen[0].join('|').toStdString();
    EXPECT_EQ(seen[1].value(0), "Authentifizierung");
    EXPECT_EQ(seen[1].value(1), "Falsches Passwort. Bitte versuchen Sie es erneut.");
    EXPECT_EQ(seen[2].value(1), "Das Passwort wurde zu oft abgelehnt. Die Administratorrechte wurden nicht "
                                "erteilt, und das Programm wird beendet.");
}

TEST_F(RunAsRootTest, PasswordDialogDefaultsAndOverrides)
{
    // Without texts, the dialog uses the default caption "Authentication", and the name stays
    // empty.
    CPasswordDialog plain(nullptr, "", "", false);
    EXPECT_EQ(plain.windowTitle(), "Authentication");
    EXPECT_TRUE(plain.GetUserName().isEmpty());

    // The further arguments replace the caption, prompt and labels. Passing true makes the name
    // field read-only, while the second field hides its text.
    CPasswordDialog custom(nullptr, "alice", "pw", true, "Caption", "Prompt", "Who:", "Secret:");
    EXPECT_EQ(custom.windowTitle(), "Caption");
    EXPECT_EQ(custom.GetUserName(), "alice");
    EXPECT_EQ(custom.GetPassword(), "pw");
    auto edits = custom.findChildren<QLineEdit*>();
    ASSERT_EQ(edits.size(), 2);
    EXPECT_TRUE(edits[0]->isReadOnly());
    EXPECT_EQ(edits[1]->echoMode(), QLineEdit::Password);

    ModalScript script;
    script.then([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    QString user = "u", password = "p";
    // A rejected question returns false and leaves both values as passed.
    EXPECT_FALSE(CPasswordDialog::GetUserPassword(nullptr, user, password, false));
    EXPECT_EQ(user, "u");
    EXPECT_EQ(password, "p");
}

TEST_F(RunAsRootTest, RootTestFollowsEffectiveUid)
{
    // This compares with the effective uid, so the test holds whether the suite runs as root or
    // not.
    EXPECT_EQ(IsRunningAsRoot(), geteuid() == 0);
}

} // namespace
