// Reading one page of a TIFF or BigTIFF file. The structure (header, directories, every field
// the reader relies on) is parsed and validated here; libtiff only decompresses chunks.

#include "alloc.hpp"
#include "codecs/tiff.hpp"
#include "header_probes.hpp"
#include "tiff_chunks.hpp"
#include "tiff_directories.hpp"
#include "tiff_metadata.hpp"
#include "tiff_patches.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <limits>

namespace codecs {
namespace {

using namespace detail;
constexpr ImageFormat kTiff = ImageFormat::Tiff;

CodecError malformed(std::string m) { return CodecError::malformed(kTiff, std::move(m)); }
CodecError refused(std::string m) { return CodecError::decode(kTiff, std::move(m)); }

std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

bool camera_raw(Bytes b) {
  if (b.size() < 8)
    return false;
  const bool le = b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0;
  const bool be = b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42;
  if (!le && !be)
    return false;
  if (b.size() > 10 && b[8] == 'C' && b[9] == 'R' && b[10] == 2)
    return true;
  const ByteView v{b, be};
  std::vector<std::uint64_t> stack{*v.u32(4)};
  for (int examined = 0; examined < 16 && !stack.empty(); ++examined) {
    const std::uint64_t offset = stack.back();
    stack.pop_back();
    auto count = v.u16(offset);
    if (!count)
      continue;
    for (std::uint32_t i = 0; i < *count; ++i) {
      const std::uint64_t at = offset + 2 + 12ull * i;
      if (!v.fits(at, 12))
        break;
      const auto tag = *v.u16(at), type = *v.u16(at + 2);
      const auto count_v = *v.u32(at + 4);
      if (tag == 262 && (type == 3 || type == 4 || type == 13)) {
        const std::uint64_t p = type == 3 ? *v.u16(at + 8) : *v.u32(at + 8);
        if (p == 32803 || p == 34892)
          return true;
      }
      if (tag == 50706)
        return true;
      if (tag == 330) {
        if (count_v == 1 && (type == 3 || type == 4 || type == 13)) {
          stack.push_back(type == 3 ? *v.u16(at + 8) : *v.u32(at + 8));
        } else if (count_v > 1) {
          const std::uint64_t base = *v.u32(at + 8);
          for (std::uint32_t k = 0; k < std::min<std::uint32_t>(count_v, 8); ++k)
            if (auto o = v.u32(base + 4ull * k))
              stack.push_back(*o);
        }
      }
    }
    if (auto next = v.u32(offset + 2 + 12ull * *count); next && *next != 0)
      stack.push_back(*next);
  }
  return false;
}

struct Page {
  TiffView view;
  TiffDirectoryList list;
  std::size_t index = 0;
  TiffDirectory ifd;
};

CodecResult<Page> open_page(Bytes bytes, std::optional<std::uint32_t> page) {
  auto view = open_tiff_view(bytes);
  if (!view)
    return fail(malformed("not a TIFF or BigTIFF header"));
  auto list = list_tiff_directories(*view);
  if (!list)
    return fail(list.error());
  const std::size_t index = page ? *page : default_tiff_page(*list);
  if (index >= list->directories.size())
    return fail(
        CodecError::invalid(fmt::format("TIFF page {} does not exist (the file has {} directories)",
                                        index, list->directories.size())));
  auto ifd = read_tiff_directory(*view, list->directories[index].offset);
  if (!ifd)
    return fail(malformed("image directory cut off"));
  return Page{*view, std::move(*list), index, std::move(*ifd)};
}

constexpr std::uint16_t kCheckedTags[] = {256, 257, 258, 259, 262, 273, 277, 278, 279, 284,
                                          317, 322, 323, 324, 325, 338, 339, 347, 530};

CodecResult<void> check_locations(const Page &p) {
  for (const auto &e : p.ifd.entries) {
    if (std::find(std::begin(kCheckedTags), std::end(kCheckedTags), e.tag) ==
        std::end(kCheckedTags))
      continue;
    std::uint64_t size = 0;
    if (tiff_type_size(e.field_type) == 0 ||
        __builtin_mul_overflow(e.count, tiff_type_size(e.field_type), &size) ||
        !p.view.bytes.fits(e.value_position, size))
      return fail(malformed(fmt::format("tag {} points past the end of the file", e.tag)));
  }
  return {};
}

CodecResult<std::uint64_t> require(const Page &p, std::uint16_t tag, const char *name) {
  return tiff_required_uint(p.view, p.ifd.entries, tag, name);
}

int colour_samples(std::uint64_t photometric) {
  switch (photometric) {
  case 2:
    return 3;
  case 5:
    return 4;
  case 8:
  case 9:
    return 3;
  default:
    return 1;
  }
}

std::string colour_type_name(std::uint64_t photometric, std::uint64_t spp, int bits) {
  if (photometric == 6)
    return fmt::format("YCbCr({})", bits);
  if (photometric == 3)
    return fmt::format("Palette({})", bits);
  return fmt::format("Multiband {{ bit_depth: {}, num_samples: {} }}", bits, spp);
}

CodecResult<TiffSampleKind> sample_kind(std::uint64_t format, std::uint64_t bits) {
  if (format == 2)
    return fail(refused("signed integer samples"));
  if (format == 1) {
    switch (bits) {
    case 1:
    case 2:
    case 4:
      return TiffSampleKind::SubByte;
    case 8:
      return TiffSampleKind::U8;
    case 16:
      return TiffSampleKind::U16;
    case 32:
      return TiffSampleKind::U32;
    case 64:
      return TiffSampleKind::U64;
    }
  } else if (format == 3) {
    switch (bits) {
    case 16:
      return TiffSampleKind::F16;
    case 32:
      return TiffSampleKind::F32;
    case 64:
      return TiffSampleKind::F64;
    }
  }
  return fail(refused(fmt::format("{}-bit samples (sample format {})", bits, format)));
}

SampleType flat_type(TiffSampleKind k) {
  switch (k) {
  case TiffSampleKind::SubByte:
  case TiffSampleKind::U8:
    return SampleType::U8;
  case TiffSampleKind::F16:
    return SampleType::F16;
  case TiffSampleKind::F32:
  case TiffSampleKind::F64:
    return SampleType::F32;
  default:
    return SampleType::U16;
  }
}

// The alpha sample: the first associated or unassociated ExtraSamples entry, when the pixel
// has a sample there.
struct AlphaSample {
  std::optional<int> j; // index among the extra samples
  bool associated = false;
};

AlphaSample find_alpha(std::uint64_t photometric, std::uint64_t spp,
                       const std::optional<std::vector<std::uint64_t>> &extra) {
  AlphaSample a;
  if (!extra)
    return a;
  const int colour = colour_samples(photometric);
  for (std::size_t i = 0; i < extra->size(); ++i)
    if ((*extra)[i] == 1 || (*extra)[i] == 2) {
      if (static_cast<std::uint64_t>(colour) + i < spp) {
        a.j = static_cast<int>(i);
        a.associated = (*extra)[i] == 1;
      }
      break;
    }
  return a;
}

// Other extra samples stand before the alpha.
bool shifted_alpha(std::uint64_t photometric, const AlphaSample &a) {
  const bool colour_kind =
      photometric == 2 || photometric == 5 || photometric == 8 || photometric == 9;
  return colour_kind && a.j && *a.j != 0;
}

// What the decoder must read in place of the page's PhotometricInterpretation so that it
// delivers the stored samples: the reader itself inverts, expands palettes, converts Lab and
// picks a shifted alpha.
std::optional<std::uint16_t> photometric_rewrite(std::uint64_t photometric, bool shifted) {
  const bool lab = photometric == 8 || photometric == 9;
  if (photometric == 0 || photometric == 3 || lab || shifted)
    return lab && !shifted ? 2 : 1;
  return std::nullopt;
}

// Chooses the layout and the alpha sample (libtiff delivers every sample of a chunky pixel).
// Colour pages take exactly their colour samples, or those and one more; further samples are
// read only when the alpha stands behind other extra samples.
CodecResult<void> choose_layout(TiffPlan &plan, std::uint64_t photometric, std::uint64_t spp,
                                const std::optional<std::vector<std::uint64_t>> &extra,
                                const AlphaSample &alpha, int bits) {
  const bool lab = photometric == 8 || photometric == 9;
  const int colour = colour_samples(photometric);
  const std::optional<int> j = alpha.j;
  plan.associated_alpha = alpha.associated;
  const int alpha_at = colour + j.value_or(0);
  using CL = ChannelLayout;
  auto set = [&](CL layout, int alpha_sample) {
    plan.layout = layout;
    plan.alpha_index = alpha_sample;
  };
  if (photometric == 3) {
    set(CL::Rgb, -1);
    plan.associated_alpha = false;
    return {};
  }
  switch (photometric) {
  case 0:
  case 1:
    if (j)
      set(CL::GrayA, alpha_at);
    else if (!extra && spp == 2)
      set(CL::GrayA, 1);
    else
      set(CL::Gray, -1);
    break;
  case 2:
  case 8:
  case 9:
    if (spp == 3)
      set(lab ? CL::Lab : CL::Rgb, -1);
    else if (spp == 4 || shifted_alpha(photometric, alpha))
      set(lab ? CL::LabA : CL::Rgba, j ? alpha_at : 3);
    else if (spp < 3 && lab)
      return fail(malformed("Lab image that does not read as three colour samples"));
    else
      return fail(refused(fmt::format("colour type {}", colour_type_name(photometric, spp, bits))));
    break;
  case 5:
    if (spp == 4)
      set(CL::Cmyk, -1);
    else if (spp == 5 || shifted_alpha(photometric, alpha))
      set(CL::CmykA, j ? alpha_at : 4);
    else
      return fail(refused(fmt::format("colour type {}", colour_type_name(photometric, spp, bits))));
    break;
  default:
    return fail(refused(fmt::format("colour type {}", colour_type_name(photometric, spp, bits))));
  }
  if (!has_alpha(plan.layout))
    plan.associated_alpha = false;
  if (has_alpha(plan.layout) && static_cast<std::uint64_t>(plan.alpha_index) >= spp)
    return fail(malformed("the alpha sample is past the samples of a pixel"));
  return {};
}

CodecResult<TiffPlan> make_plan(const Page &p, Bytes bytes, const DecodeLimits &limits,
                                std::uint64_t &photometric_out) {
  TiffPlan plan;
  const TiffView &v = p.view;
  const auto &entries = p.ifd.entries;
  auto width = require(p, 256, "ImageWidth");
  if (!width)
    return fail(width.error());
  if (*width >= (1ull << 32))
    return fail(malformed("ImageWidth out of range"));
  auto height = require(p, 257, "ImageLength");
  if (!height)
    return fail(height.error());
  if (*height >= (1ull << 32))
    return fail(malformed("ImageLength out of range"));
  plan.width = static_cast<std::uint32_t>(*width);
  plan.height = static_cast<std::uint32_t>(*height);
  if (plan.width == 0 || plan.height == 0)
    return fail(
        CodecError::invalid(fmt::format("zero-sized image {}x{}", plan.width, plan.height)));

  const std::uint64_t spp = ifd_first(v, entries, 277).value_or(1);
  if (spp < 1 || spp > 64)
    return fail(refused(fmt::format("{} samples per pixel", spp)));
  auto bits_list = tiff_uint_list(v, entries, 258, spp).value_or(std::vector<std::uint64_t>{1});
  if (bits_list.empty())
    bits_list = {1};
  if (std::any_of(bits_list.begin(), bits_list.end(), [&](auto b) { return b != bits_list[0]; }))
    return fail(refused(fmt::format("mixed bits per sample [{}]", fmt::join(bits_list, ", "))));
  const std::uint64_t bits = bits_list[0];
  const std::uint64_t format = ifd_first(v, entries, 339).value_or(1);
  auto photometric = ifd_first(v, entries, 262);
  if (!photometric)
    return fail(refused("missing PhotometricInterpretation"));
  photometric_out = *photometric;
  plan.planar = ifd_first(v, entries, 284) == 2u;
  const auto extra = tiff_uint_list(v, entries, 338, 64);
  plan.samples_per_pixel = static_cast<int>(spp);

  plan.tiled = find_entry(entries, 324) != nullptr;
  if (plan.tiled) {
    auto tw = require(p, 322, "TileWidth");
    if (!tw)
      return fail(tw.error());
    auto th = require(p, 323, "TileLength");
    if (!th)
      return fail(th.error());
    if (*tw == 0 || *th == 0 || *tw >= (1ull << 32) || *th >= (1ull << 32))
      return fail(malformed("zero tile or strip size"));
    plan.chunk_width = static_cast<std::uint32_t>(*tw);
    plan.chunk_height = static_cast<std::uint32_t>(*th);
  } else {
    plan.chunk_width = plan.width;
    const std::uint64_t rps = ifd_first(v, entries, 278).value_or(plan.height);
    plan.chunk_height = static_cast<std::uint32_t>(std::min<std::uint64_t>(rps, plan.height));
    if (plan.chunk_height == 0)
      return fail(malformed("zero tile or strip size"));
  }
  plan.across = static_cast<std::uint32_t>((std::uint64_t{plan.width} + plan.chunk_width - 1) /
                                           plan.chunk_width);
  plan.down = static_cast<std::uint32_t>((std::uint64_t{plan.height} + plan.chunk_height - 1) /
                                         plan.chunk_height);
  plan.per_plane = std::uint64_t{plan.across} * plan.down;
  std::uint64_t expected = 0;
  if (__builtin_mul_overflow(plan.per_plane, plan.planar ? spp : 1, &expected) ||
      expected >= (1ull << 32))
    return fail(malformed("too many strips or tiles"));
  const std::uint16_t offsets_tag = plan.tiled ? 324 : 273, sizes_tag = plan.tiled ? 325 : 279;
  const TiffEntry *offsets = find_entry(entries, offsets_tag);
  const TiffEntry *sizes = find_entry(entries, sizes_tag);
  if (!offsets || !sizes || offsets->count != expected || sizes->count != expected) {
    auto show = [](const TiffEntry *e) {
      return e ? fmt::format("Some({})", e->count) : std::string("None");
    };
    return fail(malformed(fmt::format("{} strips or tiles expected, the tables list ({}, {})",
                                      expected, show(offsets), show(sizes))));
  }
  auto kind = sample_kind(format, bits);
  if (!kind)
    return fail(kind.error());
  plan.kind = *kind;
  plan.bits = static_cast<int>(bits);

  const bool palette = *photometric == 3;
  const bool lab = *photometric == 8 || *photometric == 9;
  if (palette) {
    if (spp != 1 || !(plan.kind == TiffSampleKind::SubByte || plan.kind == TiffSampleKind::U8 ||
                      plan.kind == TiffSampleKind::U16))
      return fail(refused(fmt::format("palette image with {} samples of {} bits", spp, bits)));
    const std::uint64_t n = 1ull << bits;
    const TiffEntry *map = find_entry(entries, 320);
    if (!map || map->field_type != 3 || map->count != 3 * n)
      return fail(malformed("palette image without a valid ColorMap"));
    auto colours = tiff_colour_map(v, *map, n, 0, n);
    if (!colours)
      return fail(malformed("palette ColorMap cut off"));
    plan.palette = std::move(*colours);
  } else if (lab &&
             (!(plan.kind == TiffSampleKind::U8 || plan.kind == TiffSampleKind::U16) || spp <= 2)) {
    return fail(refused(fmt::format("Lab image with {} samples of {} bits", spp, bits)));
  }
  const AlphaSample alpha = find_alpha(*photometric, spp, extra);
  auto patches = tiff_page_patches(
      v, p.ifd, photometric_rewrite(*photometric, !palette && shifted_alpha(*photometric, alpha)));
  if (!patches)
    return fail(patches.error());
  plan.patches = std::move(*patches);
  plan.max_alloc = limits.max_alloc;
  auto decoder = open_tiff_decoder(plan, bytes);
  if (!decoder)
    return fail(decoder.error());
  if (auto ok = choose_layout(plan, *photometric, spp, extra, alpha, plan.bits); !ok)
    return fail(ok.error());
  plan.delivered = plan.planar ? 1 : static_cast<int>(spp);
  const int channels = channel_count(plan.layout);
  if (plan.kind == TiffSampleKind::SubByte && !palette &&
      !(plan.layout == ChannelLayout::Gray && spp == 1))
    return fail(refused(fmt::format("{}-bit samples with {} samples per pixel", bits, spp)));
  if ((!palette && !plan.planar && plan.delivered < channels) ||
      (plan.planar && spp < static_cast<std::uint64_t>(palette ? 1 : channels)) ||
      (palette && plan.planar))
    return fail(malformed("fewer samples than the colour type needs"));
  plan.sample_type = palette ? (plan.kind == TiffSampleKind::U16 ? SampleType::U16 : SampleType::U8)
                             : flat_type(plan.kind);
  const int sb = bytes_per_sample(plan.sample_type);
  if (auto ok = check_decode_limits(limits, plan.width, plan.height, std::uint64_t(channels) * sb);
      !ok)
    return fail(ok.error());

  // Size guard: the declared pixels must be plausible for the file's size and compression.
  const std::uint64_t raw_bits = sat_mul(sat_mul(sat_mul(plan.width, plan.height), spp), bits);
  const std::uint64_t raw = raw_bits / 8 + (raw_bits % 8 ? 1 : 0);
  const auto compression = ifd_first(v, entries, 259);
  const std::uint64_t factor = (!compression || *compression == 1) ? 4
                               : *compression == 32773             ? 130
                                                                   : 4096;
  if (raw > sat_add(sat_mul(bytes.size(), factor), 1'048'576))
    return fail(malformed(fmt::format("a {} byte file cannot hold a {}x{} image", bytes.size(),
                                      plan.width, plan.height)));
  TIFF *tif = decoder->tif.get();
  if ((plan.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif)) != expected)
    return fail(malformed("strip or tile count does not match the image size"));
  for (std::uint64_t i = 0; i < expected; ++i) {
    plan.chunk_offsets.push_back(tiff_entry_uint(v, *offsets, i).value_or(~0ull));
    plan.chunk_sizes.push_back(tiff_entry_uint(v, *sizes, i).value_or(0));
  }
  const std::uint64_t chunk_bytes = sat_mul(
      sat_mul(std::min(plan.height, plan.chunk_height), std::min(plan.width, plan.chunk_width)),
      sat_mul(plan.delivered, std::max(1, decoded_sample_bytes(plan.kind))));
  plan.scratch_limit = std::min<std::uint64_t>(
      limits.max_alloc, std::max<std::uint64_t>(sat_mul(2, chunk_bytes), 67'108'864));
  plan.row_bytes = std::size_t{plan.width} * channels * sb;
  plan.planes = plan.planar ? channels : 1;
  plan.invert = !palette && *photometric == 0;
  return plan;
}

std::optional<LoadWarning> pages_warning(const Page &page) {
  std::size_t full_pages = 0;
  for (const auto &d : page.list.directories)
    full_pages += !d.parent && d.subfile_kind == 0;
  if (full_pages <= 1)
    return std::nullopt;
  return LoadWarning::pages(
      page.list.complete ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(full_pages))
                         : std::nullopt);
}

} // namespace

