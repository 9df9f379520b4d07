// The password dialog of the privilege raising, and the AuthenticationUi a
// GUI program gives CAuthentication (platform/services/RunAsRoot.h).
#pragma once

#include "platform/services/RunAsRoot.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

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
    // A line under the prompt (what the rights are for, whose password is
    // meant); hidden while empty.
    void SetNote(const QString& note);

protected:
    virtual void CreateControls();

    QLabel* m_pPromptLabel = nullptr;
    QLabel* m_pNoteLabel = nullptr;
    QLabel* m_pUserNameLabel = nullptr;
    QLabel* m_pPasswordLabel = nullptr;
    QLineEdit* m_pUserNameEdit = nullptr;
    QLineEdit* m_pPasswordEdit = nullptr;
    // The prompt is the standard one (no SetPrompt yet).
    bool m_defaultPrompt = true;
};

// The dialogs for CAuthentication: CPasswordDialog (user name read-only and
// skipped by Tab, the focus and an empty field for the password, with a
// note saying what the rights are for and that the password is the user's
// own), the "Incorrect password" warning, the box saying that the rights
// were not granted, and the wait cursor, over the parent window.
AuthenticationUi MakeDialogAuthenticationUi(QWidget* parent);
