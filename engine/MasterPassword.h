#pragma once

#include "crypto/SecretBytes.h"

#include <QString>
#include <QStringView>

#include <utility>

namespace tamrel::engine {

// The master password on its way to the key derivation: its UTF-8 bytes in one wiped buffer that is moved,
// never copied, from the caller into the derivation, which wipes it as soon as the keys exist. Callers that
// hold the password as a QString convert implicitly (their QString stays theirs to clear). Move-only; any
// thread, one at a time.
class MasterPassword
{
public:
    MasterPassword() = default;
    // Takes `utf8`, which the caller has checked to be well-formed UTF-8.
    explicit MasterPassword(crypto::SecretBytes utf8) : m_utf8(std::move(utf8)) {}
    MasterPassword(const QString& text); // NOLINT(google-explicit-constructor): QString callers stay as they are

    bool isEmpty() const { return m_utf8.isEmpty(); }
    // A second buffer for a flow that needs the password twice; the caller owns it.
    MasterPassword clone() const { return MasterPassword(m_utf8.clone()); }
    void wipe() { m_utf8.wipe(); }

    // Calls `use` with the password as UTF-16 text that exists for that call only: built just before it and
    // overwritten with zeros right after, also when `use` throws. `use` must not keep a copy.
    template <typename Use> decltype(auto) withText(Use&& use) const
    {
        const ScopedText text(m_utf8);
        return std::forward<Use>(use)(QStringView(text.value));
    }

private:
    struct ScopedText
    {
        explicit ScopedText(const crypto::SecretBytes& utf8);
        ~ScopedText();
        ScopedText(const ScopedText&) = delete;
        ScopedText& operator=(const ScopedText&) = delete;
        QString value;
    };

    crypto::SecretBytes m_utf8;
};

} // namespace tamrel::engine
