#include "About.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "AppIcon.h"
#include "Application.h"
#include "GradientCaption.h"
#include "WebLabel.h"
#include "ui_About.h"

TfrmAbout::TfrmAbout(QWidget* parent) : TForm(parent), ui(new Ui::TfrmAbout)
{
    ui->setupUi(clientArea());
    clientArea()->setObjectName(QStringLiteral("clientArea"));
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
    // Plain labels size themselves to their text, never smaller than laid out.
    for (QLabel* label : {ui->lblName, ui->Label1}) {
        const QSize text = label->fontMetrics().size(0, label->text());
        label->resize(std::max(label->width(), text.width()), std::max(label->height(), text.height()));
    }
}

void TfrmAbout::Button1Click()
{
    setModalResult(mrOk);
}