void convert_lab_ab(std::span<std::uint8_t> s, int channels, SampleType type, bool is_signed,
                    bool to_file) {
  if (channels < 3)
    return;
  const std::size_t sb = bytes_per_sample(type);
  const std::size_t stride = channels * sb;
  for (std::size_t px = 0; px + stride <= s.size(); px += stride) {
    for (int c = 1; c <= 2; ++c) {
      std::uint8_t *p = s.data() + px + c * sb;
      if (type == SampleType::U8) {
        if (is_signed)
          p[0] ^= 0x80;
        continue;
      }
      std::uint16_t raw = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
      std::uint16_t out = 0;
      if (!to_file) {
        const double stored = is_signed ? static_cast<double>(static_cast<std::int16_t>(raw))
                                        : static_cast<double>(raw) - 32768.0;
        out = static_cast<std::uint16_t>(
            std::clamp(std::round(stored * 257.0 / 256.0 + 32896.0), 0.0, 65535.0));
      } else {
        const double vv =
            std::clamp(std::round((raw - 32896.0) * 256.0 / 257.0), -32768.0, 32767.0);
        out = is_signed ? static_cast<std::uint16_t>(static_cast<std::int16_t>(vv))
                        : static_cast<std::uint16_t>(std::clamp(vv + 32768.0, 0.0, 65535.0));
      }
      p[0] = static_cast<std::uint8_t>(out);
      p[1] = static_cast<std::uint8_t>(out >> 8);
    }
  }
}

