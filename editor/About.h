#pragma once

#include <memory>

#include "platform/Form.h"

namespace Ui {
class TfrmAbout;
}

// The About window: the program's name, what it does, its credits and a link
// to the translators' site. Created hidden at start-up and shown modally by
// the editor's About command, as often as asked.
class TfrmAbout : public TForm {
    Q_OBJECT

public:
    // The result Button1 ends the modal showing with.
    static constexpr int mrOk = 1;

    explicit TfrmAbout(QWidget* parent = nullptr);
    ~TfrmAbout() override;

public slots:
    void Button1Click();

private:
    void FormCreate();

    std::unique_ptr<Ui::TfrmAbout> ui;
};
