/*
 * Each factory wraps a closure that turns a JSON value into a ShapeResult, and compound shapes
 * capture the shapes they are built from. A check runs down this tree until something fails; on
 * success each level hands up either the value it was given or a rebuilt one, and `rebuilt` tells
 * the enclosing list or record that it has to be built anew too. String shapes come from
 * textWhere() and also carry their bare test, which record() calls directly.
 */
#include "engine/Shape.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tamrel::engine {
namespace {

// 2^53 − 1: beyond it a double no longer tells neighbouring whole numbers apart, since 2^53 + 1 is
// stored as 2^53.
constexpr double kMaxSafeInteger = 9007199254740991.0;

bool lengthWithin(const QString& text, qsizetype minLength, qsizetype maxLength)
{
    // Both bounds are inclusive, and a negative maxLength means no upper bound.
    return text.size() >= minLength && (maxLength < 0 || text.size() <= maxLength);
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool hasUuidLayout(const QString& id)
{
    // Checked first because callers go on to index characters 14 and 19, which exist only in a
    // text of this length.
    if (id.size() != 36)
        return false;
    for (qsizetype i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != u'-' : !isHex(id[i]))
            return false;
    }
    return true;
}

bool hasUuidVariant(const QString& id)
{
    // Character 19 opens the fourth group. The text must already have passed hasUuidLayout(), so
    // callers keep that test to the left of this one.
    const QChar variant = id[19].toLower();
    return variant == u'8' || variant == u'9' || variant == u'a' || variant == u'b';
}

// The Base64 alphabet as a table: ciphertexts make up most of an answer, so this runs over megabytes.
constexpr std::array<bool, 128> kBase64Alphabet = [] {
    std::array<bool, 128> alphabet{};
    for (char c = 'A'; c <= 'Z'; ++c)
        alphabet[size_t(c)] = true;
    for (char c = 'a'; c <= 'z'; ++c)
        alphabet[size_t(c)] = true;
    for (char c = '0'; c <= '9'; ++c)
        alphabet[size_t(c)] = true;
    alphabet[size_t('+')] = true;
    alphabet[size_t('/')] = true;
    return alphabet;
}();

#if defined(__SSE2__)
// Sixteen units at a time, narrowed to bytes with signed saturation: a unit beyond 0x7f becomes 0x7f or a negative
// byte, neither of which is in the alphabet, so the byte compares decide for the units.
bool allBase64Block(const char16_t* units)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 8));
    const __m128i bytes = _mm_packs_epi16(low, high);
    const auto within = [](__m128i value, char first, char last) {
        // The compares are strict and signed, so each bound is widened by one: 'a' to 'z' is
        // tested as above 0x60 and below 0x7b. Negative bytes fail the first compare.
        return _mm_and_si128(_mm_cmpgt_epi8(value, _mm_set1_epi8(char(first - 1))),
                             _mm_cmplt_epi8(value, _mm_set1_epi8(char(last + 1))));
    };
    // Setting bit 0x20 folds upper case onto lower case, 'A' (0x41) to 'a' (0x61), so one range
    // covers both. The neighbours stay outside: '@' becomes 0x60 and '[' becomes 0x7b.
    const __m128i letter = within(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 'z');
    const __m128i digit = within(bytes, '0', '9');
    const __m128i sign =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('+')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')));
    // The mask holds one bit per byte, so 0xFFFF means that all sixteen matched some class.
    return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), sign)) == 0xFFFF;
}
#endif

bool isBase64Text(const QString& text)
{
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype end = text.size();
    // Takes off at most two "=" from the end. A third one, or one further in, stays in the range
    // and fails the alphabet test.
    for (int pad = 0; pad < 2 && end > 0 && units[end - 1] == u'='; ++pad)
        --end;
    qsizetype checked = 0;
#if defined(__SSE2__)
    for (; checked + 16 <= end; checked += 16) {
        if (!allBase64Block(units + checked))
            return false;
    }
#endif
    // Checks what the blocks left over, up to fifteen units, or the whole text without SSE2: of 36
    // units, 32 go through blocks and 4 through here. The c < 128 test must come first, as it
    // keeps the table index in range.
    return std::all_of(units + checked, units + end, [](char16_t c) { return c < 128 && kBase64Alphabet[c]; });
}

} // namespace

