// The data server's reply, as a server (or anything on the way) may send it,
// in any cut into deliveries and with limits of any size: the reader ends in
// a verdict once the connection closes, never counts more body than its
// limit, and gives the same verdict whether the bytes come whole or cut.
#include "fuzz_support.h"

#include "flight/http_reply.h"

namespace {

HttpReplyReader::State readAll(const std::vector<fuzz::Delivery> &deliveries, HttpReplyReader &reader)
{
    for (const fuzz::Delivery &d : deliveries) {
        if (reader.feed(d.data(), d.size()) != HttpReplyReader::State::Reading)
            break;
    }
    return reader.closed();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const int headerLimit = provider.ConsumeIntegralInRange<int>(1, 4096);
    const int bodyLimit = provider.ConsumeIntegralInRange<int>(0, 4096);
    const std::vector<fuzz::Delivery> deliveries = fuzz::splitIntoDeliveries(provider);

    HttpReplyReader cut(headerLimit, bodyLimit);
    const HttpReplyReader::State state = readAll(deliveries, cut);
    FUZZ_CHECK(state != HttpReplyReader::State::Reading, "no verdict after the close");
    FUZZ_CHECK(cut.bodyBytes() <= bodyLimit, "%lld body bytes over a limit of %d", cut.bodyBytes(), bodyLimit);
    FUZZ_CHECK((state == HttpReplyReader::State::Failed) == !cut.error().isEmpty(), "error text and verdict differ");
    if (state == HttpReplyReader::State::Complete)
        FUZZ_CHECK(cut.status() >= 200 && cut.status() <= 999, "complete with status %d", cut.status());

    QByteArray whole;
    for (const fuzz::Delivery &d : deliveries)
        whole += d.bytes();
    HttpReplyReader once(headerLimit, bodyLimit);
    once.feed(whole);
    once.closed();
    FUZZ_CHECK(once.state() == state && once.status() == cut.status() && once.error() == cut.error(),
               "whole: %d %d '%s', cut: %d %d '%s'", int(once.state()), once.status(), once.error().constData(),
               int(state), cut.status(), cut.error().constData());
    return 0;
}
