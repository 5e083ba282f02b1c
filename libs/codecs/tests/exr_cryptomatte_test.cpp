#include "codecs/exr_cryptomatte.hpp"

#include "exr_memory_out.hpp"
#include "support/expected_matchers.hpp"
#include "support/hostile_json.hpp"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStringAttribute.h>

#include <cstring>
#include <gtest/gtest.h>

namespace codecs {
namespace {

using testing_support::HasValue;

using MemoryOut = testing::ExrMemoryOut;

std::vector<std::uint8_t>
write_file(const std::vector<std::string> &channels,
           const std::vector<std::pair<std::string, std::string>> &attrs) {
  Imf::Header h(2, 1);
  for (const auto &c : channels)
    h.channels().insert(c, Imf::Channel(Imf::FLOAT));
  for (const auto &[k, v] : attrs)
    h.insert(k, Imf::StringAttribute(v));
  std::vector<float> px(2, 0.0f);
  MemoryOut out;
  {
    Imf::OutputFile file(out, h);
    Imf::FrameBuffer frame;
    for (const auto &c : channels)
      frame.insert(c, Imf::Slice(Imf::FLOAT, reinterpret_cast<char *>(px.data()), sizeof(float),
                                 2 * sizeof(float)));
    file.setFrameBuffer(frame);
    file.writePixels(1);
  }
  return out.bytes;
}

TEST(Cryptomatte, ListsLayersWithTheirGroupsAndManifest) {
  const auto file = write_file(
      {"R", "G", "B", "CryptoObject00.R", "CryptoObject00.G", "CryptoObject00.B",
       "CryptoObject00.A", "CryptoObject01.red", "CryptoObject01.blue", "Crypto_Asset10.R",
       "CryptoObject.R", "00.R"},
      {{"cryptomatte/ae34c1d/name", "CryptoObject"},
       {"cryptomatte/ae34c1d/manifest",
        R"({"bunny": "0x13851a76", "floor": "+42", "bad": "xyz", "big": "1ffffffff", "n": 5})"},
       {"cryptomatte/ae34c1d/conversion", "uint32_to_float32"},
       {"cryptomatte/ae34c1d/hash", "MurmurHash3_32"},
       {"cryptomatte/0001/name", "crypto-asset"},
       {"cryptomatte/0002/name", "NoChannels"},
       {"cryptomatte/0003/manifest", "{}"}});
  auto layers = read_cryptomatte_layers(file, {});
  ASSERT_THAT(layers, HasValue());
  ASSERT_EQ(layers->size(), 2u);
  const CryptomatteLayer &object = (*layers)[0];
  EXPECT_EQ(object.name, "CryptoObject");
  EXPECT_EQ(object.id, "ae34c1d");
  EXPECT_EQ(object.id_groups, (std::vector<std::string>{"CryptoObject00", "CryptoObject01"}));
  EXPECT_EQ(object.manifest,
            (std::vector<CryptomatteManifestEntry>{{0x13851a76, "bunny"}, {0x42, "floor"}}));
  EXPECT_EQ(object.conversion, "uint32_to_float32");
  EXPECT_EQ(object.manif_file, std::nullopt);
  const CryptomatteLayer &asset = (*layers)[1];
  EXPECT_EQ(asset.name, "crypto-asset");
  EXPECT_EQ(asset.id_groups, (std::vector<std::string>{"Crypto_Asset10"}));
  EXPECT_TRUE(asset.manifest.empty());
}

TEST(Cryptomatte, BadManifestsDropOnlyTheManifest) {
  std::vector<std::string> bad = {"not json", "[1, 2]", R"({"a": "0x1"} trailing)"};
  for (const auto &hostile : testing_support::hostile_json_texts())
    bad.push_back(hostile.text);
  for (const std::string &manifest : bad) {
    const auto file = write_file(
        {"Matte00.R"}, {{"cryptomatte/1/name", "Matte"}, {"cryptomatte/1/manifest", manifest}});
    auto layers = read_cryptomatte_layers(file, {});
    ASSERT_THAT(layers, HasValue());
    ASSERT_EQ(layers->size(), 1u) << manifest;
    EXPECT_TRUE(layers->front().manifest.empty()) << manifest;
  }
  EXPECT_FALSE(read_cryptomatte_layers(std::vector<std::uint8_t>{1, 2, 3}, {}).has_value());
}

} // namespace
} // namespace codecs
