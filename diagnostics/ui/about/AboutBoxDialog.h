// The about box of the diagnostics program: program name, version and build
// time, a description, copyright and the support telephone number.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui
{
class CAboutBoxDialog;
}

namespace vxdiag
{

class CAboutBoxDialog : public QDialog
{
    Q_OBJECT

public:
    CAboutBoxDialog(QWidget* parent, const QString& title, const QString& program,
                    const QString& description);
    ~CAboutBoxDialog() override;

    QString ProgramText() const;
    QString VersionText() const;

    static int execAboutBox(QWidget* parent, const QString& title, const QString& program,
                            const QString& description);

private:
    std::unique_ptr<Ui::CAboutBoxDialog> m_ui;
};

} // namespace vxdiag
