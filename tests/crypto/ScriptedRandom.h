#pragma once

#include "crypto/RandomIndex.h"

#include <QList>

#include <memory>
#include <stdexcept>
#include <utility>

namespace tamrel::crypto::testing {

// A random source that plays back fixed values, so a test can name every draw an algorithm makes.
// Running out of values throws: a test that draws more than it scripted fails loudly.
class ScriptedRandom
{
public:
    explicit ScriptedRandom(QList<quint32> values) : m_state(std::make_shared<State>(State{std::move(values), 0})) {}

    RandomSource source() const
    {
        return [state = m_state] {
            if (state->next >= state->values.size())
                throw std::out_of_range("scripted random source exhausted");
            return state->values.at(state->next++);
        };
    }
    qsizetype drawn() const { return m_state->next; }

private:
    struct State
    {
        QList<quint32> values;
        qsizetype next;
    };
    std::shared_ptr<State> m_state;
};

// 0, 1, 2, ...: draw k from a set of size n picks index k mod n.
inline RandomSource countingSource()
{
    return [next = quint32(0)]() mutable {
        return next++;
    };
}

} // namespace tamrel::crypto::testing
