// The kitty image, read back chunk by chunk: the keys, the chunk sizes and flags, and the
// RGB of every pixel.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "platform/monitor/terminal/kitty_image.h"
#include "tests/monitor/frames.h"

namespace {

// Encodes test frames as kitty graphics and undoes each layer to see whether the pixels survive.
// Split cuts the text into escape sequences, keeps each one's keys and has DecodeBase64 append its
// payload to one shared vector. Inflate runs once on that vector, since the payloads together form
// a single zlib stream. The triples are then held against the frame's DAC colours, while deletion
// is compared byte for byte.
int Base64Value(char C) {
  const std::string Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const size_t At = Alphabet.find(C);
  return At == std::string::npos ? -1 : static_cast<int>(At);
}

bool DecodeBase64(const std::string& Text, std::vector<uint8_t>& Out) {
  // Payloads are decoded one at a time, so each must fill whole groups of four by itself. An empty
  // one passes and adds nothing.
  if (Text.size() % 4 != 0) return false;
  for (size_t I = 0; I < Text.size(); I += 4) {
    int V[4];
    int Padding = 0;
    for (int K = 0; K < 4; ++K) {
      V[K] = Text[I + K] == '=' ? (++Padding, 0) : Base64Value(Text[I + K]);
      if (V[K] < 0) return false;
    }
    // "TWE=" has the values 19, 22, 4 and 0, which make 0x4D6100. With one padding sign the bytes
    // 0x4D and 0x61 are kept and the last is dropped.
    const uint32_t Word = uint32_t(V[0]) << 18 | uint32_t(V[1]) << 12 | uint32_t(V[2]) << 6 | uint32_t(V[3]);
    Out.push_back(uint8_t(Word >> 16));
    if (Padding < 2) Out.push_back(uint8_t(Word >> 8));
    if (Padding < 1) Out.push_back(uint8_t(Word));
  }
  return true;
}

struct Chunks {
  std::vector<std::string> Keys;
  std::vector<uint8_t> Rgb;  // deflated, as sent
  std::string Error;
};

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& Packed, size_t Size) {
  // The spare byte lets a stream one byte too long come back with its real length. Longer ones
  // fail in uncompress and return empty, so the caller's size check catches both.
  std::vector<uint8_t> Out(Size + 1);
  uLongf Length = static_cast<uLongf>(Out.size());
  if (uncompress(Out.data(), &Length, Packed.data(), static_cast<uLong>(Packed.size())) != Z_OK) return {};
  Out.resize(Length);
  return Out;
}

Chunks Split(const std::string& Text) {
  Chunks C;
  size_t I = 0;
  while (I < Text.size()) {
    if (Text.compare(I, 3, "\033_G") != 0) {
      C.Error = "a chunk does not start with APC G";
      return C;
    }
    const size_t End = Text.find("\033\\", I);
    const size_t Semicolon = Text.find(';', I);
    // npos is the largest size_t, so this also catches a missing semicolon, or one that belongs to
    // a later chunk.
    if (End == std::string::npos || Semicolon > End) {
      C.Error = "a chunk without keys and payload";
      return C;
    }
    C.Keys.push_back(Text.substr(I + 3, Semicolon - I - 3));
    const std::string Payload = Text.substr(Semicolon + 1, End - Semicolon - 1);
    if (Payload.size() > 4096 || !DecodeBase64(Payload, C.Rgb)) C.Error = "a payload over 4096 or not base64";
    I = End + 2;
  }
  return C;
}

TEST(KittyImage, SendsEveryPixelDeflatedInTheDacColoursOfItsNearestFramePixel) {
  const ImageSize Sizes[] = {{320, 240}, {640, 480}, {200, 150}, {1, 1}, {1024, 768}};
  for (const TestFrame& F : TestFrames())
    for (const ImageSize Size : Sizes) {
      SCOPED_TRACE(std::string(F.Name) + " at " + std::to_string(Size.Width) + "x" + std::to_string(Size.Height));
      ByteBuffer Out{};
      ASSERT_TRUE(EncodeKitty(F.Pixels.data(), F.Dac.data(), Size, 7, Out));
      const Chunks C = Split(std::string(Out.Bytes, Out.Length));
      Release(Out);
      ASSERT_EQ(C.Error, "");
      ASSERT_FALSE(C.Keys.empty());
      EXPECT_EQ(C.Keys[0], "a=T,f=24,o=z,s=" + std::to_string(Size.Width) + ",v=" + std::to_string(Size.Height) +
                               ",i=7,C=1," + (C.Keys.size() > 1 ? "m=1" : "m=0") + ",q=2");
      for (size_t K = 1; K < C.Keys.size(); ++K)
        EXPECT_EQ(C.Keys[K], K + 1 < C.Keys.size() ? "m=1,q=2" : "m=0,q=2") << "chunk " << K;
      const std::vector<uint8_t> Rgb = Inflate(C.Rgb, size_t(Size.Width) * Size.Height * 3);
      ASSERT_EQ(Rgb.size(), size_t(Size.Width) * Size.Height * 3);
      // Mismatches are counted so that a bad image gives one failure, not up to 786432 at
      // 1024x768.
      int Wrong = 0;
      for (int Y = 0; Y < Size.Height; ++Y)
        for (int X = 0; X < Size.Width; ++X) {
          const DacEntry& E = F.Dac[F.Pixels[FrameRow(Y, Size.Height) * 320 + FrameColumn(X, Size.Width)]];
          const uint8_t* Seen = &Rgb[(size_t(Y) * Size.Width + X) * 3];
          Wrong += Seen[0] != DacTo8Bit(E.Red) || Seen[1] != DacTo8Bit(E.Green) || Seen[2] != DacTo8Bit(E.Blue);
        }
      EXPECT_EQ(Wrong, 0);
    }
}

TEST(KittyImage, DeletionTakesTheImageAndItsPixelsWithoutAnAnswer) {
  ByteBuffer Out{};
  ASSERT_TRUE(DeleteKitty(7, Out));
  EXPECT_EQ(std::string(Out.Bytes, Out.Length), "\033_Ga=d,d=I,i=7,q=2\033\\");
  Release(Out);
}

}  // namespace
