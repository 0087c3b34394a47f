#include "About.h"

#include <QLabel>
#include <QPushButton>

#include "AppIcon.h"
#include "Application.h"
#include "GradientCaption.h"
#include "WebLabel.h"
#include "ui_About.h"

TfrmAbout::TfrmAbout(QWidget* parent) : TForm(parent), ui(new Ui::TfrmAbout)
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

TfrmAbout::~TfrmAbout()
{
    delete ui;
}

void TfrmAbout::FormCreate()
{
    ui->lblName->setText(TApplication::title());
    fitLabels();
}

void TfrmAbout::Button1Click()
{
    setModalResult(mrOk);
}
