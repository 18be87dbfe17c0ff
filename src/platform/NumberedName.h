#pragma once

#include <QString>
#include <QStringView>

// Names such as "COM3" or "Session12", read without a regular expression:
// the headless program keeps the regular-expression engine out of memory.

// The digits of a name that is prefix followed by 1 to maxDigits ASCII
// digits and nothing else; empty for any other name.
inline QStringView digitsAfterPrefix(QStringView name, QLatin1String prefix, qsizetype maxDigits,
                                     Qt::CaseSensitivity cs = Qt::CaseInsensitive)
{
    if (!name.startsWith(prefix, cs))
        return {};
    const QStringView digits = name.sliced(prefix.size());
    if (digits.isEmpty() || digits.size() > maxDigits)
        return {};
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return {};
    }
    return digits;
}
