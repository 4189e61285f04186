#include "desktop/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace morvel {

namespace {

// The real dialogs. Message boxes get no parent so that they are centred on the screen;
// they are application-modal, so every other window is disabled while they are open.
class QtDialogHost final : public DialogHost {
public:
    std::optional<QString> askFileName(QWidget* parent, FileDialogKind kind, const QString& initial,
                                       const QStringList& filters) override
    {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(kind == FileDialogKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Any name may be confirmed: no existence test, no overwrite question, and no default
        // suffix, so the name stays as typed whichever filter is selected.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setNameFilters(filters);
        dialog.setDirectory(initial.isEmpty() ? QDir::currentPath() : QFileInfo(initial).absolutePath());
        if (!initial.isEmpty())
            dialog.selectFile(QFileInfo(initial).fileName());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }

    void showMessage(QWidget*, const QString& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        box.exec();
    }

    bool confirm(QWidget*, const QString& text) override
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text, QMessageBox::NoButton);
        QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
        box.setWindowModality(Qt::ApplicationModal);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);  // Escape and the close box answer No
        box.exec();
        return box.clickedButton() == yes;
    }

    void showError(QWidget*, const QString& text) override
    {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    }

    void showApplicationError(const QString& text) override
    {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), text, QMessageBox::Ok);
        box.exec();
    }
};

QtDialogHost realHost;
DialogHost* currentHost = &realHost;

}  // namespace

QStringList fileFilters(const QString& kind, const QStringList& extensions)
{
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    return QStringList{QStringLiteral("%1 (%2)").arg(kind, patterns.join(QLatin1Char(' ')))} + anyFileFilters();
}

QStringList b3dFileFilters()
{
    return fileFilters(QStringLiteral("B3D objects"), {QStringLiteral("b3d")});
}

QStringList anyFileFilters()
{
    return {QStringLiteral("All files (*)")};
}

DialogHost& dialogHost()
{
    return *currentHost;
}

void setDialogHost(DialogHost* host)
{
    currentHost = host != nullptr ? host : &realHost;
}

bool FileDialog::Execute(QWidget* parent)
{
    const std::optional<QString> chosen = dialogHost().askFileName(parent, kind_, fileName_, filters_);
    if (!chosen)
        return false;
    Confirm(*chosen);
    return true;
}

void FileDialog::Confirm(const QString& fileName)
{
    // Shown in the fields as the system writes names ("C:\Users\...\a.bmp" on Windows, where Qt
    // and drops give "/").
    fileName_ = QDir::toNativeSeparators(fileName);
    // Relative output names and bare picture names are found in the folder chosen last.
    QDir::setCurrent(QFileInfo(fileName_).absolutePath());
}

}  // namespace morvel
