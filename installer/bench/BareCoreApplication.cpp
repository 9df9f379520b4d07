// The peer of the "Quorvane -h" start-up benchmark: a bare QCoreApplication
// that prints a line and leaves its event loop at once. Run both side by side:
//   hyperfine -N 'build/bench/installer_bare_qcore_bench' 'build/installer/Quorvane -h'
#include <QCoreApplication>
#include <QTimer>

#include <iostream>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTimer::singleShot(0, &application,
                       []()
                       {
                           std::cout << "Usage:" << std::endl;
                           QCoreApplication::exit(0);
                       });
    return QCoreApplication::exec();
}
