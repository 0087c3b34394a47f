#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

// The application object: holds the application title, owns the forms for the
// whole run and runs the event loop until the main form closes.
// A QApplication must exist before it is created.
class TApplication : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)

public:
    explicit TApplication(QObject* parent = nullptr);
    ~TApplication() override;

    // The caption of every message, error and question box. Empty until the
    // program sets it; readable and settable without an application object.
    static QString title();
    static void setTitle(const QString& title);

    // Creates a form owned by the application. The first form created
    // becomes the main form. Forms are created hidden.
    template <class Form> Form* createForm()
    {
        auto* form = new Form();
        adoptForm(form);
        return form;
    }

    QWidget* mainForm() const;

    // Shows the main form and runs the event loop until it closes; closing
    // any other form does not end it. Returns the loop's exit code.
    int run();

private:
    void adoptForm(QWidget* form);

    std::vector<std::unique_ptr<QWidget>> forms_;
    QPointer<QWidget> mainForm_;
};
