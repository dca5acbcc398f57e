// Pictures are what decodes in full: PNG and JPEG (baseline and progressive) give their pixel size;
// cut, flipped, foreign or empty bytes give no picture.

#include <gtest/gtest.h>

#include <string_view>

#include "Picture/PictureDecode.h"
#include "Support/Encode.h"

namespace qel::widgets {
namespace {

// decodePicture receives nothing but bytes, so the media type has to come from the content. The
// result keeps the encoded file, not its pixels, which is why the bytes must equal the input.
TEST(PictureDecodeTest, PngAndJpegGiveTheirSizeAndKeepTheirBytes) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        std::string_view mediaType;
        std::int64_t width, height;
    };
    const Case cases[] = {
        {"png", test::encodePng(5, 3), ui::Picture::png, 5, 3},
        {"png with an unknown ancillary chunk", test::paddedPng(test::encodePng(2, 2), 100), ui::Picture::png, 2, 2},
        {"baseline jpeg", test::encodeJpeg(17, 9, false), ui::Picture::jpeg, 17, 9},
        {"progressive jpeg", test::encodeJpeg(8, 20, true), ui::Picture::jpeg, 8, 20},
    };
    for (const Case& c : cases) {
        const auto picture = decodePicture(c.bytes);
        ASSERT_TRUE(picture) << c.name;
        EXPECT_EQ(picture->mediaType, c.mediaType) << c.name;
        EXPECT_EQ(picture->pixelWidth, c.width) << c.name;
        EXPECT_EQ(picture->pixelHeight, c.height) << c.name;
        ASSERT_TRUE(picture->bytes) << c.name;
        EXPECT_EQ(*picture->bytes, c.bytes) << c.name;
    }
}

// A readable header is not enough: a file that starts well but breaks off or fails its checksum
// must be refused as a whole.
TEST(PictureDecodeTest, BytesThatDoNotDecodeToTheEndAreNoPicture) {
    const auto png = test::encodePng(6, 6);
    const auto jpeg = test::encodeJpeg(16, 16, false);
    // Takes its vector by value, so the originals stay intact for the other cases. The length must
    // not exceed the size, since resize would then append zeros.
    const auto cut = [](std::vector<unsigned char> b, std::size_t keep) {
        b.resize(keep);
        return b;
    };
    auto flipped = png;
    const std::string_view text(reinterpret_cast<const char*>(png.data()), png.size());
    // Four bytes of chunk name and two of zlib header are skipped, so the flipped byte lies in the
    // compressed data.
    flipped[text.find("IDAT") + 6] ^= 0xFF;  // the image data's checksum no longer matches
    // Cutting 20 bytes removes the 12-byte IEND chunk, the image data's 4-byte checksum and the
    // last 4 data bytes.
    const std::pair<const char*, std::vector<unsigned char>> cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"png signature only", cut(png, 8)},
        {"png cut in its data", cut(png, png.size() - 20)},
        {"png with a flipped data byte", flipped},
        {"jpeg start only", cut(jpeg, 3)},
        {"jpeg cut in its scan", cut(jpeg, jpeg.size() / 2)},
        {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}},
    };
    for (const auto& [name, bytes] : cases) EXPECT_FALSE(decodePicture(bytes)) << name;
}

}  // namespace
}  // namespace qel::widgets
