#pragma once

#include "crypto/PasswordGenerator.h"

#include <optional>

namespace tamrel::ui {

// The four character classes a password may draw from.
enum class CharacterClass { Upper, Lower, Digits, Symbols };

// `options` with `characterClass` turned `on`, or nothing when that would leave no class on: the last class
// that is on cannot be turned off. Pure.
std::optional<crypto::PasswordOptions> toggledClass(crypto::PasswordOptions options, CharacterClass characterClass,
                                                    bool on);

} // namespace tamrel::ui
