#pragma once
// The document record of a build: every surface through the store's tiles, every payload
// through its blobs.

#include "format/content_store.hpp"
#include "format/manifest_m.hpp"

namespace format {

DocM document_to_record(const doc::Document &document, ContentStore &store);
ChannelM channel_to_record(const doc::Channel &channel, ContentStore &store);

} // namespace format
