/*
 * Opens a watch stream whose lines are decoded as table events: the table decoder is paired with
 * the generic stream opener, and the other arguments are handed on unchanged.
 */
#include "Dorvane/watch/WatchStream.h"

#include "Dorvane/watch/WatchTable.h"

namespace dorvane::watch {

WatchBatches<TableWatchEvent> openTableWatchStream(std::shared_ptr<WatchClient> client, std::string path,
                                                   Query query, std::string accept,
                                                   const WatchStreamEnvironment& environment)
{
    return openWatchStream<TableWatchEvent>(std::move(client), std::move(path), std::move(query), std::move(accept),
                                            &TableWatchEvent::decodeLine, environment);
}

} // namespace dorvane::watch