CodecResult<FlatImage> read_tiff_page(Bytes bytes, std::optional<std::uint32_t> page_index,
                                      const DecodeLimits &limits) {
  if (camera_raw(bytes))
    return fail(refused("camera raw files (such as CR2, NEF, ARW or DNG) are not flat images; "
                        "decode them with lumivandre-raw"));
  auto page = open_page(bytes, page_index);
  if (!page)
    return fail(page.error());
  if (auto ok = check_locations(*page); !ok)
    return fail(ok.error());
  std::uint64_t photometric = 0;
  auto plan = make_plan(*page, bytes, limits, photometric);
  if (!plan)
    return fail(plan.error());
  auto buffer = alloc_zeroed(sat_mul(plan->row_bytes, plan->height),
                             "cannot allocate {} bytes for the image");
  if (!buffer)
    return fail(buffer.error());
  auto counts = decode_tiff_chunks(*plan, bytes, *buffer);
  if (!counts)
    return fail(counts.error());
  if (counts->decoded == 0 && counts->missing > 0)
    return fail(malformed("the image data is missing (cut off or past the end of the file)"));
  if (photometric == 8 || photometric == 9)
    convert_lab_ab(*buffer, channel_count(plan->layout), plan->sample_type, photometric == 8,
                   false);
  auto image = new_flat_image(plan->width, plan->height, plan->layout,
                              FlatSamples{plan->sample_type, std::move(*buffer)});
  if (!image)
    return image;
  if (counts->missing > 0)
    image->warnings.push_back(LoadWarning::data_ends_early(kTiff));
  image->metadata = tiff_page_metadata(page->view, page->ifd, image->icc);
  if (auto pages = pages_warning(*page))
    image->warnings.push_back(*pages);
  return image;
}

