#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// The open-file dialog component. It keeps the name of the file the user
// last confirmed; cancelling leaves that name as it was.
class TOpenDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName)
    Q_PROPERTY(QString filter READ filter WRITE setFilter)

public:
    explicit TOpenDialog(QWidget* parent = nullptr);

    QString fileName() const;
    void setFileName(const QString& fileName);

    // "Description|pattern[;pattern]" entries separated by "|", e.g.
    // "Text files|*.txt;*.text|All files|*". Patterns match ignoring case.
    QString filter() const;
    void setFilter(const QString& filter);

    // Where the dialog starts while no file name is set (empty: the
    // current folder).
    QString directory() const;
    void setDirectory(const QString& folder);

    // Folders the dialog's sidebar lists, each under a name of its own,
    // after the system's places.
    struct Place {
        QString name;
        QString folder;
    };
    QList<Place> places() const;
    void setPlaces(const QList<Place>& places);

    // Shows Qt's own open-file dialog modally over the owner's window: one
    // existing file, the filter's entries, resizable, starting at the last
    // confirmed name (else in directory()), the places in its sidebar; true
    // when the user confirmed a file. The dialog reads and writes no settings
    // of Qt's own (no QtProject.conf). An answer set by the test hooks below
    // answers instead, without a window.
    bool execute();

    // For tests only: the next execute() confirms this name, or is
    // cancelled, without showing a window; resetTestHooks() drops the answer.
    static void setNextFileName(const QString& fileName);
    static void setNextCancel();
    static void resetTestHooks();

    // The filter as Qt name filters: "description (patterns)", the patterns
    // spelled so that they match ignoring case ("*.txt" -> "*.[tT][xX][tT]").
    static QStringList qtNameFilters(const QString& filter);

private:
    // The pending answer: an empty inner optional for a cancel.
    static std::optional<std::optional<QString>>& nextAnswer();

    QString fileName_;
    QString filter_;
    QString directory_;
    QList<Place> places_;
};
