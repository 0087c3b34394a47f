#include "platform/Application.h"

#include <QApplication>
#include <QEvent>

namespace {

QString& titleStore()
{
    static QString title = QStringLiteral("Kestrove");
    return title;
}

TApplication* theApplication = nullptr;

// Ends the event loop when the main form is hidden by closing it.
class MainFormWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && !event->spontaneous())
            QCoreApplication::exit(0);
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

TApplication::TApplication(QObject* parent)
    : QObject(parent)
{
    theApplication = this;
}

TApplication::~TApplication()
{
    // The forms go first, main form last, while the QApplication still exists.
    while (!forms_.empty())
        forms_.pop_back();
    if (theApplication == this)
        theApplication = nullptr;
}

TApplication* TApplication::instance()
{
    return theApplication;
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
}

int TApplication::run()
{
    if (!mainForm_)
        return 0;
    MainFormWatcher watcher;
    mainForm_->installEventFilter(&watcher);
    mainForm_->show();
    mainForm_->activateWindow();
    const int code = QApplication::exec();
    if (mainForm_)
        mainForm_->removeEventFilter(&watcher);
    return code;
}
