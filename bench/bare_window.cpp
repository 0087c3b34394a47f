// The yardsticks for bench/startup.sh: the smallest Qt Widgets program that
// shows a window of the editor's size, with one label (text_window, what any
// window with text pays, font stack included) or without (bare_window).
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(610, 226);
#ifdef WITH_ONE_LABEL
    // text_window: the same with one line of text in the desktop's font.
    QLabel label(QStringLiteral("Ζωές:"), &window);
    label.move(8, 8);
#endif
    window.show();
    return app.exec();
}
