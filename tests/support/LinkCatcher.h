#pragma once

// Catches the links the program hands to the desktop, through Qt's own seam
// (QDesktopServices' URL handler for one scheme), for as long as it lives.
#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class LinkCatcher : public QObject {
    Q_OBJECT

public:
    explicit LinkCatcher(const QString& scheme) : scheme_(scheme)
    {
        QDesktopServices::setUrlHandler(scheme_, this, "open");
    }
    ~LinkCatcher() override { QDesktopServices::unsetUrlHandler(scheme_); }

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }

private:
    QString scheme_;
};
