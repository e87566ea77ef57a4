#pragma once

// Shared pieces of the fuzz targets: a check that stops the run with a
// message, exact-size copies of the input (so that a read one byte past a
// delivery is caught, unlike inside a QByteArray with its terminator and
// spare capacity) and the split of one input into several deliveries.

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#define FUZZ_CHECK(condition, ...)                                                               \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "check failed at %s:%d: %s\n  ", __FILE__, __LINE__, #condition); \
            std::fprintf(stderr, __VA_ARGS__);                                                   \
            std::fprintf(stderr, "\n");                                                          \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)

namespace fuzz {

// One delivery in a heap block of exactly its size.
class Delivery
{
public:
    Delivery(const char *data, size_t size)
        : m_size(size)
        , m_data(new char[size ? size : 1])
    {
        if (size)
            std::copy(data, data + size, m_data.get());
    }
    const char *data() const { return m_data.get(); }
    int size() const { return static_cast<int>(m_size); }
    // A view without a terminating zero byte: the parser gets exactly the bytes.
    QByteArray bytes() const { return QByteArray::fromRawData(m_data.get(), static_cast<int>(m_size)); }

private:
    size_t m_size;
    std::unique_ptr<char[]> m_data;
};

// The input cut into up to eight deliveries. The number of cuts and their
// positions come from the end of the input, so a plain message as a seed is a
// single delivery of (nearly) all of its bytes.
inline std::vector<Delivery> splitIntoDeliveries(FuzzedDataProvider &provider)
{
    const int cuts = provider.ConsumeIntegralInRange<int>(0, 7);
    std::vector<size_t> positions;
    for (int i = 0; i < cuts; ++i)
        positions.push_back(provider.ConsumeIntegral<uint16_t>());
    const std::vector<char> stream = provider.ConsumeRemainingBytes<char>();
    std::vector<Delivery> deliveries;
    size_t start = 0;
    for (size_t position : positions) {
        const size_t end = std::min(stream.size(), start + position % (stream.size() + 1));
        deliveries.emplace_back(stream.data() + start, end - start);
        start = end;
    }
    deliveries.emplace_back(stream.data() + start, stream.size() - start);
    return deliveries;
}

} // namespace fuzz
