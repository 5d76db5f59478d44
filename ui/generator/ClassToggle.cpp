/*
 * Applies one class switch to a copy of the options and refuses a result with every class off.
 */
#include "ui/generator/ClassToggle.h"

namespace tamrel::ui {

std::optional<crypto::PasswordOptions> toggledClass(crypto::PasswordOptions options, CharacterClass characterClass,
                                                    bool on)
{
    switch (characterClass) {
    case CharacterClass::Upper:
        options.upper = on;
        break;
    case CharacterClass::Lower:
        options.lower = on;
        break;
    case CharacterClass::Digits:
        options.digits = on;
        break;
    case CharacterClass::Symbols:
        options.symbols = on;
        break;
    }
    // With digits alone on, switching digits off ends here; switching a class on cannot, since its
    // flag was just set.
    if (!options.upper && !options.lower && !options.digits && !options.symbols)
        return std::nullopt;
    return options;
}

} // namespace tamrel::ui
