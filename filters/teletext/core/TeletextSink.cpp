/*
 * Copies records into a store view, rows[i] going to indexes[i].
 */
#include "TeletextSink.h"

namespace tvx::ttx {

void WriteRowsToView(TeletextStoreView& view, const TeletextRowRecord* rows, const int64_t* indexes, int count)
{
    for (int i = 0; i < count; ++i)
        view.Put(indexes[i], rows[i]);
}

} // namespace tvx::ttx
