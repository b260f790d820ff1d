/*
 * Tests asset lookup, MIME typing and Brotli decoding of the embedded page. A small table of
 * one-byte assets drives resolve_asset through many URI shapes, checking which path is served and
 * how many fallbacks came first. The real embedded table is checked for an index page. When the
 * build has Brotli, every item in it must also decompress.
 */
#include <gtest/gtest.h>

#if ORVANE_WITH_BROTLI
#include <brotli/encode.h>
#endif

#include "assets.h"

using namespace orvane;

namespace {

// The lookup tests never read asset content, so every item shares this single byte.
const unsigned char kBytes[] = {1};
const EmbeddedAsset kItems[] = {
    {"/index.html", kBytes, 1},       {"/assets/index-B0kT5V-C.js", kBytes, 1}, {"/docs.html", kBytes, 1},
    {"/guide/index.html", kBytes, 1}, {"/logo.png", kBytes, 1},
};
// The count comes from the array size, so adding an item needs no other change.
const AssetTable kTable{kItems, sizeof kItems / sizeof kItems[0]};

TEST(AssetLookup, FollowsFallbackChain) {
    struct Case {
        const char* uri;
        const char* served;
        std::size_t misses;
    };
    // misses is the number of entries resolve_asset records in fallbacks before it serves a path.
    // /docs ends at /docs.html after 1, /guide at /guide/index.html after 2, and an unmatched path
    // at /index.html after 3. The query and fragment cases, and the %6C case, expect the same
    // result as the plain path.
    for (const auto& c : {Case{"orvane://app/index.html", "/index.html", 0},
                          Case{"orvane://app/", "/index.html", 2},
                          Case{"orvane://app", "/index.html", 2},
                          Case{"orvane://app/assets/index-B0kT5V-C.js", "/assets/index-B0kT5V-C.js", 0},
                          Case{"orvane://app/docs", "/docs.html", 1},
                          Case{"orvane://app/guide", "/guide/index.html", 2},
                          Case{"orvane://app/guide/", "/guide/index.html", 2},
                          Case{"orvane://app/content", "/index.html", 3},
                          Case{"orvane://app/chat/42?x=1#/a", "/index.html", 3},
                          Case{"orvane://app/assets/missing.js", "/index.html", 3},
                          Case{"orvane://app/logo.png?v=2", "/logo.png", 0},
                          Case{"orvane://app/%6Cogo.png", "/logo.png", 0}}) {
        Resolved r = resolve_asset(kTable, c.uri);
        ASSERT_NE(r.asset, nullptr) << c.uri;
        EXPECT_STREQ(r.asset->path, c.served) << c.uri;
        EXPECT_EQ(r.fallbacks.size(), c.misses) << c.uri;
    }
}

// With no /index.html the fallback chain has nowhere to end, so the asset is null.
TEST(AssetLookup, NoIndexMeansNothing) {
    const EmbeddedAsset only[] = {{"/logo.png", kBytes, 1}};
    EXPECT_EQ(resolve_asset(AssetTable{only, 1}, "orvane://app/content").asset, nullptr);
}

// Case is ignored when matching the extension (.PNG), and a dot in a directory name does not make
// an extension.
TEST(AssetLookup, MimeTypes) {
    EXPECT_EQ(mime_type_for("/index.html"), "text/html");
    EXPECT_EQ(mime_type_for("/assets/index-B0kT5V-C.js"), "text/javascript");
    EXPECT_EQ(mime_type_for("/assets/index-CnV63wOS.css"), "text/css");
    EXPECT_EQ(mime_type_for("/logo.PNG"), "image/png");
    EXPECT_EQ(mime_type_for("/icon.svg"), "image/svg+xml");
    EXPECT_EQ(mime_type_for("/font.woff2"), "font/woff2");
    EXPECT_EQ(mime_type_for("/dir.v2/README"), "application/octet-stream");
}

#if ORVANE_WITH_BROTLI
TEST(AssetLookup, BrotliRoundTripAndCorruptData) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "页面 " + std::to_string(i) + "\n";
    // The buffer is sized to the encoder's worst case, and size is then updated to the real
    // compressed length.
    std::string packed(BrotliEncoderMaxCompressedSize(text.size()), '\0');
    size_t size = packed.size();
    ASSERT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                      reinterpret_cast<const uint8_t*>(text.data()), &size,
                                      reinterpret_cast<uint8_t*>(packed.data())));
    auto plain = brotli_decompress(reinterpret_cast<const unsigned char*>(packed.data()), size);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, text);
    // Half of the stream and four 0xff bytes must both fail rather than return partial text.
    EXPECT_FALSE(brotli_decompress(reinterpret_cast<const unsigned char*>(packed.data()), size / 2));
    const unsigned char junk[] = {0xff, 0xff, 0xff, 0xff};
    EXPECT_FALSE(brotli_decompress(junk, sizeof junk));
}

TEST(EmbeddedAssets, HoldAnIndexPageThatDecompresses) {
    AssetTable table = embedded_assets();
    const EmbeddedAsset* index = table.find("/index.html");
    ASSERT_NE(index, nullptr);
    auto html = brotli_decompress(index->data, index->size);
    ASSERT_TRUE(html);
    EXPECT_NE(html->find("<html"), std::string::npos);
    // Every embedded item must decompress, not only the index page.
    for (std::size_t i = 0; i < table.count; ++i)
        EXPECT_TRUE(brotli_decompress(table.items[i].data, table.items[i].size)) << table.items[i].path;
}
#else
// Built without a decoder (the Windows build): the generator on the build machine
// still put every file of the page in, compressed.
TEST(EmbeddedAssets, HoldTheWholePage) {
    AssetTable table = embedded_assets();
    const EmbeddedAsset* index = table.find("/index.html");
    ASSERT_NE(index, nullptr);
    // Without a decoder the test can only check that the index is non-empty and that at least
    // three files exist.
    EXPECT_GT(index->size, 0u);
    EXPECT_GE(table.count, 3u);
}
#endif

}  // namespace
