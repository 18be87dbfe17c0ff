#include "NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isBlank(QChar c)
{
    // Only these four characters count as blanks, not every Unicode space.
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

} // namespace

LeadingNumber scanLeadingNumber(QStringView text)
{
    LeadingNumber number;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && isBlank(text[i]))
        ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        number.negative = text[i++] == u'-';
    auto digitsFrom = [&](qsizetype from) {
        qsizetype end = from;
        while (end < n && isAsciiDigit(text[end]))
            ++end;
        return end;
    };
    const qsizetype wholeEnd = digitsFrom(i);
    number.whole = text.sliced(i, wholeEnd - i);
    i = wholeEnd;
    // A point is taken even with no digits after it, so "5." gives whole "5" and an empty
    // fraction.
    if (i < n && text[i] == u'.') {
        const qsizetype fractionEnd = digitsFrom(i + 1);
        number.fraction = text.sliced(i + 1, fractionEnd - i - 1);
        i = fractionEnd;
    }
    if (number.hasDigits() && i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        const qsizetype exponentEnd = digitsFrom(j);
        // An "e" with no digits after it, as in "2e" or "2e+", is not taken, and the number ends
        // just before it.
        if (exponentEnd > j)
            number.exponent = text.sliced(i, exponentEnd - i);
    }
    return number;
}

double leadingNumber(QStringView text)
{
    const LeadingNumber number = scanLeadingNumber(text);
    if (!number.hasDigits())
        return 0;
    QString spelled = number.negative ? QStringLiteral("-") : QString();
    // A number with no whole digits, such as ".5", is spelled "0.5" before conversion.
    spelled += number.whole.isEmpty() ? QStringLiteral("0") : number.whole.toString();
    if (!number.fraction.isEmpty())
        spelled += u'.' + number.fraction.toString();
    spelled += number.exponent.toString();
    bool ok = false;
    const double value = spelled.toDouble(&ok);
    // A failed conversion or an infinite result, such as from "1e999", gives 0.
    return ok && std::isfinite(value) ? value : 0;
}

int leadingInteger(QStringView text)
{
    const LeadingNumber number = scanLeadingNumber(text);
    // Saturates instead of wrapping, so "99999999999" stays a large number.
    constexpr qint64 kLimit = qint64(std::numeric_limits<int>::max()) + 1;
    qint64 magnitude = 0;
    // Only the whole digits count: "12.9" gives 12 and "1e3" gives 1.
    for (const QChar c : number.whole)
        magnitude = std::min(kLimit, magnitude * 10 + (c.unicode() - u'0'));
    const qint64 value = number.negative ? -magnitude : magnitude;
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
