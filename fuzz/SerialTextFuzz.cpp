// The direct serial line's text frames, cut, parsed and processed as the link's threads do.
#include "fuzz/InboxFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orv::fuzz::FeedInbox(orv::lkSerial, data, size);
    return 0;
}
