/*
 * Builds the About window in its constructor: the generated form goes into the client area, the
 * icon and caption colour are set, and FormCreate fills in the texts. A click on Button1 then ends
 * the modal showing with mrOk.
 */
#include "editor/About.h"

#include <QLabel>
#include <QPushButton>

#include "platform/Application.h"
#include "platform/GradientCaption.h"
#include "platform/WebLabel.h"
#include "resources/AppIcon.h"
#include "resources/AppInfo.h"
#include "ui_About.h"

TfrmAbout::TfrmAbout(QWidget* parent) : TForm(parent), ui(std::make_unique<Ui::TfrmAbout>())
{
    ui->setupUi(clientArea());
    setObjectName(QStringLiteral("frmAbout"));
    fixClientSize();
    gradientCaption()->setStartColor(QColor(255, 0, 0));  // red

    ui->Image1->setPixmap(KestroveIcon32());
    ui->Image1->resize(ui->Image1->pixmap().deviceIndependentSize().toSize());
    ui->WebLabel1->setToolTip(ui->WebLabel1->text());

    connect(ui->Button1, &QPushButton::clicked, this, &TfrmAbout::Button1Click);
    FormCreate();
}

// Defaulted here because unique_ptr must see the complete Ui::TfrmAbout to delete it, and the
// header only forward-declares that type.
TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::FormCreate()
{
    ui->lblName->setText(TApplication::title());
    ui->lblVersion->setText(QStringLiteral("Έκδοση %1").arg(QString::fromLatin1(KestroveVersion)));
    // Comes before the move below, which reads lblName's right edge.
    fitLabels();
    // The version stands on the name's line, after it.
    ui->lblVersion->move(ui->lblName->geometry().right() + 5, ui->lblName->y());
}

void TfrmAbout::Button1Click()
{
    setModalResult(mrOk);
}
