#include "platform/Application.h"

#include <QApplication>

namespace {

QString& titleStore()
{
    static QString title;
    return title;
}

}  // namespace

TApplication::TApplication(QObject* parent) : QObject(parent)
{
}

TApplication::~TApplication()
{
    // The forms go first, main form last, while the QApplication still exists.
    while (!forms_.empty())
        forms_.pop_back();
}

QString TApplication::title()
{
    return titleStore();
}

void TApplication::setTitle(const QString& title)
{
    titleStore() = title;
}

QWidget* TApplication::mainForm() const
{
    return mainForm_;
}

void TApplication::adoptForm(QWidget* form)
{
    forms_.emplace_back(form);
    if (!mainForm_)
        mainForm_ = form;
    // Qt ends the loop when the last window that counts for quitting closes:
    // only the main form counts, so closing it ends the program even while
    // another form is still shown, and closing another form never does.
    form->setAttribute(Qt::WA_QuitOnClose, form == mainForm_);
}

int TApplication::run()
{
    if (!mainForm_)
        return 0;
    QApplication::setQuitOnLastWindowClosed(true);
    mainForm_->show();
    mainForm_->activateWindow();
    return QApplication::exec();
}
