#pragma once

// A BUFR message read back with ecCodes, the decoder the meteorological
// services use: arrays of every occurrence of a key.

#include <eccodes.h>

#include <QByteArray>
#include <string>
#include <vector>

struct DecodedBufr
{
    codes_handle *h = nullptr;
    explicit DecodedBufr(const QByteArray &message)
    {
        h = codes_handle_new_from_message_copy(nullptr, message.constData(), static_cast<size_t>(message.size()));
        if (h)
            codes_set_long(h, "unpack", 1);
    }
    explicit DecodedBufr(const std::string &path)
    {
        FILE *f = std::fopen(path.c_str(), "rb");
        int err = 0;
        if (f) {
            h = codes_handle_new_from_file(nullptr, f, PRODUCT_BUFR, &err);
            std::fclose(f);
        }
        if (h)
            codes_set_long(h, "unpack", 1);
    }
    ~DecodedBufr()
    {
        if (h)
            codes_handle_delete(h);
    }
    DecodedBufr(const DecodedBufr &) = delete;
    DecodedBufr &operator=(const DecodedBufr &) = delete;

    std::vector<double> doubles(const char *key) const
    {
        size_t n = 0;
        if (!h || codes_get_size(h, key, &n) != 0)
            return {};
        std::vector<double> v(n);
        if (codes_get_double_array(h, key, v.data(), &n) != 0)
            return {};
        v.resize(n);
        return v;
    }
    std::vector<long> longs(const char *key) const
    {
        size_t n = 0;
        if (!h || codes_get_size(h, key, &n) != 0)
            return {};
        std::vector<long> v(n);
        if (codes_get_long_array(h, key, v.data(), &n) != 0)
            return {};
        v.resize(n);
        return v;
    }
    long number(const char *key) const
    {
        long v = -1;
        if (h)
            codes_get_long(h, key, &v);
        return v;
    }
};
