#pragma once
// A DialogHost for window tests: file dialogs and questions are answered from scripted queues,
// and every message, question and error box is recorded instead of shown. It installs itself
// for its lifetime, so a test simply declares one.

#include "desktop/dialogs.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class RecordingHost final : public morvel::DialogHost {
public:
    struct FileRequest {
        morvel::FileDialogKind kind;
        QString initial;      // the name the dialog opened with
        QStringList filters;  // the name filters it offered, the selected one first
    };

    // Answers of the file dialogs, first in first out; nullopt or an empty queue cancels.
    std::deque<std::optional<QString>> fileAnswers;
    // Answers of the confirmation dialog; true is Yes, an empty queue answers No.
    std::deque<bool> confirmAnswers;
    // Runs inside every dialog call before it answers: lets a test look around while a
    // modal dialog would be open.
    std::function<void()> whileShowing;

    std::vector<FileRequest> fileRequests;
    QStringList messages;           // simple message dialogs
    QStringList questions;          // confirmation dialogs
    QStringList errors;             // error boxes, period included
    QStringList applicationErrors;  // "Application Error" boxes

    RecordingHost() { morvel::setDialogHost(this); }
    ~RecordingHost() override { morvel::setDialogHost(nullptr); }
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    std::optional<QString> askFileName(QWidget*, morvel::FileDialogKind kind, const QString& initial,
                                       const QStringList& filters) override
    {
        fileRequests.push_back({kind, initial, filters});
        showing();
        std::optional<QString> answer;
        if (!fileAnswers.empty()) {
            answer.swap(fileAnswers.front());
            fileAnswers.pop_front();
        }
        return answer;
    }

    void showMessage(QWidget*, const QString& text) override
    {
        messages << text;
        showing();
    }

    bool confirm(QWidget*, const QString& text) override
    {
        questions << text;
        showing();
        if (confirmAnswers.empty())
            return false;
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }

    void showError(QWidget*, const QString& text) override
    {
        errors << text;
        showing();
    }

    void showApplicationError(const QString& text) override
    {
        applicationErrors << text;
        showing();
    }

private:
    void showing()
    {
        if (whileShowing)
            whileShowing();
    }
};
