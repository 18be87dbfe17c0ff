/*
 * Reads and sets the text of a form's QLineEdit, found by object name through control<QLineEdit>,
 * for the net tool dialog tests.
 */
#pragma once

#include "dialogs/DialogTestSupport.h"
#include "support/UserDialogsRecorder.h"
#include "support/IcmpPermissions.h"

#include <QLineEdit>

inline QString textOf(const QWidget &form, const char *name)
{
    return control<QLineEdit>(form, QString::fromLatin1(name))->text();
}

inline void setText(const QWidget &form, const char *name, const QString &text)
{
    control<QLineEdit>(form, QString::fromLatin1(name))->setText(text);
}
