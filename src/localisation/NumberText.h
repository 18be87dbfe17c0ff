#pragma once

#include <QString>
#include <QStringView>

// The number a text starts with, read the way the classic decimal reader
// does: blanks skipped, an optional sign, digits with an optional fraction
// and exponent; reading stops at the first character that does not fit.
// Every reader of leading numbers (stored values, typed fields, resource
// tags) goes through scanLeadingNumber, so they all agree on what a number is.
struct LeadingNumber
{
    bool negative = false;
    QStringView whole;    // the digits before the point, possibly none
    QStringView fraction; // the digits after the point
    QStringView exponent; // "e-3" and the like; empty unless it has digits
    bool hasDigits() const { return !whole.isEmpty() || !fraction.isEmpty(); }
};

LeadingNumber scanLeadingNumber(QStringView text);

// The value of the leading number; no number at all is 0.
double leadingNumber(QStringView text);

// The whole part of the leading number, saturated to the int range.
int leadingInteger(QStringView text);
