/*
 * Shows a message box, asks for one line of text, or asks for a file name. Each call first looks
 * for a handler installed through the matching setter and, if one is set, hands it the request
 * instead of opening any window. Handlers live in function-local statics that every later call
 * shares until the next setter call. Without a handler, a modal Qt dialog is built on the heap and
 * watched through a QPointer, because its parent can delete it while exec() is still running. The
 * result is read only if the dialog still exists after exec().
 */
#include "UserDialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

#include <algorithm>

namespace UserDialogs {
namespace {

// Each handler is one function-local static shared by every call. It is empty at first, so the Qt
// dialogs are used until a setter installs something.
MessageHandler &messageHandler()
{
    static MessageHandler handler;
    return handler;
}

InputHandler &inputHandler()
{
    static InputHandler handler;
    return handler;
}

FileHandler &fileHandler()
{
    static FileHandler handler;
    return handler;
}

// Any Icon value not listed here shows no icon.
QMessageBox::Icon toQtIcon(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Critical: return QMessageBox::Critical;
    default: return QMessageBox::NoIcon;
    }
}

// A box as wide as its title needs (the window frame would cut it off),
// at most half a screen; longer texts wrap.
void fitTitle(QDialog *box, const QString &title)
{
    // The box gets room for the title plus eight line heights of frame and buttons. For example, a
    // 200-pixel title with a 16-pixel font height gives 328.
    const int titleWidth = box->fontMetrics().horizontalAdvance(title) + 8 * box->fontMetrics().height();
    const QScreen *display = box->screen();
    // Half the screen's available width is the cap, so 328 stays 328 on a 1920-pixel screen. With
    // no screen known, the cap is the title width itself.
    const int limit = display ? display->availableGeometry().width() / 2 : titleWidth;
    box->setMinimumWidth(std::min(titleWidth, limit));
}

} // namespace

void showMessage(const MessageRequest &request)
{
    // A set handler replaces the box completely: nothing is built and nothing is shown.
    if (messageHandler()) {
        messageHandler()(request);
        return;
    }
    // On the heap and watched: the program may end while the box waits, and
    // the parent window then deletes it from under exec().
    QPointer<QMessageBox> box = new QMessageBox(toQtIcon(request.icon), request.title, request.text,
                                                QMessageBox::Ok, request.parent);
    fitTitle(box, request.title);
    box->exec();
    // If the parent already deleted the box during exec(), data() is null and deleting it does
    // nothing.
    delete box.data();
}

std::optional<QString> askText(const InputRequest &request)
{
    if (inputHandler())
        return inputHandler()(request);
    QPointer<QInputDialog> dialog = new QInputDialog(request.parent);
    dialog->setWindowTitle(request.title);
    dialog->setLabelText(request.prompt);
    dialog->setTextValue(request.defaultText);
    // A long prompt wraps instead of stretching the box across the screen.
    for (QLabel *label : dialog->findChildren<QLabel *>())
        label->setWordWrap(true);
    fitTitle(dialog, request.title);
    // The QPointer is tested after exec() returns, so a dialog deleted while it waited counts as
    // cancelled and is never read.
    const bool ok = dialog->exec() == QDialog::Accepted && dialog;
    const QString answer = ok ? dialog->textValue() : QString();
    delete dialog.data();
    if (!ok)
        return std::nullopt;
    return answer;
}

std::optional<QString> askFileName(const FileRequest &request)
{
    if (fileHandler())
        return fileHandler()(request);
    QPointer<QFileDialog> dialog = new QFileDialog(request.parent, request.title, QString(), request.filter);
    dialog->setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Overwrite confirmation is turned off for saves, so the caller decides what to do with an
    // existing file.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, request.save);
    dialog->setDefaultSuffix(request.defaultSuffix);
    // An accepted dialog with no selected file also gives no answer.
    const bool chosen = dialog->exec() == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty();
    const QString file = chosen ? dialog->selectedFiles().constFirst() : QString();
    delete dialog.data();
    if (!chosen)
        return std::nullopt;
    return file;
}

void setFileHandler(FileHandler handler)
{
    // Setting an empty handler brings the Qt dialog back for later calls.
    fileHandler() = std::move(handler);
}

void setMessageHandler(MessageHandler handler)
{
    messageHandler() = std::move(handler);
}

void setInputHandler(InputHandler handler)
{
    inputHandler() = std::move(handler);
}

} // namespace UserDialogs
