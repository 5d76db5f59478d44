#pragma once

#include <QString>

namespace tamrel::engine {

// Something the status tells the next screen about how the session ended.
enum class StatusNotice {
    SignedOut, // the server ended this device's session
};

// "signed_out": the word the status's JSON carries.
QString toWord(StatusNotice notice);

} // namespace tamrel::engine
