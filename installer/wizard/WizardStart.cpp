#include "installer/wizard/WizardStart.h"

#include "installer/core/ApplicationFactory.h"
#include "installer/core/Output.h"
#include "installer/core/Startup.h"
#include "gallery/view/GalleryServicesRegistration.h"
#include "installer/wizard/WizardResources.h"
#include "platform/ui/PlatformUi.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QStyleFactory>

namespace quorvane
{

namespace
{
void ShowCriticalBox(const QString& caption, const QString& text)
{
    QMessageBox::critical(nullptr, caption, text, QMessageBox::Ok, QMessageBox::NoButton);
}

// Style (Fusion, the successor of "plastique"), style sheet and icon.
void ApplyWizardLook(CApplicationFactory& factory)
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    factory.ApplyStyleSheet();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/quorvane.png")));
}
} // namespace

int RunWizard(int argc, char** argv)
{
    RegisterWizardResources();
    CApplicationFactory factory;
    int result = 0;
    {
        QApplication application(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        InstallPlatformUi();
        Output::SetMessageBoxHook(ShowCriticalBox);
        factory.SetStyleSheetSink(
            [](const QString& text)
            {
                if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
                    app->setStyleSheet(text);
            });
        InstallerFrontEnd frontEnd;
        frontEnd.applyLook = ApplyWizardLook;
        frontEnd.startGallery = RegisterGalleryServices;
        result = RunInstaller(factory, application, argc, argv, frontEnd);
        Output::SetMessageBoxHook(nullptr);
        factory.SetStyleSheetSink(nullptr);
    }
    return result;
}

} // namespace quorvane
