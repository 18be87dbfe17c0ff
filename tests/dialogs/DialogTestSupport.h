#pragma once

#include <QAbstractButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// A control of a form, found by its control name as tools and tests do.
template <typename T> T *control(const QWidget &form, const QString &name)
{
    T *widget = form.findChild<T *>(name);
    EXPECT_NE(widget, nullptr) << qPrintable(name);
    return widget;
}

// Clicks a control where a user would: an option button or check box only
// answers clicks on its indicator and text, not on the rest of its width.
inline void clickControl(const QWidget &form, const char *name)
{
    auto *button = control<QAbstractButton>(form, QString::fromLatin1(name));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
}
