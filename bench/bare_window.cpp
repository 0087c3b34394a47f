// The yardstick for bench/startup.sh: the smallest Qt Widgets program that
// shows a window of the editor's size. Its start-up time and memory are what
// any Qt Widgets program pays before doing anything of its own.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(610, 226);
#ifdef WITH_ONE_LABEL
    // text_window: the same with one line of text, to show the font stack's share.
    QLabel label(QStringLiteral("Ζωές:"), &window);
    label.move(8, 8);
#endif
    window.show();
    return app.exec();
}
