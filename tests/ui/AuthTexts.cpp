/*
 * Holds one JSON table of screen texts per language and builds a dictionary from the one asked
 * for. Both tables have the same keys, including the codes nested under "errors", and nothing here
 * fills a gap in one from the other. A text added for one language therefore has to be added to
 * the other as well.
 */
#include "tests/ui/AuthTexts.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tamrel::test {

// The table is parsed anew on each call, so every caller gets a dictionary built from its own
// parsed object. Only the exact string "ar" selects Arabic; "en", an empty string or "AR" all give
// the English texts.
ui::Dictionary authTexts(const QString& lang)
{
    // The json delimiter on the raw string is needed because some texts end in a closing
    // parenthesis right before their quote, as "Vault PIN (4 digits)" does. A plain raw string
    // would end there. Marks such as {email} and {count} are ordinary characters to the JSON
    // parser and reach the dictionary unfilled.
    static const char english[] = R"json({
        "signInTitle": "Sign in to your vault", "signInSubtitle": "Use your account's email and master password.",
        "email": "Email", "master": "Master password", "signIn": "Sign in",
        "replace": "Replace the previous device and sign in",
        "privacy": "Your keys are derived on this computer; your master password is never sent anywhere.",
        "signedOutNotice": "This computer's session ended (the device was removed or replaced). Sign in again.",
        "twoFactorTitle": "Two-step verification", "code": "Authenticator or backup code",
        "twoFactorPinHint": "This is a known device: enter your vault PIN instead of the authenticator code.",
        "useAppCode": "Use the authenticator code", "useEmailCode": "Get a code by email",
        "emailCodeHint": "We'll email you a 6-digit code, valid for 5 minutes.",
        "emailCodeSent": "We sent a code to your email. Enter it here.", "emailCodeLabel": "Code from the email",
        "sendEmailCode": "Send the code", "resendEmailCode": "Send again", "confirm": "Confirm",
        "lockedTitle": "Vault locked", "lockedAs": "Signed in as {email}", "pinLabel": "Vault PIN (4 digits)",
        "unlock": "Unlock", "useMaster": "Use the master password", "usePin": "Use the PIN",
        "attemptsLeft": "Wrong PIN. Tries left: {count}.", "helloUnlock": "Unlock with Windows Hello", "orBelow": "or",
        "offlineHelloHint": "Windows Hello doesn't work offline. Use your master password to open the saved copy.",
        "offlinePinHint": "The PIN doesn't work offline. Use your master password to open the saved copy.",
        "signOut": "Sign out", "working": "Checking… (this takes a few seconds on your computer)",
        "errors": {"invalid_credentials": "Wrong email or password.",
                   "device_limit": "You've reached your plan's device limit. You can replace the previous device.",
                   "invalid_second_factor": "Wrong code.", "invalid_pin": "Wrong PIN.",
                   "pin_locked": "The PIN was turned off after too many wrong tries. Use the master password.",
                   "wrong_password": "Wrong master password.", "rate_limited": "Too many attempts. Wait a moment.",
                   "network": "Couldn't reach the server. Check your connection.",
                   "busy": "Wait until the current action finishes.", "error": "Something went wrong. Try again."}
    })json";
    // Keys, error codes and the marks in braces stay exactly as in the English table, and only the
    // values are translated; a translated {count} would no longer be the mark the English text
    // has. The parser expects UTF-8, so this source has to be stored and compiled as UTF-8 for the
    // Arabic letters to survive.
    static const char arabic[] = R"json({
        "signInTitle": "سجّل الدخول إلى خزنتك", "signInSubtitle": "استعمل بريد حسابك وكلمة المرور الرئيسية.",
        "email": "البريد الإلكتروني", "master": "كلمة المرور الرئيسية", "signIn": "تسجيل الدخول",
        "replace": "استبدال الجهاز السابق وتسجيل الدخول",
        "privacy": "تُشتق مفاتيحك على هذا الحاسوب، ولا تُرسل كلمة المرور الرئيسية إلى أي مكان.",
        "signedOutNotice": "انتهت جلسة هذا الحاسوب (أُلغي الجهاز أو استُبدل). سجّل الدخول من جديد.",
        "twoFactorTitle": "التحقق بخطوتين", "code": "رمز تطبيق المصادقة أو الرمز الاحتياطي",
        "twoFactorPinHint": "هذا جهاز معروف: أدخل رمز PIN لخزنتك بدل رمز تطبيق المصادقة.",
        "useAppCode": "استعمل رمز تطبيق المصادقة", "useEmailCode": "أرسل لي رمزاً بالبريد",
        "emailCodeHint": "سنرسل إلى بريدك رمزاً من 6 أرقام صالحاً 5 دقائق.",
        "emailCodeSent": "أرسلنا رمزاً إلى بريدك. أدخله هنا.", "emailCodeLabel": "الرمز من البريد",
        "sendEmailCode": "أرسل الرمز", "resendEmailCode": "أعد الإرسال", "confirm": "تأكيد",
        "lockedTitle": "الخزنة مقفلة", "lockedAs": "مسجّل باسم {email}", "pinLabel": "رمز PIN للخزنة (4 أرقام)",
        "unlock": "فتح القفل", "useMaster": "استعمل كلمة المرور الرئيسية", "usePin": "استعمل رمز PIN",
        "attemptsLeft": "رمز خاطئ. المحاولات المتبقية: {count}.", "helloUnlock": "فتح القفل بـ Windows Hello",
        "orBelow": "أو",
        "offlineHelloHint": "لا يعمل Windows Hello دون اتصال. استعمل كلمة المرور الرئيسية لفتح النسخة المحفوظة.",
        "offlinePinHint": "لا يعمل رمز PIN دون اتصال. استعمل كلمة المرور الرئيسية لفتح النسخة المحفوظة.",
        "signOut": "تسجيل الخروج", "working": "جارٍ التحقق… (قد يستغرق ثوانيَ على جهازك)",
        "errors": {"invalid_credentials": "البريد أو كلمة المرور غير صحيحة.",
                   "device_limit": "وصلت إلى حد الأجهزة في خطتك. يمكنك استبدال الجهاز السابق.",
                   "invalid_second_factor": "الرمز غير صحيح.", "invalid_pin": "رمز PIN غير صحيح.",
                   "pin_locked": "أُوقف رمز PIN بعد محاولات خاطئة كثيرة. استعمل كلمة المرور الرئيسية.",
                   "wrong_password": "كلمة المرور الرئيسية غير صحيحة.", "rate_limited": "محاولات كثيرة. انتظر قليلاً.",
                   "network": "تعذّر الاتصال بالخادم. تحقق من الإنترنت.",
                   "busy": "انتظر حتى تنتهي العملية الحالية.", "error": "حدث خطأ. حاول مجدداً."}
    })json";
    // Decided once and used for both the table and the language code below, so the two cannot
    // disagree even when `lang` is something other than "ar" or "en".
    const bool isArabic = lang == QLatin1String("ar");
    // The two arrays differ in length, so the choice between them yields a plain char pointer and
    // QByteArray measures the text up to its terminating zero.
    const QJsonObject texts = QJsonDocument::fromJson(QByteArray(isArabic ? arabic : english)).object();
    // A single syntax error, such as a missing comma, makes fromJson return a null document, whose
    // object is empty. The assertion stops there in builds that keep Q_ASSERT, rather than letting
    // a screen run with no texts. It does not notice a single missing key.
    Q_ASSERT(!texts.isEmpty());
    // The code passed on is always "ar" or "en", not the caller's string; asking for "fr" gives
    // English texts marked "en".
    return ui::Dictionary(texts, isArabic ? QStringLiteral("ar") : QStringLiteral("en"));
}

} // namespace tamrel::test
