// The about box of the diagnostics program: a fixed-size dialog with the
// tabs "Description", "License", "Intellectual Property" and "Technical
// Support" (AboutTabWidget.h) and Ok.
//
// Thread: the GUI thread.
#pragma once

#include <QDialog>

#include <memory>

class QTabWidget;

namespace Ui
{
class CAboutBoxDialog;
}

namespace vxdiag
{

class AboutTabWidget;

class CAboutBoxDialog : public QDialog
{
    Q_OBJECT

public:
    // iconSource: the window whose icon the headers show.
    CAboutBoxDialog(QWidget* iconSource, const QString& title, const QString& program,
                    const QString& description);
    ~CAboutBoxDialog() override;

    QTabWidget* GetTabWidget() const;
    AboutTabWidget* GetPage(int index) const;

    // Builds the dialog without a parent, runs it and destroys it.
    static int execAboutBox(QWidget* iconSource, const QString& title, const QString& program,
                            const QString& description);

public slots:
    void OnOk();

private:
    std::unique_ptr<Ui::CAboutBoxDialog> m_ui;
    AboutTabWidget* m_pages[4] = {};
};

} // namespace vxdiag
