#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tamrel::engine {

// The outcome of checking a JSON value against a shape: the checked value (records keep only the
// fields their shape lists, with defaults filled in) or the first problem. `field` names the top-level
// record field where the first problem was found, or is empty. `rebuilt` tells that `value` differs from
// the value checked; when it is false, `value` shares the checked value's data.
struct ShapeResult
{
    bool ok = false;
    QJsonValue value;
    QString field;
    bool rebuilt = false;

    static ShapeResult pass(QJsonValue value) { return {true, std::move(value), {}, false}; }
    static ShapeResult passRebuilt(QJsonValue value) { return {true, std::move(value), {}, true}; }
    static ShapeResult fail(QString field = {}) { return {false, {}, std::move(field), false}; }
};

class Shape;

// One field of a record shape.
struct ShapeField
{
    enum class Presence { Required, Optional, Defaulted };

    QString name;
    std::shared_ptr<const Shape> shape;
    Presence presence = Presence::Required;
    QJsonValue defaultValue;
};

// A rule that a JSON value must follow: the one validation facility for stored records, server answers
// and item records. Lengths count UTF-16 code units; "integer" means a whole number within ±(2^53 − 1).
// Shapes are immutable values, cheap to copy and safe to share between threads.
class Shape
{
public:
    using Check = std::function<ShapeResult(const QJsonValue&)>;
    using TextTest = std::function<bool(const QString&)>;

    explicit Shape(Check check) : m_check(std::move(check)) {}

    ShapeResult check(const QJsonValue& value) const { return m_check(value); }
    bool accepts(const QJsonValue& value) const { return check(value).ok; }

    static Shape any();
    static Shape boolean();
    static Shape integer();
    static Shape string(qsizetype minLength = 0, qsizetype maxLength = -1);
    // A string whose whole text matches `pattern` (a QRegularExpression pattern without anchors).
    static Shape matching(const QString& pattern, qsizetype maxLength = -1);
    static Shape oneOf(const QStringList& texts);
    static Shape literal(const QJsonValue& exact);
    // 8-4-4-4-12 hex, either case, version 1–8, variant 8/9/a/b, or the nil or all-f value.
    static Shape uuid();
    // The same with version 4 only, without the two special values.
    static Shape uuidV4();
    // Standard Base64 characters followed by at most two "=", at most `maxLength` characters (exactly
    // `exactLength` when given).
    static Shape base64(qsizetype maxLength = 1000000, qsizetype exactLength = -1);
    static Shape listOf(const Shape& element, qsizetype maxCount = -1);
    static Shape nullOr(const Shape& shape);
    // The first of `shapes` that accepts the value.
    static Shape firstOf(const QList<Shape>& shapes);
    // A record with the listed fields. A non-strict record drops fields it does not list; a strict one
    // fails on them.
    static Shape record(const QList<ShapeField>& fields, bool strict = false);

    // A shape that also requires `extra` of the checked value.
    Shape where(std::function<bool(const QJsonValue&)> extra) const;

    // For a shape that accepts only strings, and passes them as they are: the test of the text. A record
    // runs it on its member directly, without wrapping the value in a result.
    const TextTest& textTest() const { return m_textTest; }

private:
    static Shape textWhere(TextTest test);

    Check m_check;
    TextTest m_textTest;
};

ShapeField required(const QString& name, const Shape& shape);
ShapeField optional(const QString& name, const Shape& shape);
ShapeField defaulted(const QString& name, const Shape& shape, const QJsonValue& defaultValue);

// Whole, finite and within ±(2^53 − 1).
bool isSafeInteger(const QJsonValue& value);

} // namespace tamrel::engine
