#pragma once

#include <array>
#include <cstddef>
#include <vector>

// A flight profile: `Columns` parallel columns of doubles with room for
// kCapacity entries each. The plots draw the columns in place, so each column
// is one contiguous block that never moves.
template <int Columns>
class ProfileArray
{
public:
    static constexpr int kCapacity = 40000;

    enum class Append {
        Stored,   // the entry was appended
        FullNow,  // refused: the array has just run out of room (report this once)
        Full,     // refused again; already reported
    };

    ProfileArray() : m_values(static_cast<std::size_t>(Columns) * kCapacity, 0.0) {}

    int count() const { return m_count; }
    bool isFull() const { return m_count >= kCapacity; }

    const double *column(int c) const { return m_values.data() + static_cast<std::size_t>(c) * kCapacity; }
    double *column(int c) { return m_values.data() + static_cast<std::size_t>(c) * kCapacity; }
    double at(int c, int index) const { return column(c)[index]; }
    void set(int c, int index, double value) { column(c)[index] = value; }

    // Appends one entry; refuses once the array is full, so the profile of an
    // over-long flight stops growing instead of writing past its end.
    Append append(const std::array<double, Columns> &entry)
    {
        if (m_count >= kCapacity) {
            if (m_fullReported)
                return Append::Full;
            m_fullReported = true;
            return Append::FullNow;
        }
        for (int c = 0; c < Columns; ++c)
            column(c)[m_count] = entry[static_cast<std::size_t>(c)];
        ++m_count;
        return Append::Stored;
    }

    // Entry 0 of a profile that starts with a surface point.
    void setFirst(const std::array<double, Columns> &entry)
    {
        for (int c = 0; c < Columns; ++c)
            column(c)[0] = entry[static_cast<std::size_t>(c)];
        if (m_count == 0)
            m_count = 1;
    }

private:
    std::vector<double> m_values;
    int m_count = 0;
    bool m_fullReported = false;
};
