// Skin files are user-replaceable: any bytes must parse without reading past
// the data, and every image and region the reader keeps must be usable.
#include "SkinFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSkinFile skin;
    ReadSkinData(skin, data, size);
    volatile uint32_t sink = 0;
    for (int i = 0; i < skin.GetPanelCount(); ++i) {
        const CSkinPanel* p = skin.GetPanel(i);
        for (int j = 0; j < p->GetItemCount(); ++j) {
            const CSkinItem* item = p->GetItem(j);
            if (const CSkinBitmap* b = item->GetBitmap()) {
                for (int y = 0; y < b->GetHeight(); y += 7)
                    for (int x = 0; x < b->GetWidth(); x += 7)
                        sink = sink + b->GetPixel(x, y);
                sink = sink + b->GetPixel(b->GetWidth() - 1, b->GetHeight() - 1);
            }
            if (const CSkinRegion* r = item->GetRegion())
                sink = sink + r->Contains(1, 1);
            sink = sink + item->GetValue(item->GetValueCount());
        }
    }
    return 0;
}
