#pragma once
// The program's dialogs behind one seam: the real program shows Qt dialogs, tests install a
// DialogHost of their own that answers them and records what was shown.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class QWidget;

namespace morvel {

enum class FileDialogKind { Open, Save };

// The name filters a file dialog offers: its kind of file first, then every file. A filter
// only narrows the list shown; a chosen name never gets an extension from it.
//   fileFilters("Pictures", {"bmp", "ico"}) -> "Pictures (*.bmp *.ico)", "All files (*)"
QStringList fileFilters(const QString& kind, const QStringList& extensions);
QStringList b3dFileFilters();  // "B3D objects (*.b3d)", "All files (*)"
QStringList anyFileFilters();  // "All files (*)": project files have no extension of their own

class DialogHost {
public:
    virtual ~DialogHost() = default;
    // A file dialog opened with initial as its file name and filters as its name filters, the
    // first one selected; the chosen name, or nullopt on cancel.
    virtual std::optional<QString> askFileName(QWidget* parent, FileDialogKind kind, const QString& initial,
                                               const QStringList& filters) = 0;
    // Simple message: caption "Morvel", no icon, one "OK".
    virtual void showMessage(QWidget* parent, const QString& text) = 0;
    // Confirmation: caption "Confirm", question icon, "&Yes" (default) and "&No" (Escape). true for Yes.
    virtual bool confirm(QWidget* parent, const QString& text) = 0;
    // Error box: caption "Morvel", stop icon, one OK. text already carries its period.
    virtual void showError(QWidget* parent, const QString& text) = 0;
    // The box for an error before the event loop runs: caption "Application Error", stop icon.
    // Hosts that do not tell the two apart show it as an ordinary error box.
    virtual void showApplicationError(const QString& text) { showError(nullptr, text); }
};

// The host in use: the real Qt dialogs unless a test installed another.
DialogHost& dialogHost();
// nullptr puts the real dialogs back. The caller keeps ownership.
void setDialogHost(DialogHost* host);

// A file dialog object (SaveDialog1, OpenDialog1, ...): remembers the last name confirmed in
// it for the run and opens with it. Confirming a file makes its folder the current folder.
// No default extension, no overwrite question, no existence test.
class FileDialog {
public:
    explicit FileDialog(FileDialogKind kind, QStringList filters = anyFileFilters())
        : kind_(kind), filters_(std::move(filters))
    {
    }

    // true when the user confirmed a name.
    bool Execute(QWidget* parent);
    // Takes fileName as if the user had confirmed it in the dialog (a file dropped on the window).
    // FileName() gives it back with the system's separators.
    void Confirm(const QString& fileName);
    const QString& FileName() const { return fileName_; }
    const QStringList& Filters() const { return filters_; }

private:
    FileDialogKind kind_;
    QStringList filters_;
    QString fileName_;
};

}  // namespace morvel