namespace detail {

// The decode's plan and metadata without its chunks: a chunk outside the file is what the
// decode reports as data that ends early, and a page with none in the file is left to it.
CodecResult<ImageHeader> probe_tiff_header(Bytes bytes, const DecodeLimits &limits) {
  if (camera_raw(bytes))
    return fail(refused("camera raw files are not flat images"));
  auto page = open_page(bytes, std::nullopt);
  if (!page)
    return fail(page.error());
  if (auto ok = check_locations(*page); !ok)
    return fail(ok.error());
  std::uint64_t photometric = 0;
  auto plan = make_plan(*page, bytes, limits, photometric);
  if (!plan)
    return fail(plan.error());
  std::size_t in_file = 0;
  for (std::size_t i = 0; i < plan->chunk_offsets.size(); ++i) {
    const std::uint64_t off = plan->chunk_offsets[i], size = plan->chunk_sizes[i];
    in_file += size != 0 && off < bytes.size() && size <= bytes.size() - off;
  }
  if (in_file == 0)
    return fail(refused("no strip or tile lies in the file"));
  ImageHeader header;
  header.width = plan->width;
  header.height = plan->height;
  header.layout = plan->layout;
  header.sample_type = plan->sample_type;
  if (in_file < plan->chunk_offsets.size())
    header.warnings.push_back(LoadWarning::data_ends_early(kTiff));
  header.metadata = tiff_page_metadata(page->view, page->ifd, header.icc);
  if (auto pages = pages_warning(*page))
    header.warnings.push_back(*pages);
  return header;
}

} // namespace detail

std::uint16_t tiff_page_orientation(Bytes bytes, std::optional<std::uint32_t> page_index) {
  auto page = open_page(bytes, page_index);
  if (!page)
    return 1;
  const TiffEntry *e = find_entry(page->ifd.entries, 274);
  if (!e || e->count != 1 || (e->field_type != 3 && e->field_type != 4))
    return 1;
  auto v = tiff_entry_uint(page->view, *e, 0);
  return v && *v >= 1 && *v <= 8 ? static_cast<std::uint16_t>(*v) : 1;
}

} // namespace codecs
