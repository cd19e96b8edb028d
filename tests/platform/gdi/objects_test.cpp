// Object lifetimes: selection, deletion, stock objects, GetObject and the
// bitmap constructors.
#include "gdi_fixture.h"

namespace gdi_test {
namespace {

TEST(Lifetime, SelectObjectAndDeleteRules) {
    HDC a = CreateCompatibleDC(0);
    HDC b = CreateCompatibleDC(a);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    HBITMAP bm = colour_bitmap(2, 2, Pixels(4, K));

    // SelectObject returns what it displaces. The handle is kept because putting it back is how a
    // DC lets go of its bitmap.
    HGDIOBJ default_bitmap = SelectObject(a, bm);
    EXPECT_NE(default_bitmap, 0);
    // The refusal must leave b as it was, which the default bitmap returned from b further down
    // confirms.
    EXPECT_EQ(SelectObject(b, bm), 0) << "a bitmap is selected in one DC at a time";
    EXPECT_EQ(SelectObject(a, bm), bm) << "selecting it again where it is returns it";
    EXPECT_FALSE(DeleteObject(bm)) << "a selected bitmap cannot be deleted";

    // The default bitmap is 1 x 1 monochrome and shared by every new DC.
    BITMAP info{};
    // GetObject returns the number of bytes it wrote, so a full structure means success.
    EXPECT_EQ(GetObject(default_bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 1);
    EXPECT_EQ(info.bmHeight, 1);
    EXPECT_EQ(info.bmBitsPixel, 1);
    // The default bitmap is exempt from the rule of one DC at a time, since new DCs all start out
    // with it.
    EXPECT_EQ(SelectObject(b, default_bitmap), default_bitmap);

    // DeleteDC lets the bitmap go without deleting it.
    EXPECT_TRUE(DeleteDC(a));
    EXPECT_FALSE(DeleteDC(a));
    // Deleting a has released bm, so b may take it now where it was refused before.
    EXPECT_NE(SelectObject(b, bm), 0);
    // The bitmap has to come out of b again before the delete below can succeed.
    EXPECT_EQ(SelectObject(b, default_bitmap), bm);
    EXPECT_TRUE(DeleteObject(bm));
    EXPECT_FALSE(DeleteObject(bm));
    // The old handle must no longer resolve, and b keeps its default bitmap.
    EXPECT_EQ(SelectObject(b, bm), 0) << "a deleted bitmap is gone";

    // Brushes and pens may be selected in several DCs; deleting waits for all.
    HDC c = CreateCompatibleDC(0);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HGDIOBJ b_old = SelectObject(b, brush);
    HGDIOBJ c_old = SelectObject(c, brush);
    // A new memory DC starts with the white stock brush.
    EXPECT_EQ(b_old, GetStockObject(WHITE_BRUSH));
    EXPECT_NE(c_old, 0);
    SelectObject(b, b_old);
    // c still holds the brush, so one release out of two is not enough.
    EXPECT_FALSE(DeleteObject(brush));
    SelectObject(c, c_old);
    EXPECT_TRUE(DeleteObject(brush));

    // A handle of another kind is neither.
    HGDIOBJ pen = GetStockObject(BLACK_PEN);
    EXPECT_EQ(SelectObject(b, c), 0) << "a DC is no object to select";
    EXPECT_FALSE(DeleteObject(c)) << "nor one to delete";
    EXPECT_EQ(GetObject(c, sizeof info, &info), 0);
    // The checks go both ways: a pen handle in the DC argument is refused like a DC in the object
    // argument.
    EXPECT_EQ(SelectObject(static_cast<HDC>(pen), GetStockObject(WHITE_BRUSH)), 0) << "a pen is no DC";
    EXPECT_FALSE(DeleteDC(static_cast<HDC>(pen)));

    EXPECT_TRUE(DeleteDC(b));
    EXPECT_TRUE(DeleteDC(c));
    // Only 0 or a real DC will do as the model; an unknown handle is not treated as 0.
    EXPECT_EQ(CreateCompatibleDC(12345), 0) << "not a DC";
    EXPECT_EQ(SelectObject(12345, GetStockObject(BLACK_PEN)), 0);
}

TEST(Lifetime, StockObjectsSurviveDeleteObject) {
    for (int index : {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN,
                      BLACK_PEN, NULL_PEN, SYSTEM_FONT}) {
        HGDIOBJ h = GetStockObject(index);
        ASSERT_NE(h, 0) << index;
        EXPECT_EQ(GetStockObject(index), h) << index;
        // DeleteObject reports success for a stock object yet leaves it alone, so code that
        // deletes whatever it was handed does no harm.
        EXPECT_TRUE(DeleteObject(h)) << index;
        EXPECT_EQ(GetStockObject(index), h) << index;
        // Still usable.
        HDC dc = CreateCompatibleDC(0);
        // A non-zero result shows that the object is still accepted after the delete, for brushes,
        // pens and the font alike.
        HGDIOBJ old = SelectObject(dc, h);
        EXPECT_NE(old, 0) << index;
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    // 9 is a gap in the numbering, between NULL_PEN at 8 and the first font at 10.
    EXPECT_EQ(GetStockObject(9), 0);
    EXPECT_EQ(GetStockObject(-1), 0);
}

TEST(Lifetime, ScreenDcsAreUsersToRelease) {
    HDC dc = platform::gdi::create_screen_dc({0, 0}, platform::Region({0, 0, 8, 8}));
    // Each kind of DC has its own way out: DeleteDC refuses a screen DC, and delete_screen_dc
    // below refuses a memory DC. The refused call leaves the DC alive for the right one.
    EXPECT_FALSE(DeleteDC(dc));
    HBITMAP bm = colour_bitmap(1, 1, {K});
    EXPECT_EQ(SelectObject(dc, bm), 0) << "bitmaps go into memory DCs only";
    EXPECT_TRUE(platform::gdi::delete_screen_dc(dc));
    HDC memory = CreateCompatibleDC(0);
    EXPECT_FALSE(platform::gdi::delete_screen_dc(memory));
    DeleteDC(memory);
    DeleteObject(bm);
}

TEST(Bitmaps, GetObjectDescribesFormat) {
    // Mono rows are rounded up to 16 bits, so 17 pixels need two words or 4 bytes, one pixel more
    // than a single word holds. At 32 bits, 5 pixels take 20 bytes with no padding.
    struct Case {
        HBITMAP h;
        int width, height, width_bytes, bits;
    } cases[] = {
        {CreateBitmap(17, 3, 1, 1, nullptr), 17, 3, 4, 1},
        {CreateBitmap(5, 2, 1, 32, nullptr), 5, 2, 20, 32},
    };
    for (const Case& c : cases) {
        BITMAP bm{};
        ASSERT_NE(c.h, 0);
        EXPECT_EQ(GetObject(c.h, sizeof bm, &bm), static_cast<int>(sizeof bm));
        EXPECT_EQ(bm.bmWidth, c.width);
        EXPECT_EQ(bm.bmHeight, c.height);
        EXPECT_EQ(bm.bmWidthBytes, c.width_bytes);
        EXPECT_EQ(bm.bmPlanes, 1);
        EXPECT_EQ(bm.bmBitsPixel, c.bits);
        // The count returned is the number of bytes copied, so it is 4 here and not the size of
        // the structure.
        EXPECT_EQ(GetObject(c.h, 4, &bm), 4) << "a short buffer takes what fits";
        DeleteObject(c.h);
        EXPECT_EQ(GetObject(c.h, sizeof bm, &bm), 0);
    }
    BITMAP bm{};
    // A live handle that is no bitmap gives 0, the same answer as a deleted one.
    EXPECT_EQ(GetObject(GetStockObject(BLACK_BRUSH), sizeof bm, &bm), 0);
}

TEST(Bitmaps, ConstructorsRefuseBadFormatsAndSizes) {
    EXPECT_EQ(CreateBitmap(0, 4, 1, 1, nullptr), 0);
    // A negative height is an error here, unlike in a DIB, where it gives the row order.
    EXPECT_EQ(CreateBitmap(4, -1, 1, 32, nullptr), 0);
    EXPECT_EQ(CreateBitmap(4, 4, 1, 8, nullptr), 0);
    EXPECT_EQ(CreateBitmap(4, 4, 3, 1, nullptr), 0);
    EXPECT_EQ(CreateBitmap(40000, 1, 1, 1, nullptr), 0);
    // At 4 bytes a pixel this would be 3.6 billion bytes, more than a signed 32-bit size can hold.
    EXPECT_EQ(CreateBitmap(30000, 30000, 1, 32, nullptr), 0);

    // Compatible with a fresh memory DC means monochrome; with the screen, colour.
    HDC memory = CreateCompatibleDC(0);
    // The region is empty because nothing is drawn; the DC only serves as a model for the format.
    HDC screen_dc = platform::gdi::create_screen_dc({0, 0}, platform::Region{});
    HBITMAP mono = CreateCompatibleBitmap(memory, 3, 3);
    HBITMAP colour = CreateCompatibleBitmap(screen_dc, 3, 3);
    EXPECT_TRUE(platform::gdi_object<platform::Bitmap>(mono)->mono);
    EXPECT_FALSE(platform::gdi_object<platform::Bitmap>(colour)->mono);
    // The format follows the bitmap selected at the time, so the same DC that gave a mono bitmap
    // now gives a colour one.
    SelectObject(memory, colour);
    HBITMAP like_colour = CreateCompatibleBitmap(memory, 3, 3);
    EXPECT_FALSE(platform::gdi_object<platform::Bitmap>(like_colour)->mono);
    EXPECT_EQ(CreateCompatibleBitmap(999, 3, 3), 0);
    // This frees the colour bitmap from its DC; without it the delete at the end would be refused.
    DeleteDC(memory);
    platform::gdi::delete_screen_dc(screen_dc);
    for (HBITMAP h : {mono, colour, like_colour}) EXPECT_TRUE(DeleteObject(h));
}

TEST(Bitmaps, CreateBitmapReadsWordAlignedMonoRowsAndColourPixels) {
    // 0xA0 starts with bits 101 and 0x40 with 010, top row first. The 0xFF bytes are padding: a
    // reader that stepped one byte per row would take the first of them for the second row and
    // show three white pixels.
    const uint8_t mono_bits[] = {0xA0, 0xFF, 0x40, 0xFF};  // 3 wide: rows padded to 16 bits
    HBITMAP mono = CreateBitmap(3, 2, 1, 1, mono_bits);
    EXPECT_PIXELS(pixels_of(mono), (Pixels{W, K, W, K, W, K}), 3);
    HBITMAP colour = colour_bitmap(2, 1, {0x123456, 0xABCDEF});
    EXPECT_PIXELS(pixels_of(colour), (Pixels{0x123456, 0xABCDEF}), 2);
    DeleteObject(mono);
    DeleteObject(colour);
}

TEST(Bitmaps, NoBrushHandleLooksLikeASystemColour) {
    for (int i = 0; i < 64; ++i) {
        HBRUSH h = CreateSolidBrush(RGB(i, 0, 0));
        // FillRect takes either a handle or a system colour index plus one in the same argument,
        // so a brush with a handle as low as COLOR_BTNHIGHLIGHT + 1 would be painted in the wrong
        // colour.
        EXPECT_GT(h, COLOR_BTNHIGHLIGHT + 1);
        DeleteObject(h);
    }
}

}  // namespace
}  // namespace gdi_test
