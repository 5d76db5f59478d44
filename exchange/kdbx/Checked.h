#pragma once

#include "exchange/kdbx/KdbxError.h"

#include <utility>
#include <variant>

namespace tamrel::exchange::kdbx {

// What reading a database, or one step of it, gives: the value, or the refusal that ends the read.
template <typename T> class Checked
{
public:
    Checked(T value) : m_held(std::in_place_index<0>, std::move(value)) {}
    Checked(KdbxError error) : m_held(std::in_place_index<1>, error) {}

    bool ok() const { return m_held.index() == 0; }
    const T& value() const { return std::get<0>(m_held); }
    T& value() { return std::get<0>(m_held); }
    KdbxError error() const { return std::get<1>(m_held); }

private:
    std::variant<T, KdbxError> m_held;
};

} // namespace tamrel::exchange::kdbx
