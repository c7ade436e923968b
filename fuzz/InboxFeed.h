#pragma once
// Feeds fuzz input to a link's receive side the way the reader and parser
// threads do: in reads of a size the input's first byte chooses, each read
// followed by a parse and the processor's drain, then everything the main
// thread takes out of it.
#include "link/LinkInbox.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orv::fuzz {

inline void FeedInbox(int linkKind, const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const size_t chunk = 1 + data[0];
    ++data;
    --size;
    // One inbox for every input, emptied first: making one costs more than the parse.
    static TLinkInbox inbox;
    inbox.Clear();
    while (size > 0) {
        const size_t n = size < chunk ? size : chunk;
        if (IsGpioKind(linkKind)) {
            // The reader starts afresh rather than overflow its buffer.
            if (inbox.GpioCountLocked() + n >= kGpioRxBufferSize + 1)
                inbox.GpioDiscardLocked();
            else {
                std::copy_n(data, n, inbox.GpioTailLocked());
                inbox.GpioAddedLocked(n);
            }
        } else {
            inbox.AppendTextLocked(std::string_view(reinterpret_cast<const char*>(data), n));
        }
        data += n;
        size -= n;
        TLinkInbox::TParseOutput out;
        inbox.ParseLocked(linkKind, out);
        inbox.ProcessLocked();
        for (int channel = 1; channel <= 2; ++channel)
            while (inbox.PopCan(channel)) {
            }
        uint8_t bytes[256];
        for (int channel = 1; channel <= 4; ++channel)
            while (inbox.ReadChannel(bytes, sizeof bytes, channel) > 0) {
            }
        (void)inbox.DipBytes();
        (void)inbox.GpioStatus(1);
        (void)inbox.GpioStatus(2);
    }
}

} // namespace orv::fuzz