Shape Shape::textWhere(TextTest test)
{
    Shape shape([test](const QJsonValue& value) {
        return value.isString() && test(value.toString()) ? ShapeResult::pass(value) : ShapeResult::fail();
    });
    // The closure above holds its own copy of the test, so moving it here is fine. Both must stay
    // the same test, because record() uses this one and check() the other.
    shape.m_textTest = std::move(test);
    return shape;
}

bool isSafeInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::isfinite(number) && std::floor(number) == number && std::fabs(number) <= kMaxSafeInteger;
}

Shape Shape::any()
{
    // Null passes; only undefined, which is how a missing value reads, is refused.
    return Shape(
        [](const QJsonValue& value) { return value.isUndefined() ? ShapeResult::fail() : ShapeResult::pass(value); });
}

Shape Shape::boolean()
{
    return Shape(
        [](const QJsonValue& value) { return value.isBool() ? ShapeResult::pass(value) : ShapeResult::fail(); });
}

Shape Shape::integer()
{
    return Shape(
        [](const QJsonValue& value) { return isSafeInteger(value) ? ShapeResult::pass(value) : ShapeResult::fail(); });
}

Shape Shape::string(qsizetype minLength, qsizetype maxLength)
{
    return textWhere([=](const QString& text) { return lengthWithin(text, minLength, maxLength); });
}

Shape Shape::matching(const QString& pattern, qsizetype maxLength)
{
    // Compiled once when the shape is built, then shared by its checks. The length is tested
    // before matching, so an overlong text never reaches the expression.
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    return textWhere(
        [=](const QString& text) { return lengthWithin(text, 0, maxLength) && expression.match(text).hasMatch(); });
}

Shape Shape::oneOf(const QStringList& texts)
{
    return textWhere([=](const QString& text) { return texts.contains(text); });
}

Shape Shape::literal(const QJsonValue& exact)
{
    return Shape(
        [=](const QJsonValue& value) { return value == exact ? ShapeResult::pass(value) : ShapeResult::fail(); });
}

Shape Shape::uuid()
{
    return textWhere([](const QString& id) {
        // These two need their own test because their version digits, 0 and f, lie outside 1 to 8.
        if (id == QStringLiteral("00000000-0000-0000-0000-000000000000") ||
            id == QStringLiteral("ffffffff-ffff-ffff-ffff-ffffffffffff"))
            return true;
        return hasUuidLayout(id) && id[14] >= u'1' && id[14] <= u'8' && hasUuidVariant(id);
    });
}

Shape Shape::uuidV4()
{
    return textWhere([](const QString& id) { return hasUuidLayout(id) && id[14] == u'4' && hasUuidVariant(id); });
}

Shape Shape::base64(qsizetype maxLength, qsizetype exactLength)
{
    return textWhere([=](const QString& text) {
        // An exactLength of zero or more replaces maxLength altogether. Padding counts towards the
        // length.
        if (exactLength >= 0 ? text.size() != exactLength : text.size() > maxLength)
            return false;
        return isBase64Text(text);
    });
}

Shape Shape::listOf(const Shape& element, qsizetype maxCount)
{
    return Shape([=](const QJsonValue& value) {
        if (!value.isArray())
            return ShapeResult::fail();
        const QJsonArray items = value.toArray();
        if (maxCount >= 0 && items.size() > maxCount)
            return ShapeResult::fail();
        // Checked in place: a list whose elements all pass as they are is the list itself, shared, not a copy.
        QJsonArray checked;
        bool rebuilt = false;
        for (qsizetype i = 0; i < items.size(); ++i) {
            ShapeResult result = element.check(items.at(i));
            if (!result.ok)
                return ShapeResult::fail();
            // The first rebuilt element starts the new list. If that is element 2 of five,
            // elements 0 and 1 are copied over unchanged, and 2 to 4 are then appended from their
            // results.
            if (result.rebuilt && !rebuilt) {
                rebuilt = true;
                for (qsizetype earlier = 0; earlier < i; ++earlier)
                    checked.append(items.at(earlier));
            }
            if (rebuilt)
                checked.append(result.value);
        }
        return rebuilt ? ShapeResult::passRebuilt(checked) : ShapeResult::pass(value);
    });
}

