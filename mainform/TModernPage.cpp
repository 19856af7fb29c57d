#include "mainform/TModernPage.h"

#include "mainform/TClassicPage.h"

// Until the modern page is written, a modern run gets the classic page.
void build_modern_page(const TFolderFacts& folder, const TSiteSettings& settings, TPageOut* out)
{
    build_classic_page(folder, settings, out);
}
