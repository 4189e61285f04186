#pragma once
// The program's dialogs behind one seam: the real program shows Qt dialogs, tests install a
// DialogHost of their own that answers them and records what was shown.

#include <QString>

#include <optional>

class QWidget;

namespace morvel {

enum class FileDialogKind { Open, Save };

class DialogHost {
public:
    virtual ~DialogHost() = default;
    // A file dialog opened with initial as its file name; the chosen name, or nullopt on cancel.
    virtual std::optional<QString> askFileName(QWidget* parent, FileDialogKind kind, const QString& initial) = 0;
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
// No filter, no default extension, no overwrite question, no existence test.
class FileDialog {
public:
    explicit FileDialog(FileDialogKind kind) : kind_(kind) {}

    // true when the user confirmed a name.
    bool Execute(QWidget* parent);
    const QString& FileName() const { return fileName_; }

private:
    FileDialogKind kind_;
    QString fileName_;
};

}  // namespace morvel
