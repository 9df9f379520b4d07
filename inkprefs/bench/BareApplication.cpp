// The peer of the refused-second-start benchmark: a bare QApplication that
// leaves at once, as TactivaPreferences does when another copy runs.
//   inkprefs/bench/second_start_bench.sh build
#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    return 0;
}
