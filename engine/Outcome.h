#pragma once

#include "engine/EngineError.h"

#include <utility>
#include <variant>

namespace tamrel::engine {

// The answer of an engine operation that gives a value: the value, or why there is none.
template <typename T> class Outcome
{
public:
    // Failed: the answer of an operation that never got as far as saying why (and what waiting needs).
    Outcome() : m_held(std::in_place_index<1>, EngineError::Failed) {}
    Outcome(T value) : m_held(std::in_place_index<0>, std::move(value)) {}
    Outcome(EngineError error) : m_held(std::in_place_index<1>, error) {}

    bool ok() const { return m_held.index() == 0; }
    // Only when ok().
    const T& value() const { return std::get<0>(m_held); }
    T& value() { return std::get<0>(m_held); }
    // Only when not ok().
    EngineError error() const { return std::get<1>(m_held); }

private:
    std::variant<T, EngineError> m_held;
};

} // namespace tamrel::engine
