#pragma once

#include <QString>

namespace tamrel::exchange {

// Why a file could not be read or an import could not go on: `key` is the system's own word ("csv_bad_quote",
// "wrong_password", …) that the command line prints and a screen would translate; `message` says the same
// in English with the place in the file. Never holds a value of an entry.
struct ImportError
{
    QString key;
    QString message;
};

} // namespace tamrel::exchange
