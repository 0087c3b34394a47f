#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>

#include "Form.h"

class TOpenDialog;
class TfrmAbout;

namespace Ui {
class TfrmKestrove;
}

// The editor window: shows the fields of one save state and offers the
// commands. The controls themselves are the editing state; the state file is
// the name cdcLoadZST keeps after a confirmed Open.
class TfrmKestrove : public TForm {
    Q_OBJECT

public:
    explicit TfrmKestrove(QWidget* parent = nullptr);
    ~TfrmKestrove() override;

    // The About window cmdAboutClick shows (owned by the application).
    void setAboutForm(TfrmAbout* about);

    // The open-file dialog component; its file name is the state file.
    TOpenDialog* cdcLoadZST() const;

    // Fills every value control from the state file.
    void LoadFields(const QString& FileName);
    // Checks every value control, writes them into the state file, reloads.
    void SaveFields(const QString& FileName);

public slots:
    void cmdLoadClick();
    void cmdSaveClick();
    void cmdGreenBlocksClick();
    void cmdYellowBlocksClick();
    void cmdBlueBlocksClick();
    void cmdRedBlocksClick();
    void cmdSaveGameClick();
    void cmdAboutClick();
    void cmdCloseClick();

private:
    void WriteFlag(std::int32_t offset, std::int32_t value, const QString& confirmation);

    Ui::TfrmKestrove* ui;
    TOpenDialog* openDialog_;
    QPointer<TfrmAbout> about_;
};