Shape Shape::nullOr(const Shape& shape)
{
    return Shape(
        [=](const QJsonValue& value) { return value.isNull() ? ShapeResult::pass(value) : shape.check(value); });
}

Shape Shape::firstOf(const QList<Shape>& shapes)
{
    return Shape([=](const QJsonValue& value) {
        // Order matters where shapes overlap: an earlier non-strict record can accept a value and
        // drop fields that a later shape would have kept.
        for (const Shape& shape : shapes) {
            ShapeResult result = shape.check(value);
            if (result.ok)
                return result;
        }
        return ShapeResult::fail();
    });
}

Shape Shape::record(const QList<ShapeField>& fields, bool strict)
{
    return Shape([=](const QJsonValue& value) {
        if (!value.isObject())
            return ShapeResult::fail();
        const QJsonObject object = value.toObject();
        // Most records arrive exactly as the shape wants them and are passed on as they are: the first pass
        // only checks. Only a record with a field to drop, a default to fill or a nested value rebuilt is
        // built anew, in a second pass.
        bool rebuilt = false;
        // Counts the listed fields that are present; fewer than object.size() means there are
        // unlisted ones to drop, as with 3 found among 4 members. This relies on field names being
        // distinct within `fields`.
        qsizetype found = 0;
        for (const ShapeField& field : fields) {
            const auto member = object.constFind(field.name);
            if (member == object.constEnd()) {
                if (field.presence == ShapeField::Presence::Required)
                    return ShapeResult::fail(field.name);
                rebuilt = rebuilt || field.presence == ShapeField::Presence::Defaulted;
                continue;
            }
            ++found;
            // Shapes that are not string shapes have an empty test and go to check() below. A
            // passing text is never rebuilt, so `rebuilt` needs no update here.
            if (const TextTest& test = field.shape->textTest()) {
                if (!member->isString() || !test(member->toString()))
                    return ShapeResult::fail(field.name);
                continue;
            }
            const ShapeResult result = field.shape->check(*member);
            // The failure carries this record's own field name; a name reported from inside a
            // nested record is replaced by it.
            if (!result.ok)
                return ShapeResult::fail(field.name);
            rebuilt = rebuilt || result.rebuilt;
        }
        // Runs after the listed fields, so a missing or wrong listed field is reported before an
        // unknown one.
        if (strict) {
            for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
                const bool listed = std::any_of(fields.cbegin(), fields.cend(),
                                                [&](const ShapeField& field) { return field.name == it.key(); });
                if (!listed)
                    return ShapeResult::fail(it.key());
            }
        }
        if (!rebuilt && found == object.size())
            return ShapeResult::pass(value);
        QJsonObject checked;
        for (const ShapeField& field : fields) {
            const auto member = object.constFind(field.name);
            // The first pass kept only the nested `rebuilt` flag, so the nested check runs again
            // to get its value. Its success is taken for granted, which needs checks that give the
            // same answer each time.
            if (member != object.constEnd())
                checked.insert(field.name, field.shape->check(*member).value);
            else if (field.presence == ShapeField::Presence::Defaulted)
                checked.insert(field.name, field.defaultValue);
        }
        return ShapeResult::passRebuilt(checked);
    });
}

Shape Shape::where(std::function<bool(const QJsonValue&)> extra) const
{
    const Shape base = *this;
    // The new shape carries no text test, even when the base has one; otherwise record() would run
    // that test alone and skip `extra`. `extra` sees the checked value, with defaults filled in
    // and unlisted fields dropped.
    return Shape([base, extra = std::move(extra)](const QJsonValue& value) {
        ShapeResult result = base.check(value);
        if (result.ok && !extra(result.value))
            return ShapeResult::fail();
        return result;
    });
}

ShapeField required(const QString& name, const Shape& shape)
{
    return {name, std::make_shared<const Shape>(shape), ShapeField::Presence::Required, {}};
}

ShapeField optional(const QString& name, const Shape& shape)
{
    return {name, std::make_shared<const Shape>(shape), ShapeField::Presence::Optional, {}};
}

ShapeField defaulted(const QString& name, const Shape& shape, const QJsonValue& defaultValue)
{
    // The default is inserted as given and is not run through `shape`, so it should itself be a
    // value the shape accepts.
    return {name, std::make_shared<const Shape>(shape), ShapeField::Presence::Defaulted, defaultValue};
}

} // namespace tamrel::engine
