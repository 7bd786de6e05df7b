#pragma once

#include <cstddef>
#include <vector>

namespace bench {

// Durations (or any figures) collected by a benchmark, summarised by rank.
class Samples
{
public:
    void add(double value) { m_values.push_back(value); }
    void reserve(std::size_t n) { m_values.reserve(n); }
    std::size_t count() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }

    // Nearest-rank percentile, p from 0 to 100; 0 when empty.
    double percentile(double p) const;
    double median() const { return percentile(50); }
    double max() const;
    double sum() const;

private:
    std::vector<double> m_values;
};

} // namespace bench
