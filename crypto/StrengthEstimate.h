#pragma once

#include <QString>
#include <QStringView>

namespace tamrel::crypto {

// A rough strength rating of a candidate secret, for display only.
struct StrengthResult
{
    // 0..4.
    int score = 0;
    // "empty", "weak", "medium", "strong" or "veryStrong", by score.
    QString level;
    // Estimated bits, rounded to the nearest integer.
    int entropy = 0;

    friend bool operator==(const StrengthResult&, const StrengthResult&) = default;
};

// The rating of `text`: pool of character kinds times an effective length that discounts runs of equal
// or neighbouring characters and repeated characters; common passwords rate weak. Pure; never fails.
StrengthResult estimateStrength(QStringView text);

} // namespace tamrel::crypto
