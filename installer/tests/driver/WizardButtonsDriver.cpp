// The wizard through the program's own start-up (RunWizard, as main runs
// it): once the main window has shown and the events pending after it have
// run, its buttons' texts go to standard output as "<object>=<text>" lines
// and the window is closed. The test of the button texts runs it.
#include "installer/wizard/WizardStart.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace
{

void ReportAndClose(QDialog* window)
{
    auto* box = window->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (box != nullptr)
    {
        const struct
        {
            const char* name;
            QDialogButtonBox::StandardButton which;
        } buttons[] = {{"ok", QDialogButtonBox::Ok},
                       {"reset", QDialogButtonBox::Reset},
                       {"help", QDialogButtonBox::Help},
                       {"cancel", QDialogButtonBox::Cancel}};
        for (const auto& button : buttons)
            if (QPushButton* widget = box->button(button.which))
                std::printf("%s=%s\n", button.name, widget->text().toUtf8().constData());
    }
    std::fflush(stdout);
    window->reject();
}

// Polls for the visible main window; a bounded number of polls.
void WatchForMainWindow()
{
    auto* timer = new QTimer(QCoreApplication::instance());
    auto polls = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout,
                     [timer, polls]()
                     {
                         if (++*polls > 2000)
                         {
                             std::printf("no main window\n");
                             std::fflush(stdout);
                             QCoreApplication::exit(3);
                             return;
                         }
                         for (QWidget* widget : QApplication::topLevelWidgets())
                         {
                             auto* window = qobject_cast<QDialog*>(widget);
                             if (window == nullptr || widget->objectName() != QStringLiteral("MainWindow") ||
                                 !widget->isVisible())
                                 continue;
                             timer->stop();
                             // Whatever the start-up left pending (a language
                             // change) runs first.
                             QTimer::singleShot(200, window, [window]() { ReportAndClose(window); });
                             return;
                         }
                     });
    timer->start(20);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(WatchForMainWindow)

int main(int argc, char** argv)
{
    return quorvane::RunWizard(argc, argv);
}
