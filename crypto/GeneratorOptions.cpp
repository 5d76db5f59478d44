#include "crypto/GeneratorOptions.h"

#include "crypto/TextTrim.h"

#include <QByteArray>
#include <QChar>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QLocale>
#include <QStringView>

#include <limits>

namespace tamrel::crypto {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isDecimalDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// [+|-] (digits [. [digits]] | . digits) [(e|E) [+|-] digits], or [+|-] Infinity.
double decimalNumber(QStringView text)
{
    double sign = 1;
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        sign = text.front() == u'-' ? -1 : 1;
        text = text.sliced(1);
    }
    if (text == u"Infinity")
        return sign * std::numeric_limits<double>::infinity();

    qsizetype i = 0;
    qsizetype mantissaDigits = 0;
    const auto skipDigits = [&] {
        for (; i < text.size() && isDecimalDigit(text[i]); ++i)
            ++mantissaDigits;
    };
    skipDigits();
    if (i < text.size() && text[i] == u'.') {
        ++i;
        skipDigits();
    }
    if (mantissaDigits == 0)
        return kNaN;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        const qsizetype exponentStart = i;
        skipDigits();
        if (i == exponentStart)
            return kNaN;
    }
    if (i != text.size())
        return kNaN;

    // The syntax is checked, so the C locale's reading is JavaScript's: it gives Infinity when the value
    // overflows and 0 when it underflows (its `ok` is false then, which is why it is not consulted).
    return sign * QLocale::c().toDouble(text);
}

// What a script's Number() makes of saved text: trimmed decimal text, the empty text being 0.
double stringToNumber(QStringView text)
{
    const QString trimmed = trimWhiteSpace(text);
    return trimmed.isEmpty() ? 0 : decimalNumber(trimmed);
}

// What Number(value) gives for a parsed JSON value; lists and records are not numbers.
double jsonToNumber(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::String:
        return stringToNumber(value.toString());
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    case QJsonValue::Null:
        return 0;
    default:
        return kNaN;
    }
}

void overlayBool(const QJsonObject& stored, QLatin1StringView key, bool& field)
{
    const QJsonValue value = stored.value(key);
    if (value.isBool())
        field = value.toBool();
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString jsonString(const QString& text)
{
    // Let the JSON writer do the escaping, then drop the array brackets around the one string.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.sliced(1, json.size() - 2));
}

} // namespace

GeneratorOptions loadGeneratorOptions(const QString& storedJsonText)
{
    GeneratorOptions options;
    if (storedJsonText.isEmpty())
        return options;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(storedJsonText.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return options;
    const QJsonObject stored = document.object();

    const QJsonObject password = stored.value(QLatin1StringView("password")).toObject();
    if (password.contains(QLatin1StringView("length")))
        options.password.length = jsonToNumber(password.value(QLatin1StringView("length")));
    options.password.length = clampPasswordLength(options.password.length);
    overlayBool(password, QLatin1StringView("upper"), options.password.upper);
    overlayBool(password, QLatin1StringView("lower"), options.password.lower);
    overlayBool(password, QLatin1StringView("digits"), options.password.digits);
    overlayBool(password, QLatin1StringView("symbols"), options.password.symbols);
    overlayBool(password, QLatin1StringView("excludeSimilar"), options.password.excludeSimilar);

    const QJsonObject passphrase = stored.value(QLatin1StringView("passphrase")).toObject();
    if (passphrase.contains(QLatin1StringView("words")))
        options.passphrase.words = jsonToNumber(passphrase.value(QLatin1StringView("words")));
    options.passphrase.words = clampPassphraseWords(options.passphrase.words);
    // A damaged separator would make every passphrase fail with "Unknown separator"; keep the default.
    const QString separator = passphrase.value(QLatin1StringView("separator")).toString();
    if (isAllowedSeparator(separator))
        options.passphrase.separator = separator;
    overlayBool(passphrase, QLatin1StringView("capitalize"), options.passphrase.capitalize);
    overlayBool(passphrase, QLatin1StringView("includeDigit"), options.passphrase.includeDigit);

    if (stored.value(QLatin1StringView("mode")) == QJsonValue(QStringLiteral("passphrase")))
        options.mode = GeneratorMode::Passphrase;
    return options;
}

QString generatorOptionsToJson(const GeneratorOptions& options)
{
    // Written by hand because QJsonObject sorts its keys; the record keeps the order it is described in.
    const PasswordOptions& pw = options.password;
    const PassphraseOptions& pp = options.passphrase;
    return QStringLiteral("{\"mode\":\"%1\",\"password\":{\"length\":%2,\"upper\":%3,\"lower\":%4,\"digits\":%5,"
                          "\"symbols\":%6,\"excludeSimilar\":%7},\"passphrase\":{\"words\":%8,\"separator\":%9,"
                          "\"capitalize\":%10,\"includeDigit\":%11}}")
        .arg(options.mode == GeneratorMode::Passphrase ? QStringLiteral("passphrase") : QStringLiteral("password"),
             QString::number(clampPasswordLength(pw.length)), boolText(pw.upper), boolText(pw.lower),
             boolText(pw.digits), boolText(pw.symbols), boolText(pw.excludeSimilar),
             QString::number(clampPassphraseWords(pp.words)), jsonString(pp.separator), boolText(pp.capitalize),
             boolText(pp.includeDigit));
}

QString quickPassword(const QString& storedJsonText, const RandomSource& random)
{
    return generatePassword(withSomeCharacterClass(loadGeneratorOptions(storedJsonText).password), random);
}

} // namespace tamrel::crypto
