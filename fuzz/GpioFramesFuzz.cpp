// The GPIO board's binary frames, cut, parsed and processed as the link's threads do.
#include "fuzz/InboxFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orv::fuzz::FeedInbox(orv::lkGpio, data, size);
    return 0;
}
