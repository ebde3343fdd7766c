#include "Common/JsonReader.h"

#include <algorithm>

simdjson::error_code ThreadJsonReader(size_t size, simdjson::ondemand::parser*& reader)
{
    thread_local simdjson::ondemand::parser parser;
    reader = &parser;
    if (size <= parser.capacity() && parser.max_depth() == kJsonReaderMaxDepth)
        return simdjson::SUCCESS;
    return parser.allocate(std::max(size, parser.capacity()), kJsonReaderMaxDepth);
}
