#pragma once

#include "viewsupport/UserDialogs.h"

#include <QList>

#include <optional>

// Records the message, input and file boxes the code under test asks for
// instead of showing them, so no modal box waits for a click. Input and file
// boxes get the answer the test has set (none: cancelled).
class UserDialogsRecorder
{
public:
    UserDialogsRecorder()
    {
        UserDialogs::setMessageHandler([this](const UserDialogs::MessageRequest &request) { messages.append(request); });
        UserDialogs::setInputHandler([this](const UserDialogs::InputRequest &request) {
            inputs.append(request);
            return inputAnswer;
        });
        UserDialogs::setFileHandler([this](const UserDialogs::FileRequest &request) {
            files.append(request);
            return fileAnswer;
        });
    }
    ~UserDialogsRecorder()
    {
        UserDialogs::setMessageHandler({});
        UserDialogs::setInputHandler({});
        UserDialogs::setFileHandler({});
    }
    UserDialogsRecorder(const UserDialogsRecorder &) = delete;
    UserDialogsRecorder &operator=(const UserDialogsRecorder &) = delete;

    QList<UserDialogs::MessageRequest> messages;
    QList<UserDialogs::InputRequest> inputs;
    QList<UserDialogs::FileRequest> files;
    std::optional<QString> inputAnswer;
    std::optional<QString> fileAnswer;
};
